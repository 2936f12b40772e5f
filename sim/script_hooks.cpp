#include "sim/script_hooks.h"

#include <cstdio>

#include "platform/system.h"
#include "sim/units.h"

platform::ScriptHooks SimScriptHooks(const std::string& sim_dir) {
  platform::ScriptHooks hooks;
  hooks.plug = [sim_dir](const std::string& name) {
    std::string error;
    if (!sim::PlugUnit(sim_dir, name, &error)) {
      std::fprintf(stderr, "kstx: script plug %s: %s\n", name.c_str(), error.c_str());
    }
  };
  hooks.unplug = [sim_dir] {
    std::string error;
    if (!sim::UnplugUnit(sim_dir, &error)) {
      std::fprintf(stderr, "kstx: script unplug: %s\n", error.c_str());
    }
  };
  hooks.fly = [sim_dir](std::optional<uint64_t> seed) {
    // Without a seed the round follows the clock, which is virtual in a script, so a script
    // flies the same rounds every time it runs.
    const uint64_t s = seed ? *seed : platform::Milliseconds();
    std::string error;
    if (!sim::FlyRound(sim_dir, s, nullptr, &error)) {
      std::fprintf(stderr, "kstx: script fly: %s\n", error.c_str());
    }
  };
  return hooks;
}
