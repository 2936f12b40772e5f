// The unit memory map: where a combat unit keeps its counters, settings, pilot name and
// identity, how they are encoded (the codec of the rules block, words low byte first through
// records/little_endian.h), and the response function its firmware computes. Shared by the unit
// operations, the setup editor, the simulated units and kstx-sim.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/rules_record.h"

namespace records {

// Unit memory addresses. Words are two bytes, the low byte first.
namespace unit_addr {
constexpr int16_t kHitTable = 0;  // 32 bytes: the hits suffered from each ident 0 to 31
constexpr int16_t kShotCount = 32;
constexpr int16_t kPowerings = 34;
constexpr int16_t kSessionCode = 36;
constexpr int16_t kIdent = 38;
// The rules block, 39 to 47: the rules as the unit uses them.
constexpr int16_t kRulesBlock = 39;
constexpr int16_t kBurstLength = 39;
constexpr int16_t kAmmunition = 40;   // word: the supply negated
constexpr int16_t kFirstServo = 42;   // the position plus 150
constexpr int16_t kSecondServo = 43;  // the position plus 150
constexpr int16_t kServoWags = 44;
constexpr int16_t kFirstHold = 45;
constexpr int16_t kSecondHold = 46;
constexpr int16_t kNormalControl = 47;
constexpr int16_t kNameMarker = 55;
constexpr int16_t kNameLength = 56;
constexpr int16_t kNameChars = 57;  // 57 to 76: kPilotNameMax characters
constexpr int16_t kResponseWord = 120;
constexpr int16_t kUnitNumber = 122;
constexpr int16_t kTypeNumber = 124;
constexpr int16_t kCheckWord = 126;
// The link check's write test writes here and puts the old value back. Addresses 77 to 119 lie
// between the pilot name and the unit's own words; neither the program nor a unit's firmware
// reads or writes them (units leave them erased), so even a value that failed to be restored
// would change nothing a unit does. 48 to 54 are unused too, but lie next to the rules block.
constexpr int16_t kScratchByte = 100;
}  // namespace unit_addr

// The hit table: the hits a unit suffered from each ident 0 to 31, one byte each.
constexpr size_t kHitTableSize = 32;
using HitTable = std::array<uint8_t, kHitTableSize>;

// The last addresses of the data areas that are cleared (from address 0 on): the counters (the
// hit table, the shot count and the powerings) when a unit is registered, collected or its hits
// are cleared; the counters and the session code at a factory restore.
constexpr int16_t kCountersLast = unit_addr::kPowerings + 1;
constexpr int16_t kFactoryClearLast = unit_addr::kSessionCode + 1;

// Addresses 0 to 47: the counters, the ident and the rules block, as the setup editor reads and
// writes them.
constexpr size_t kSetupBlockSize = unit_addr::kNormalControl + 1;
using SetupBlock = std::array<uint8_t, kSetupBlockSize>;

constexpr uint16_t kCheckWordValue = 25830;  // 0x64E6
constexpr int16_t kUnitTypeNumber = 1;
constexpr uint8_t kNameMarkerSet = 170;
constexpr uint8_t kNameMarkerNone = 255;
constexpr int kPilotNameMax = 20;
constexpr int16_t kContinuousFire = 32000;  // a count above this means continuous fire

// The rules block as bytes, from kRulesBlock on: the burst length, the ammunition supply
// negated (a word), each servo position plus 150 (its low 8 bits), the servo wags and the three
// times.
constexpr size_t kUnitRulesSize = 9;
constexpr int kServoStoredOffset = 150;
using UnitRulesBytes = std::array<uint8_t, kUnitRulesSize>;
UnitRulesBytes EncodeUnitRules(const RulesRecord& rules);
RulesRecord DecodeUnitRules(const uint8_t* bytes);  // kUnitRulesSize bytes

// The setup block turned into the values the setup editor's form edits.
struct SetupValues {
  int16_t ShotsFired = 0;
  int16_t Powerings = 0;
  uint8_t Ident = 0;
  RulesRecord Rules;  // the unit's own copy of the rules
};
SetupValues DecodeSetupBlock(const SetupBlock& block);
// Puts the values into the block; the hit table and the session code stay as they are.
void EncodeSetupBlock(const SetupValues& values, SetupBlock& block);

// A pilot name as the unit and the contest file hold it: a length byte and 20 characters.
struct PilotName {
  uint8_t Length = 0;
  std::array<uint8_t, kPilotNameMax> Chars{};
  std::string Text() const;              // the first min(Length, 20) characters
  void Assign(const std::string& text);  // cut to 20 characters
};

// Whether a unit holds a pilot name: the marker at kNameMarker says one is stored and the length
// byte is at most 20. A unit without one has an empty name.
bool NameStored(uint8_t marker, uint8_t length);
// The pilot name of a unit's memory image (the bytes from address 0 on): empty when it holds
// none.
PilotName ImagePilotName(const uint8_t* memory);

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

}  // namespace records
