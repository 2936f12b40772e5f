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

// The name the program was started by (kstx-installer when installed): it begins every message.
std::string ProgramName(const char* argv0) {
  std::string name = argv0 && *argv0 ? argv0 : "installer";
  return name.substr(name.find_last_of('/') + 1);
}

// The usage text under that name.
std::string Usage(const std::string& name) {
  std::string usage = installer::kInstallerUsage;
  const std::string prefix = "usage: installer";
  if (usage.compare(0, prefix.size(), prefix) == 0) usage.replace(7, 9, name);
  return usage;
}

int main(int argc, char** argv) {
  const std::string name = ProgramName(argc > 0 ? argv[0] : nullptr);
  installer::InstallerOptions options = installer::ParseOptions(argc, argv);
  if (!options.error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s", name.c_str(), options.error.c_str(), Usage(name).c_str());
    return 64;
  }
  if (options.help) {
    std::fputs(Usage(name).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kstx-installer %s\n", KSTX_VERSION);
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
