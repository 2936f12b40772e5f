#include "installer/options.h"

#include <cstdlib>
#include <string_view>

#include "installer/drives.h"

namespace installer {

const char kInstallerUsage[] =
    "usage: installer [--drive=X:PATH]... [--no-wait]\n"
    "Installs the Kestrix interface program from a floppy drive (A: or B:) into the folder KSTX\n"
    "on a hard disk (C: to F:) and writes the batch files that start it.\n"
    "\n"
    "  --drive=X:PATH  drive X is the folder PATH (also KSTX_DRIVE_X=PATH); by default A: and\n"
    "                  B: are the folder of the distribution files and C: is the home folder\n"
    "  --no-wait       no pauses: skip the progress pauses and tone lengths\n"
    "                  (also KSTX_INSTALLER_NO_WAIT=1)\n"
    "  --help          this text\n"
    "  --version       the version\n";

InstallerOptions ParseOptions(int argc, const char* const* argv) {
  InstallerOptions options;
  if (const char* no_wait = std::getenv("KSTX_INSTALLER_NO_WAIT");
      no_wait != nullptr && *no_wait != '\0' && std::string_view(no_wait) != "0") {
    options.no_wait = true;
  }
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    constexpr std::string_view kDrive = "--drive=";
    if (arg.substr(0, kDrive.size()) == kDrive) {
      std::string value(arg.substr(kDrive.size()));
      char letter = 0;
      std::string folder;
      if (!ParseDriveOption(value, &letter, &folder)) {
        options.error = "--drive needs a drive letter, a colon and a folder: " + std::string(arg);
        return options;
      }
      options.drives.push_back(value);
    } else if (arg == "--no-wait") {
      options.no_wait = true;
    } else if (arg == "--help") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else {
      options.error = "unknown argument: " + std::string(arg);
      return options;
    }
  }
  return options;
}

}  // namespace installer
