// The lines of the two-wire bus to a unit's serial memory, as a link drives them: the protocol
// (starts, stops, bits, bytes, acknowledges and plain I2C messages, link/bus.h) is written once
// against this interface, and a link supplies the lines, as an adapter of the kernel's
// i2c-algo-bit supplies setsda, setscl and getsda. The printer port is one such link
// (link/lpt_lines.h: a line change is a write of the data register, a delay a count of status
// register reads); a back end that drives two general-purpose lines would be another, offered
// through PortBackend::Lines (platform/port.h).
//
// A set line is high. The PC drives data, clock and enable; the memory may pull data low, which
// the PC sees through ReadData. A link whose adapter makes the transfers itself (an I2C adapter,
// platform/i2c_transfer.h) has no lines to offer.
#pragma once

namespace platform {

class BusLines {
 public:
  virtual ~BusLines() = default;

  // Each sets one line and leaves the others as they are.
  virtual void SetData(bool high) = 0;
  virtual void SetClock(bool high) = 0;
  virtual void SetEnable(bool high) = 0;
  // Data, clock and enable low at once (the lines the program leaves behind at its end).
  virtual void SetAllLow() = 0;

  // The data line as the memory leaves it: true when high (released), false when pulled low.
  virtual bool ReadData() = 0;
  // Whether the clock can be read back (a link whose clock a device may hold low); the printer
  // port cannot.
  virtual bool CanReadClock() const { return false; }
  virtual bool ReadClock() { return true; }

  // Lets time pass on the bus: units of the link's own delay (on the printer port one read of
  // the status register, whose duration follows the port's access time).
  virtual void Delay(int units) = 0;
};

}  // namespace platform
