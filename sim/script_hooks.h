// What the input-script commands plug NAME, unplug and fly [SEED] do in kstx: they work on the
// units folder as kstx-sim does, and the sim port back end sees the change at the next
// transaction.
#pragma once

#include <string>

#include "platform/script_hooks.h"

namespace sim {

platform::ScriptHooks SimScriptHooks(const std::string& sim_dir);

// The same on a real port with a test rig behind it: a folder (dock_dir) that holds the memory
// of the unit on the connector. Its files are "image" (the 256 bytes, read and written as an
// EEPROM programmer does), "power" (a write powers the unit up: its firmware counts the powering
// and computes the response word) and "plugged" ("1" or "0"); the kstx_unit test module gives
// them in debugfs. The units folder stays the record of every unit: plug NAME stores the image
// of the unit on the connector back into its file, puts NAME's image on the connector and powers
// it up; unplug stores it back and takes it off; fly stores it back, flies the round in the
// folder and puts the flown image back (the round powered it up already).
platform::ScriptHooks DockScriptHooks(const std::string& sim_dir, const std::string& dock_dir);

}  // namespace sim
