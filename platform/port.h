// Printer-port registers: write the data register and read the status register at the I/O
// address of LPT1, LPT2 or LPT3. A port back end provides them: simulated units, a real port
// through the kernel's ppdev interface, or a recorder for tests. A link whose adapter makes the
// transfers itself (an I2C adapter) offers that adapter instead (platform/i2c_transfer.h), and
// one with lines of its own offers its lines (platform/bus_lines.h). The unit link
// (link/unit_link.h) owns the back end it is given and is the one to use it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bus_lines.h"
#include "platform/i2c_transfer.h"

namespace platform {

class PortBackend {
 public:
  virtual ~PortBackend() = default;
  virtual std::string Name() const = 0;  // "sim", "ppdev", "record", ...
  virtual void WriteData(uint16_t data_port, uint8_t value) = 0;
  virtual uint8_t ReadStatus(uint16_t status_port) = 0;
  // Time passes without port access (the pause after a memory write). Back ends that keep
  // their own time (traces) count it; the pause itself is made by the caller.
  virtual void Pause(int /*ms*/) {}
  // The adapter, for a link that makes the transfers itself; the bus then leaves the registers
  // alone. Null for a printer port, whose lines the bus drives.
  virtual I2cAdapter* Adapter() { return nullptr; }
  // The bus lines, for a link that drives them itself instead of through a printer port's
  // registers; the protocol then runs on them. Null for a printer port, whose registers the
  // bus's own printer-port lines write.
  virtual BusLines* Lines() { return nullptr; }
  // Whether a real memory sits behind the port: it needs its write cycle in real time, so the
  // pause after a write waits in real time even when the program's clock is virtual. Only
  // simulated units may take the pause in virtual time.
  virtual bool RealTime() const { return false; }
  // Hands the port back (end of program). Safe to call more than once.
  virtual void Release() {}
};

}  // namespace platform
