// The installer's command line.
#pragma once

#include <string>
#include <vector>

namespace installer {

struct InstallerOptions {
  std::vector<std::string> drives;  // "X:PATH", in the order given
  bool no_wait = false;
  bool help = false;
  bool version = false;
  std::string error;  // not empty: a usage error
};

// Reads --drive=X:PATH (repeatable), --no-wait, -h or --help and -V or --version, through
// getopt_long, so that a value may also follow as the next argument; KSTX_INSTALLER_NO_WAIT set
// to anything but "" or "0" also turns on --no-wait.
InstallerOptions ParseOptions(int argc, const char* const* argv);

// The name the program is installed under, which its messages use.
constexpr const char kProgramName[] = "kstx-installer";

extern const char kInstallerUsage[];

// A usage error as kstx and kstx-sim write it: "kstx-installer: MESSAGE" and a line that
// points to --help. The exit status is 64.
std::string UsageErrorText(const std::string& message);
constexpr int kExitUsage = 64;

}  // namespace installer
