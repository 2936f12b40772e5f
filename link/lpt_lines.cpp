/*
 * Turns each line change into a masked update of one shadow byte followed by a write of all of it,
 * so lines not named in a change keep their level.
 */
#include "link/lpt_lines.h"

#include "platform/lpt.h"

namespace unit_link {

void LptLines::SelectPort(int16_t lpt) {
  state_.LptNumber = lpt;
  for (const platform::LptAddresses& row : platform::kLptTable) {
    if (row.lpt == lpt) {
      state_.DataPort = row.data;
      state_.StatusPort = row.status;
      return;
    }
  }
}

void LptLines::WriteShadow() {
  if (!HavePort()) return;
  port_.WriteData(state_.DataPort, state_.LineShadow);
}

void LptLines::Set(uint8_t bits, bool high) {
  // For instance, with bits 0x01 and a shadow of 0x11, low gives 0x10 and high leaves 0x11.
  state_.LineShadow =
      static_cast<uint8_t>(high ? state_.LineShadow | bits : state_.LineShadow & ~bits);
  WriteShadow();
}

void LptLines::SetData(bool high) {
  Set(kDataLine, high);
}

void LptLines::SetClock(bool high) {
  Set(kClockLines, high);
}

void LptLines::SetEnable(bool high) {
  Set(kEnableLine, high);
}

void LptLines::SetAllLow() {
  state_.LineShadow = 0;
  WriteShadow();
}

bool LptLines::ReadData() {
  if (!HavePort()) return true;  // a floating input reads high
  return (port_.ReadStatus(state_.StatusPort) & kDataIn) != 0;
}

void LptLines::Delay(int reads) {
  if (!HavePort()) return;
  // The value read is dropped; the port access itself is what takes the time.
  for (int i = 0; i < reads; ++i) port_.ReadStatus(state_.StatusPort);
}

}  // namespace unit_link
