// The kstx command line. With no options kstx behaves as the DOS program does, in the current
// directory; options only choose platform back ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cmdline/usage.h"

namespace shell {

struct Options {
  std::string port = "auto";  // auto, sim, ppdev or i2c:DEVICE
  std::string dir;            // the folder to work in; empty: the current directory
  std::string sim_dir = "units";
  int sim_lpt = 1;  // the LPT the simulated unit is plugged into
  bool headless = false;
  std::string script;
  std::string shots = ".";
  std::string trace;
  std::string unit_dock;  // test rig folder of a unit on a real port; "" without one
  std::string sound_log;
  bool sound = true;  // false: the speaker stays silent
  int scale = 0;
  std::optional<bool> touch;  // --touch, --no-touch; unset: as the display asks
  bool panel = true;          // false: no units panel beside the window's picture
  std::string clock;
  bool have_seed = false;
  uint64_t seed = 0;
  bool check_link = false;  // check the unit link and exit
  bool write_test = false;  // the link check also writes a scratch byte and puts it back
  bool help = false;
  bool version = false;
};

constexpr int kExitFolderInUse = 75;  // another kstx runs in the contest folder

// Reads the options (and KSTX_PORT, KSTX_SIM_DIR, KSTX_SIM_LPT, KSTX_HEADLESS, KSTX_CLOCK,
// KSTX_SEED). Returns false with a message for a usage error.
bool ParseOptions(int argc, char** argv, Options& options, std::string* error);
std::string UsageText();

}  // namespace shell
