// kstx-sim: manages simulated units for practice, demos and tests.
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "sim/sim_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const char* env_dir = std::getenv("KSTX_SIM_DIR");
  const std::string dir = env_dir != nullptr && *env_dir != '\0' ? env_dir : "units";
  const int code = sim::RunSimCli(args, dir, std::cout, std::cerr);
  std::cout.flush();
  return code;
}
