// What the input-script commands plug NAME, unplug and fly [SEED] do. The headless back end
// runs them; the program installs what they act on (the simulated units).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// What the script commands plug, unplug and fly do; the program installs them.
struct ScriptHooks {
  std::function<void(const std::string& name)> plug;
  std::function<void()> unplug;
  std::function<void(std::optional<uint64_t> seed)> fly;
};

}  // namespace platform
