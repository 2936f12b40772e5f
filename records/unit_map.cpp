#include "records/unit_map.h"

#include <algorithm>

std::string PilotName::Text() const {
  const int n = std::min<int>(Length, kPilotNameMax);
  return std::string(Chars.begin(), Chars.begin() + n);
}

void PilotName::Assign(const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), kPilotNameMax);
  Chars.fill(0);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), Chars.begin());
  Length = static_cast<uint8_t>(n);
}

uint16_t ResponseFunction(int16_t sessionCode) {
  uint16_t reg =
      static_cast<uint16_t>(static_cast<uint16_t>(sessionCode) ^ response_fn::kInputMask);
  for (int step = 0; step < response_fn::kSteps; ++step) {
    uint16_t taps = static_cast<uint16_t>(reg & response_fn::kTaps);
    int parity = 0;
    while (taps != 0) {
      parity ^= 1;
      taps = static_cast<uint16_t>(taps & (taps - 1));
    }
    reg = static_cast<uint16_t>((reg << 1) | parity);
  }
  return static_cast<uint16_t>(reg ^ response_fn::kOutputMask);
}

bool ResponseMatches(int16_t sessionCode, uint16_t response) {
  return response == ResponseFunction(sessionCode);
}
