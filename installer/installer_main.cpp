// installer: the text-mode installation program of the Kestrix interface.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "installer/curses_console.h"
#include "installer/drives.h"
#include "installer/installer.h"
#include "installer/options.h"

namespace {

// The distribution files lie in share/kstx/dist next to the bin folder of the program.
std::string DistributionFolder() {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = '\0';
  std::string folder(self);
  folder.erase(folder.rfind('/') + 1);
  folder += "../share/kstx/dist";
  char resolved[PATH_MAX];
  if (::realpath(folder.c_str(), resolved) != nullptr) return resolved;
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = installer::kProgramName;
  installer::InstallerOptions options = installer::ParseOptions(argc, argv);
  if (!options.error.empty()) {
    std::fputs(installer::UsageErrorText(options.error).c_str(), stderr);
    return installer::kExitUsage;
  }
  if (options.help) {
    std::fputs(installer::kInstallerUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s %s\n", installer::kProgramName, KSTX_VERSION);
    return 0;
  }

  std::string message;
  if (!installer::TerminalFits(&message)) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), message.c_str());
    return 1;
  }

  installer::HostDisk disk(
      installer::DriveMap::FromEnvironment(DistributionFolder(), options.drives));
  installer::CursesConsole console(options.no_wait);
  try {
    console.Start();
    int code = installer::RunInstaller(console, disk);
    console.Close(true);
    return code;
  } catch (const std::exception& error) {
    console.Close(false);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
    return 1;
  }
}
