/*
 * Turns the environment and the command line into one Options record, or into a message saying
 * what is wrong. ParseOptions runs the stages in order: ReadEnvironment fills in the variables,
 * TakeOption lays each command-line option over them, and CheckOptions judges the combination once
 * both are in. A stage returns an empty string when all is well and otherwise the problem, which
 * ends the parse. A long option is spread over kLongOptions, TakeOption and UsageText, which have
 * to be changed together.
 */
#include "shell/options.h"

#include <cstdlib>

#include "cmdline/usage.h"
#include "runtime/system.h"

namespace shell {
namespace {

bool ParseLpt(const std::string& s, int& lpt) {
  uint64_t v = 0;
  // The range is tested on the 64-bit number, before the cast: 4294967297 would turn into 1 as a
  // 32-bit int. lpt is set only for 1 to 3 and otherwise keeps its value.
  if (!cmdline::ParseWholeNumber(s, &v) || v < 1 || v > 3) return false;
  lpt = static_cast<int>(v);
  return true;
}

// A variable set to nothing counts as unset, so an empty KSTX_PORT leaves the port as it was. The
// text belongs to the environment, and the callers use it at once.
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

}  // namespace

std::string UsageText() {
  return "Usage: kstx [OPTION]...\n"
         "The Kestrix combat unit interface: contests, results and unit set-up.\n"
         "An option's value follows it after '=' or as the next argument.\n"
         "\n"
         "  --port=auto|sim|ppdev|i2c:DEVICE\n"
         "                           the unit link (default auto: ppdev when the system\n"
         "                           has a parallel port, else simulated units); i2c:DEVICE\n"
         "                           is an I2C adapter, for example i2c:/dev/i2c-1\n"
         "  --dir=FOLDER             work in FOLDER (a contest folder) instead of the current\n"
         "                           directory; a leading ~ is the home folder\n"
         "  --sim-dir=DIR            folder of simulated units (default ./units)\n"
         "  --sim-lpt=N              the LPT (1 to 3) the simulated unit is plugged into\n"
         "                           (default 1)\n"
         "  --headless               no window; input from --script\n"
         "  --script=FILE            input script for the headless back end\n"
         "  --shots=DIR              where script shot and text commands write (default .;\n"
         "                           made when missing)\n"
         "  --trace=FILE             record the printer-port lines as a VCD file\n"
         "  --sound-log=FILE         log every speaker change as '<ms> <Hz>'\n"
         "  --no-sound               keep the speaker silent (the sound log still records)\n"
         "  --unit-dock=DIR          test rig on a real port (headless): script plug, unplug\n"
         "                           and fly move units between --sim-dir and the rig's DIR\n"
         "  --scale=N                window scale factor, 1 to 16 (F11 or Alt+Enter: full\n"
         "                           screen); full screen or enlarged, the picture fills what\n"
         "                           it can: a fractional, smoothed scale such as 1.6 where\n"
         "                           the largest whole one leaves over a quarter of the width\n"
         "                           unused\n"
         "  --touch                  touch targets for the keys each screen takes (Enter, Esc,\n"
         "                           the arrows, ...) and a keyboard for names, in a strip\n"
         "                           beside the picture; they show by themselves on a touch\n"
         "                           screen and on a display of 800 x 480 or smaller; headless,\n"
         "                           shots, the text inventory and clicks have them too\n"
         "  --no-touch               no touch targets, whatever the display\n"
         "  --no-panel               with simulated units, no panel of units beside the\n"
         "                           picture: the window looks as it does with real units\n"
         "                           (kstx-sim plugs, unplugs and flies them)\n"
         "  --clock=YYYY-MM-DDTHH:MM start the clock at this local time (headless; a date\n"
         "                           from 1980 to 2099)\n"
         "  --seed=N                 seed the random generator with N\n"
         "  --check-link             check the unit link (--port, the LPT of Port.num) and\n"
         "                           exit: one line per step, each ok or the fault and its\n"
         "                           fix; nothing is written to the unit\n"
         "  --write-test             with --check-link: also write a byte that units do not\n"
         "                           use, read it back and put it back\n"
         "  -h, --help               this text\n"
         "  -V, --version            the version\n"
         "\n"
         "Environment: KSTX_PORT, KSTX_SIM_DIR, KSTX_SIM_LPT, KSTX_HEADLESS=1, KSTX_CLOCK,\n"
         "KSTX_SEED.\n"
         "\n"
         "Exit status:\n"
         "  0    after Quit; after --check-link, a unit answers and its memory reads back\n"
         "  1    no display for the window, a port or I2C adapter that cannot be opened, an\n"
         "       output (shot, text, --shots, --trace, --sound-log) that cannot be written,\n"
         "       a --dir folder that cannot be entered, or a fault --check-link found\n"
         "  2, 3, 4, 5, 100, 101, 106\n"
         "       a run-time error of a file operation (the report names the file)\n"
         "  64   a usage error: a bad option or a bad script line\n"
         "  75   another kstx is running in the same contest folder\n"
         "  125  the script ended while kstx waited for input\n";
}

namespace {

enum : int {
  // Starts above the character codes, so that a long option cannot be taken for 'h' or 'V', or for
  // the '?' and ':' that getopt_long returns for errors.
  kPort = 256,
  kDir,
  kSimDir,
  kSimLpt,
  kUnitDock,
  kHeadless,
  kScript,
  kShots,
  kTrace,
  kSoundLog,
  kNoSound,
  kScale,
  kTouch,
  kNoTouch,
  kNoPanel,
  kClock,
  kSeed,
  kCheckLink,
  kWriteTest,
  kVersion
};

// The last column is what getopt_long returns and TakeOption switches on; --help shares 'h' with
// the short option. The row of nulls ends the table, both for getopt_long and for the name search
// in ParseOptions.
const ::option kLongOptions[] = {{"port", required_argument, nullptr, kPort},
                                 {"dir", required_argument, nullptr, kDir},
                                 {"sim-dir", required_argument, nullptr, kSimDir},
                                 {"sim-lpt", required_argument, nullptr, kSimLpt},
                                 {"unit-dock", required_argument, nullptr, kUnitDock},
                                 {"headless", no_argument, nullptr, kHeadless},
                                 {"script", required_argument, nullptr, kScript},
                                 {"shots", required_argument, nullptr, kShots},
                                 {"trace", required_argument, nullptr, kTrace},
                                 {"sound-log", required_argument, nullptr, kSoundLog},
                                 {"no-sound", no_argument, nullptr, kNoSound},
                                 {"scale", required_argument, nullptr, kScale},
                                 {"touch", no_argument, nullptr, kTouch},
                                 {"no-touch", no_argument, nullptr, kNoTouch},
                                 {"no-panel", no_argument, nullptr, kNoPanel},
                                 {"clock", required_argument, nullptr, kClock},
                                 {"seed", required_argument, nullptr, kSeed},
                                 {"check-link", no_argument, nullptr, kCheckLink},
                                 {"write-test", no_argument, nullptr, kWriteTest},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, kVersion},
                                 {nullptr, 0, nullptr, 0}};

// Where the clock's start came from, for its error message.
struct Sources {
  // Starts as the variable's name and changes when --clock is taken, so that the message names the
  // place the bad text came from.
  std::string clock = "KSTX_CLOCK";
};

// The environment's settings, which the options then override. "" or what is wrong.
std::string ReadEnvironment(Options& o) {
  if (const char* v = Env("KSTX_PORT")) o.port = v;
  if (const char* v = Env("KSTX_SIM_DIR")) o.sim_dir = v;
  if (const char* v = Env("KSTX_SIM_LPT")) {
    // Checked at once, so a bad value stops the start even where --sim-lpt would replace it.
    // KSTX_PORT and KSTX_CLOCK are judged in CheckOptions instead, after the options have had
    // their turn.
    if (!ParseLpt(v, o.sim_lpt)) return "KSTX_SIM_LPT takes 1, 2 or 3";
  }
  // Only 1 turns it on; 0 or yes gives false.
  if (const char* v = Env("KSTX_HEADLESS")) o.headless = std::string(v) == "1";
  if (const char* v = Env("KSTX_CLOCK")) o.clock = v;
  if (const char* v = Env("KSTX_SEED")) {
    if (!cmdline::ParseWholeNumber(v, &o.seed)) return "KSTX_SEED must be a whole number";
    // The flag tells a given seed from none, since the number alone cannot say.
    o.have_seed = true;
  }
  return "";
}

// One option that getopt_long found, with its value. "" or what is wrong.
std::string TakeOption(int c, const std::string& value, Options& o, Sources& sources) {
  switch (c) {
    case 'h':
      o.help = true;
      break;
    case 'V':
    case kVersion:
      o.version = true;
      break;
    case kHeadless:
      o.headless = true;
      break;
    case kCheckLink:
      o.check_link = true;
      break;
    case kWriteTest:
      o.write_test = true;
      break;
    case kPort:
      o.port = value;
      break;
    case kDir:
      o.dir = value;
      break;
    case kSimDir:
      o.sim_dir = value;
      break;
    case kSimLpt:
      if (!ParseLpt(value, o.sim_lpt)) return "--sim-lpt takes 1, 2 or 3";
      break;
    case kUnitDock:
      o.unit_dock = value;
      break;
    case kScript:
      o.script = value;
      break;
    case kShots:
      o.shots = value;
      break;
    case kTrace:
      o.trace = value;
      break;
    case kSoundLog:
      o.sound_log = value;
      break;
    case kNoSound:
      o.sound = false;
      break;
    case kScale: {
      uint64_t s = 0;
      // As in ParseLpt, the range is tested before the cast, so that a huge number cannot wrap
      // round into 1 to 16.
      if (!cmdline::ParseWholeNumber(value, &s) || s < 1 || s > 16) return "--scale takes 1 to 16";
      o.scale = static_cast<int>(s);
      break;
    }
    case kTouch:
      // --touch and --no-touch write the same field, so the later one on the command line wins.
      o.touch = true;
      break;
    case kNoTouch:
      o.touch = false;
      break;
    case kNoPanel:
      o.panel = false;
      break;
    case kClock:
      o.clock = value;
      sources.clock = "--clock";
      break;
    case kSeed:
      if (!cmdline::ParseWholeNumber(value, &o.seed)) return "--seed takes a whole number";
      o.have_seed = true;
      break;
    default:
      break;
  }
  return "";
}

// What the options say together. "" or what is wrong.
std::string CheckOptions(const Options& o, const Sources& sources) {
  // A backward search from position 0 can match only at the start, so this tests the prefix.
  const bool i2c = o.port.rfind("i2c:", 0) == 0;
  // The prefix alone is four characters long. The next test looks at the prefix only and would let
  // it pass without a device.
  if (i2c && o.port.size() == 4) return "--port=i2c: needs a device, as in i2c:/dev/i2c-1";
  if (o.port != "auto" && o.port != "sim" && o.port != "ppdev" && !i2c) {
    return "--port takes auto, sim, ppdev or i2c:DEVICE";
  }
  int64_t seconds = 0;
  // Parsed just to see whether it is valid: seconds is not used further and the clock stays text.
  // An empty clock means that none was asked for.
  if (!o.clock.empty() && !runtime::ParseClockText(o.clock, &seconds)) {
    return sources.clock + ": bad date and time '" + o.clock +
           "' (YYYY-MM-DDTHH:MM, a date that exists, from " +
           std::to_string(platform::kFirstClockYear) + " to " +
           std::to_string(platform::kLastClockYear) + ")";
  }
  // Headless input comes from a script, so one is needed, except for help, version and the link
  // check, which main finishes before the interface program starts. For the link check main turns
  // headless on itself, in a copy made after this test.
  if (o.headless && o.script.empty() && !o.help && !o.version && !o.check_link) {
    return "--headless needs --script=FILE";
  }
  if (!o.unit_dock.empty() && !o.headless) return "--unit-dock needs --headless";
  if (o.write_test && !o.check_link) return "--write-test needs --check-link";
  return "";
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options& o, std::string* error) {
  // Stores the message if the caller wants one and returns false, so that each failure is a single
  // return statement.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::string problem = ReadEnvironment(o);
  if (!problem.empty()) return fail(problem);
  Sources sources;
  // getopt_long keeps its place in global variables; without the reset a second call would go on
  // from where the last one stopped.
  cmdline::ResetGetopt();
  for (;;) {
    // The leading colon keeps getopt_long from printing messages itself and makes it return ':'
    // for a missing value, as against '?' for an unknown option.
    const int c = getopt_long(argc, argv, ":hV", kLongOptions, nullptr);
    if (c == -1) break;
    const std::string value = optarg != nullptr ? optarg : "";
    // An empty value after '=' is not null, while an option that takes no value leaves optarg
    // null. getopt_long returns just the code, so the table is searched for the name to report.
    if (optarg != nullptr && value.empty()) {  // --script= names no file
      for (const ::option* opt = kLongOptions; opt->name != nullptr; ++opt) {
        if (opt->val == c) return fail("option '--" + std::string(opt->name) + "' needs a value");
      }
    }
    if (c == '?' || c == ':') return fail(cmdline::OptionProblem(c, argv, kLongOptions));
    problem = TakeOption(c, value, o, sources);
    if (!problem.empty()) return fail(problem);
  }
  // What is left after the last option is no option's value: kstx sim fails here on 'sim'.
  if (optind < argc) return fail("unexpected argument '" + std::string(argv[optind]) + "'");
  problem = CheckOptions(o, sources);
  // fail returns false, so the result is true only when there is no problem.
  return problem.empty() || fail(problem);
}

}  // namespace shell
