// The bus lines on a PC printer port (platform/lpt.h has the wiring): each line change sets or
// clears its bits in a shadow of the data register and writes the whole shadow to the port (the
// register is never read back); the data line is read through the status register, and a delay
// is a count of status register reads. The port in use and the shadow live here and nowhere
// else. While no port is chosen nothing touches a register: the shadow still follows the line
// changes, the data line reads high and delays take no time.
#pragma once

#include <cstdint>

#include "platform/bus_lines.h"
#include "platform/port.h"

namespace unit_link {

// The port in use and the data register's shadow.
struct BusStateRecord {
  int16_t LptNumber = 0;
  uint16_t DataPort = 0;  // 0: no port chosen
  uint16_t StatusPort = 0;
  uint8_t LineShadow = 0;
};

class LptLines final : public platform::BusLines {
 public:
  explicit LptLines(platform::PortBackend& port) : port_(port) {}
  // The number becomes lpt; when it names LPT1 to LPT3 the registers are that port's from the
  // next line change on, otherwise they stay as they were.
  void SelectPort(int16_t lpt);
  void SetPortNumber(int16_t lpt) { state_.LptNumber = lpt; }
  bool HavePort() const { return state_.DataPort != 0; }
  const BusStateRecord& State() const { return state_; }
  void Reset() { state_ = BusStateRecord{}; }

  void SetData(bool high) override;
  void SetClock(bool high) override;
  void SetEnable(bool high) override;
  void SetAllLow() override;
  bool ReadData() override;
  void Delay(int reads) override;

 private:
  void Set(uint8_t bits, bool high);
  void WriteShadow();
  platform::PortBackend& port_;
  BusStateRecord state_;
};

}  // namespace unit_link
