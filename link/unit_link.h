// The unit link: the port back end it was given and owns, the printer port in use with its data
// register shadow, the bus on the lines (the printer port's, or the back end's own) and the
// unit's serial memory over the bus or over the back end's own adapter. Everything that reads or
// writes a unit is handed the link; only the programs' main files choose its back end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/bus.h"
#include "link/lpt_lines.h"
#include "link/serial_memory.h"
#include "platform/port.h"

namespace unit_link {

class UnitLink {
 public:
  // port: the back end, the link's from now on. Null: no port at all; writes go nowhere and the
  // status register reads all ones, as on a PC with nothing behind the port.
  explicit UnitLink(std::unique_ptr<platform::PortBackend> port);
  UnitLink(const UnitLink&) = delete;
  UnitLink& operator=(const UnitLink&) = delete;

  platform::PortBackend& Port() { return *port_; }
  const platform::PortBackend& Port() const { return *port_; }

  // The printer port in use. The number becomes lpt (the main menu shows it); when it names LPT1
  // to LPT3 the bus uses that port's registers from its next line change on, with the shadow as
  // it is (the start-up sequence is not repeated); any other number leaves the registers as they
  // were (none at first: then no register is touched).
  void SelectPort(int16_t lpt) { lpt_.SelectPort(lpt); }
  // The number alone (the port screen starts on the saved number): the registers stay.
  void SetPortNumber(int16_t lpt) { lpt_.SetPortNumber(lpt); }
  int16_t PortNumber() const { return lpt_.State().LptNumber; }
  const BusStateRecord& BusState() const { return lpt_.State(); }

  // Memory transactions (block = address div 256), each write followed by its 20 ms pause.
  // None reports a transfer error: a missing unit reads as all ones, and a write to it goes
  // unnoticed.
  void WriteMemoryByte(int16_t address, uint16_t value);  // the low 8 bits of value
  void WriteMemoryWord(int16_t address, uint16_t value);  // low byte at address
  uint8_t ReadMemoryByte(int16_t address);
  uint16_t ReadMemoryWord(int16_t address);     // the byte at address is the low byte
  void ResetBus() { adapter_.ResetBus(); }      // start-up: the bus idle, the unit enabled
  void ReleaseBus() { adapter_.ReleaseBus(); }  // shutdown: all lines low

  SerialMemory& Memory() { return memory_; }
  // The bus on lines, for the link check; null when the back end's adapter makes the transfers.
  Bus* LineBus() { return own_adapter_ ? nullptr : &bus_; }
  // Whether the back end's own adapter makes the transfers (an I2C adapter).
  bool HasOwnAdapter() const { return own_adapter_; }

  // Hands the port back (end of program). Safe to call more than once.
  void Release() { port_->Release(); }

 private:
  void WritePause();

  std::unique_ptr<platform::PortBackend> port_;
  LptLines lpt_;
  Bus bus_;
  bool own_adapter_;
  platform::I2cAdapter& adapter_;
  SerialMemory memory_;
};

}  // namespace unit_link
