// Chooses and opens the printer-port back end named on the command line: "sim" (simulated
// units in sim_dir, the unit on LPT sim_lpt), "ppdev" (the real parallel port), "auto" (ppdev
// when the system has a parallel port, else sim), or "i2c:DEVICE" (an I2C adapter, which auto
// never chooses). A real port that exists but cannot be opened is an error with a
// message that says why and what to do; it never falls back to simulated units.
#pragma once

#include <memory>
#include <string>

#include "backends/ppdev_port.h"
#include "platform/port.h"

namespace shell {

// Null with *error set when the back end cannot be had. root is where an I2C adapter's device,
// the kernel's /sys and the device tree are looked up ("" for the system's own; tests give a
// folder that stands for it), so that a Raspberry Pi whose I2C pins are off is told how to turn
// them on.
std::unique_ptr<platform::PortBackend> OpenPortBackend(const std::string& kind,
                                                       const std::string& sim_dir,
                                                       std::string* error, int sim_lpt = 1,
                                                       const std::string& root = "");

// The same with the kernel interface given (tests).
std::unique_ptr<platform::PortBackend> OpenPortBackendWith(
    const std::string& kind, const std::string& sim_dir,
    std::unique_ptr<backends::PpdevSystem> system, std::string* error, int sim_lpt = 1,
    const std::string& root = "");

// The port number "Port.num" in the current directory names, read without any check: 0 when
// the file is missing or holds no number the settings would read.
int PeekPortNumber();

}  // namespace shell
