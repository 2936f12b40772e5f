// What the input-script commands plug NAME, unplug and fly [SEED] do in kstx: they work on the
// units folder as kstx-sim does, and the sim port back end sees the change at the next
// transaction.
#pragma once

#include <string>

#include "platform/script_hooks.h"

platform::ScriptHooks SimScriptHooks(const std::string& sim_dir);
