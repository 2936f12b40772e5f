// The unit memory map: where a combat unit keeps its counters, settings, pilot name and
// identity, how they are encoded, and the response function its firmware computes. Shared by the
// unit operations and the simulated units.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Unit memory addresses.
namespace unit_addr {
constexpr int16_t kHitTable = 0;  // 32 bytes
constexpr int16_t kShotCount = 32;
constexpr int16_t kPowerings = 34;
constexpr int16_t kSessionCode = 36;
constexpr int16_t kIdent = 38;
constexpr int16_t kRulesBlock = 39;  // 39 to 47
constexpr int16_t kNameMarker = 55;
constexpr int16_t kNameLength = 56;  // then 57 to 76
constexpr int16_t kResponseWord = 120;
constexpr int16_t kUnitNumber = 122;
constexpr int16_t kTypeNumber = 124;
constexpr int16_t kCheckWord = 126;
}  // namespace unit_addr

constexpr uint16_t kCheckWordValue = 25830;  // 0x64E6
constexpr int16_t kUnitTypeNumber = 1;
constexpr uint8_t kNameMarkerSet = 170;
constexpr uint8_t kNameMarkerNone = 255;
constexpr int kPilotNameMax = 20;
constexpr int16_t kContinuousFire = 32000;  // a count above this means continuous fire

// A pilot name as the unit and the contest file hold it: a length byte and 20 characters.
struct PilotName {
  uint8_t Length = 0;
  std::array<uint8_t, kPilotNameMax> Chars{};
  std::string Text() const;              // the first min(Length, 20) characters
  void Assign(const std::string& text);  // cut to 20 characters
};

// The response function the units compute from their session code (shared with the simulated
// unit firmware): the code is mixed with an input constant, run through a 16-bit shift register
// whose new bit 0 is the parity of the tap bits, and mixed with an output constant.
namespace response_fn {
constexpr uint16_t kInputMask = 0x3AC5;
constexpr uint16_t kTaps = 0xB400;  // bits 15, 13, 12 and 10
constexpr int kSteps = 13;
constexpr uint16_t kOutputMask = 0x9E37;
}  // namespace response_fn

uint16_t ResponseFunction(int16_t sessionCode);
bool ResponseMatches(int16_t sessionCode, uint16_t response);
