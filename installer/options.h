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

// Reads --drive=X:PATH (repeatable), --no-wait, --help and --version; KSTX_INSTALLER_NO_WAIT
// set to anything but "" or "0" also turns on --no-wait.
InstallerOptions ParseOptions(int argc, const char* const* argv);

extern const char kInstallerUsage[];

}  // namespace installer
