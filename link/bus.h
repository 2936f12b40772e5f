// The two-wire bus to a unit's serial memory, bit-banged on the bus lines (platform/bus_lines.h)
// as the kernel's i2c-algo-bit drives an adapter's lines: the bus symbols (start, stop, bits,
// bytes, acknowledges) and plain I2C messages made of them (platform/i2c_transfer.h). The lines
// are handed in; the bus keeps nothing of its own between calls.
//
// Acknowledges from the memory are clocked but never read: a transfer is always carried, as far
// as the bus can tell. A missing unit is found by the connection check, by the setup editor's
// read-back, and by the link check's probe, the one place an acknowledge is read.
#pragma once

#include <cstdint>

#include "platform/bus_lines.h"
#include "platform/i2c_transfer.h"

namespace unit_link {

class Bus final : public platform::I2cAdapter {
 public:
  explicit Bus(platform::BusLines& lines) : lines_(lines) {}

  platform::BusLines& Lines() { return lines_; }

  // Line control.
  void DataHigh() { lines_.SetData(true); }
  void DataLow() { lines_.SetData(false); }
  void ClockHigh() { lines_.SetClock(true); }
  void ClockLow() { lines_.SetClock(false); }
  void EnableLineOn() { lines_.SetEnable(true); }
  void AllLinesOff() { lines_.SetAllLow(); }

  // Timing: 31 and 151 of the lines' delay units (status register reads on the printer port).
  void ShortBusDelay();
  void LongBusDelay();

  // Bus symbols. Each starts and ends with the clock low, except as noted.
  void ClockPulse();
  void BusStart();  // also the repeated start; leaves data high
  void BusStop();   // leaves data high
  // Most significant bit first, then the data line released and the acknowledge clocked (not
  // read).
  void SendByte(uint8_t value);
  // Data released; each bit read before its clock pulse. Leaves data high, so that a following
  // ClockPulse is a no-acknowledge.
  uint8_t ReceiveByte();

  // Plain messages only: start, each message's address byte and bytes (a read's bytes each
  // acknowledged by the PC but the last), a repeated start between messages, stop.
  uint32_t Functionality() const override { return platform::kFuncI2c; }
  // assert: the bus is idle (clock low, data high) on entry, and again on return.
  // returns count: the bus does not look at acknowledges.
  int MasterXfer(platform::I2cMessage* messages, int count) override;
  int SmbusXfer(platform::SmbusTransfer&) override { return -EOPNOTSUPP; }
  // Start, the address byte for writing with its acknowledge read, stop.
  int Probe(uint16_t address) override;

  void ResetBus() override;    // start-up: start, stop, start, stop, enable on, stop
  void ReleaseBus() override;  // shutdown: start, stop, all lines low

 private:
  void SendBits(uint8_t value);
  platform::BusLines& lines_;
};

}  // namespace unit_link
