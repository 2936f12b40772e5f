#include "cmdline/usage.h"

#include <cerrno>
#include <cstdlib>

namespace cmdline {

std::string UsageErrorText(const std::string& program, const std::string& message) {
  return program + ": " + message + "\nTry '" + program + " --help' for more information.\n";
}

std::string VersionLine(const std::string& program) {
  return program + " " + KSTX_VERSION + "\n";
}

void ResetGetopt() {
  optind = 0;  // 0, not 1: glibc then also forgets where it was inside a group of short options
  opterr = 0;
}

std::string OptionProblem(int returned, char* const* argv, const ::option* long_options) {
  // optopt is 0 for an unknown long option, else the value of the option at fault: a short
  // option, or a long one (perhaps abbreviated) that lacks its value or has one it does not
  // take. getopt_long has stepped past a long option at fault.
  const std::string arg = optind > 0 ? argv[optind - 1] : "";
  const std::string arg_name = arg.substr(0, arg.find('='));
  bool long_form = false;
  bool takes_value = false;
  if (arg_name.size() > 2 && arg_name.compare(0, 2, "--") == 0) {
    long_form = optopt == 0;
    for (const ::option* o = long_options; o->name != nullptr; ++o) {
      if (o->val == optopt &&
          std::string("--").append(o->name).compare(0, arg_name.size(), arg_name) == 0) {
        long_form = true;
        takes_value = o->has_arg != no_argument;
      }
    }
  }
  const std::string name = long_form ? arg_name : "-" + std::string(1, static_cast<char>(optopt));
  if (returned == ':') return "option '" + name + "' needs a value";
  if (long_form && optopt != 0 && !takes_value) return "option '" + name + "' takes no value";
  return "unknown option '" + (long_form && optopt == 0 ? arg : name) + "'";
}

std::string ExpandHome(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home && *home && (path == "~" || path.rfind("~/", 0) == 0)) return home + path.substr(1);
  return path;
}

bool ParseWholeNumber(const std::string& text, uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0) return false;
  *value = v;
  return true;
}

}  // namespace cmdline
