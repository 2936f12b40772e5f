// kstx: the Kestrix combat unit interface.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "backends/headless.h"
#include "backends/sdl_backend.h"
#include "platform/port.h"
#include "platform/system.h"
#include "shell/interface_program.h"
#include "shell/options.h"
#include "shell/program_setup.h"

int main(int argc, char** argv) {
  platform::Options options;
  std::string error;
  if (!platform::ParseOptions(argc, argv, options, &error)) {
    std::fprintf(stderr, "kstx: %s\nTry 'kstx --help' for more information.\n", error.c_str());
    return platform::kExitUsage;
  }
  if (options.help) {
    std::fputs(platform::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("kstx %s\n", KSTX_VERSION);
    return 0;
  }
  const int code = SetUpPlatform(options);
  if (code != 0) return code;
  RunInterfaceProgram();
}
