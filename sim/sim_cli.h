// kstx-sim: creates, plugs, flies, inspects and spoils simulated units.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace sim {

constexpr int kCliOk = 0;
constexpr int kCliFailed = 1;
constexpr int kCliUsage = 64;

// args are the arguments after the program name. default_dir is the units folder when no
// --sim-dir is given.
int RunSimCli(const std::vector<std::string>& args, const std::string& default_dir,
              std::ostream& out, std::ostream& err);

std::string SimCliHelp();

}  // namespace sim
