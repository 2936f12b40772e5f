#include "shell/options.h"

#include <cerrno>
#include <cstdlib>

namespace platform {
namespace {

bool ParseUnsigned(const std::string& s, uint64_t& v) {
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  v = std::strtoull(s.c_str(), nullptr, 10);
  return errno == 0;
}

const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

}  // namespace

std::string UsageText() {
  return "Usage: kstx [OPTION]...\n"
         "The Kestrix combat unit interface: contests, results and unit set-up.\n"
         "\n"
         "  --port=auto|sim|ppdev    printer port back end (default auto: ppdev when the\n"
         "                           system has a parallel port, else simulated units)\n"
         "  --sim-dir=DIR            folder of simulated units (default ./units)\n"
         "  --headless               no window; input from --script\n"
         "  --script=FILE            input script for the headless back end\n"
         "  --shots=DIR              where script shot and text commands write (default .)\n"
         "  --trace=FILE             record the printer-port lines as a VCD file\n"
         "  --sound-log=FILE         log every speaker change as '<ms> <Hz>'\n"
         "  --scale=N                window scale factor\n"
         "  --clock=YYYY-MM-DDTHH:MM start the clock at this local time (headless)\n"
         "  --seed=N                 seed the random generator with N\n"
         "  --help, --version\n"
         "\n"
         "Environment: KSTX_PORT, KSTX_SIM_DIR, KSTX_HEADLESS=1, KSTX_CLOCK, KSTX_SEED.\n"
         "Exit status: 0 after Quit; a run-time error number after a failed file operation;\n"
         "125 when a script ends while kstx waits for input; 64 for a usage error.\n";
}

bool ParseOptions(int argc, char** argv, Options& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (const char* v = Env("KSTX_PORT")) o.port = v;
  if (const char* v = Env("KSTX_SIM_DIR")) o.sim_dir = v;
  if (const char* v = Env("KSTX_HEADLESS")) o.headless = std::string(v) == "1";
  if (const char* v = Env("KSTX_CLOCK")) o.clock = v;
  if (const char* v = Env("KSTX_SEED")) {
    if (!ParseUnsigned(v, o.seed)) return fail("KSTX_SEED must be a whole number");
    o.have_seed = true;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    const std::string name = arg.substr(0, eq);
    const bool has_value = eq != std::string::npos;
    const std::string value = has_value ? arg.substr(eq + 1) : "";
    auto need_value = [&]() { return has_value && !value.empty(); };
    if (name == "--help" && !has_value) {
      o.help = true;
    } else if (name == "--version" && !has_value) {
      o.version = true;
    } else if (name == "--headless" && !has_value) {
      o.headless = true;
    } else if (name == "--port" && need_value()) {
      o.port = value;
    } else if (name == "--sim-dir" && need_value()) {
      o.sim_dir = value;
    } else if (name == "--script" && need_value()) {
      o.script = value;
    } else if (name == "--shots" && need_value()) {
      o.shots = value;
    } else if (name == "--trace" && need_value()) {
      o.trace = value;
    } else if (name == "--sound-log" && need_value()) {
      o.sound_log = value;
    } else if (name == "--scale" && need_value()) {
      uint64_t s = 0;
      if (!ParseUnsigned(value, s) || s < 1 || s > 16) return fail("--scale takes 1 to 16");
      o.scale = static_cast<int>(s);
    } else if (name == "--clock" && need_value()) {
      o.clock = value;
    } else if (name == "--seed" && need_value()) {
      if (!ParseUnsigned(value, o.seed)) return fail("--seed takes a whole number");
      o.have_seed = true;
    } else {
      return fail("unknown option '" + arg + "'");
    }
  }
  if (o.port != "auto" && o.port != "sim" && o.port != "ppdev") {
    return fail("--port takes auto, sim or ppdev");
  }
  if (o.headless && o.script.empty() && !o.help && !o.version) {
    return fail("--headless needs --script=FILE");
  }
  return true;
}

}  // namespace platform
