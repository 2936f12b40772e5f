#include "installer/options.h"

#include <getopt.h>

#include <cstdlib>
#include <string_view>

#include "installer/drives.h"

namespace installer {

const char kInstallerUsage[] =
    "Usage: kstx-installer [--drive=X:PATH]... [--no-wait]\n"
    "Installs the Kestrix interface program from a floppy drive (A: or B:) into the folder KSTX\n"
    "on a hard disk (C: to F:) and writes the batch files that start it.\n"
    "\n"
    "  --drive=X:PATH  drive X is the folder PATH (also KSTX_DRIVE_X=PATH; the value may also\n"
    "                  follow as the next argument); by default A: and B: are the folder of\n"
    "                  the distribution files and C: is the home folder\n"
    "  --no-wait       no pauses: skip the progress pauses and tone lengths\n"
    "                  (also KSTX_INSTALLER_NO_WAIT=1)\n"
    "  -h, --help      this text\n"
    "  -V, --version   the version\n"
    "\n"
    "Exit status:\n"
    "  0    after every normal end, also when the user stops at a question\n"
    "  1    the terminal is smaller than 80 x 25 or cannot be used\n"
    "  2    a file could not be copied or written, and the installation stopped\n"
    "  64   a usage error\n"
    "  75   kstx is running in the folder KSTX; nothing was changed\n"
    "  130  after Ctrl+C\n";

// The conventions of kstx's command lines, in the installer's own words: it shares no code
// with kstx.
std::string UsageErrorText(const std::string& message) {
  return std::string(kProgramName) + ": " + message + "\nTry '" + kProgramName +
         " --help' for more information.\n";
}

InstallerOptions ParseOptions(int argc, const char* const* argv) {
  InstallerOptions options;
  if (const char* no_wait = std::getenv("KSTX_INSTALLER_NO_WAIT");
      no_wait != nullptr && *no_wait != '\0' && std::string_view(no_wait) != "0") {
    options.no_wait = true;
  }
  enum : int { kDrive = 256, kNoWait };
  static const ::option kOptions[] = {{"drive", required_argument, nullptr, kDrive},
                                      {"no-wait", no_argument, nullptr, kNoWait},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'V'},
                                      {nullptr, 0, nullptr, 0}};
  // getopt_long may reorder the arguments: it works on a copy.
  std::vector<std::string> words(argv, argv + argc);
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  optind = 0;
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, args.data(), ":hV", kOptions, nullptr);
    if (c == -1) break;
    const std::string arg = optind > 0 ? args[static_cast<size_t>(optind - 1)] : "";
    switch (c) {
      case kDrive: {
        char letter = 0;
        std::string folder;
        if (!ParseDriveOption(optarg, &letter, &folder)) {
          options.error =
              "--drive needs a drive letter, a colon and a folder: " + std::string(optarg);
          return options;
        }
        options.drives.push_back(optarg);
        break;
      }
      case kNoWait:
        options.no_wait = true;
        break;
      case 'h':
        options.help = true;
        break;
      case 'V':
        options.version = true;
        break;
      case ':':
        options.error = "option '" + arg + "' needs a value";
        return options;
      default:
        // optopt is 0 for an unknown long option, 'h' for --help=VALUE, else the short option.
        options.error = optopt == 0 ? "unknown option '" + arg + "'"
                        : arg.compare(0, 2, "--") == 0
                            ? "option '" + arg.substr(0, arg.find('=')) + "' takes no value"
                            : "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
        return options;
    }
  }
  if (optind < argc) {
    options.error = "unexpected argument '" + std::string(args[static_cast<size_t>(optind)]) + "'";
  }
  return options;
}

}  // namespace installer
