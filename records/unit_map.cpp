/*
 * Translates between the bytes of a unit's memory and the values the program works with, and
 * computes the response expected for a session code. The setup block functions pass their rules
 * part to the rules codec, which counts from the start of the rules block, not from address 0.
 * Encoders and decoders mirror each other, so a layout change must be made in both.
 */
#include "records/unit_map.h"

#include <algorithm>

#include "records/little_endian.h"

namespace records {

std::string PilotName::Text() const {
  const int n = std::min<int>(Length, kPilotNameMax);
  return std::string(Chars.begin(), Chars.begin() + n);
}

void PilotName::Assign(const std::string& text) {
  const size_t n = std::min<size_t>(text.size(), kPilotNameMax);
  // Clearing first keeps the tail of a longer old name from staying behind the new one.
  Chars.fill(0);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), Chars.begin());
  Length = static_cast<uint8_t>(n);
}

bool NameStored(uint8_t marker, uint8_t length) {
  return marker == kNameMarkerSet && length <= kPilotNameMax;
}

PilotName ImagePilotName(const uint8_t* memory) {
  PilotName name;
  if (!NameStored(memory[unit_addr::kNameMarker], memory[unit_addr::kNameLength])) return name;
  name.Length = memory[unit_addr::kNameLength];
  // Copies all 20 characters whatever the length byte says, so the image must reach address 76.
  std::copy(memory + unit_addr::kNameChars, memory + unit_addr::kNameChars + kPilotNameMax,
            name.Chars.begin());
  return name;
}

uint16_t ResponseFunction(int16_t sessionCode) {
  uint16_t reg =
      static_cast<uint16_t>(static_cast<uint16_t>(sessionCode) ^ response_fn::kInputMask);
  for (int step = 0; step < response_fn::kSteps; ++step) {
    uint16_t taps = static_cast<uint16_t>(reg & response_fn::kTaps);
    int parity = 0;
    while (taps != 0) {
      parity ^= 1;
      // Clears the lowest set bit, so the loop runs once per set tap bit.
      taps = static_cast<uint16_t>(taps & (taps - 1));
    }
    // The cast drops the old bit 15. Code 0 starts as 0x3AC5, has two tap bits set (0x3000), so
    // parity 0, and becomes 0x758A.
    reg = static_cast<uint16_t>((reg << 1) | parity);
  }
  return static_cast<uint16_t>(reg ^ response_fn::kOutputMask);
}

bool ResponseMatches(int16_t sessionCode, uint16_t response) {
  return response == ResponseFunction(sessionCode);
}

namespace {
constexpr size_t At(int16_t address) {
  return static_cast<size_t>(address - unit_addr::kRulesBlock);
}
}  // namespace

UnitRulesBytes EncodeUnitRules(const RulesRecord& r) {
  UnitRulesBytes b{};
  b[At(unit_addr::kBurstLength)] = r.BurstLength;
  // A supply of 200 is stored as 0xFF38, bytes 0x38 and 0xFF.
  PutLe16(&b[At(unit_addr::kAmmunition)],
          static_cast<uint16_t>(-static_cast<int32_t>(r.AmmunitionSupply)));
  // Positions -50 to 50 become 100 to 200; outside -150 to 105 the byte wraps and decoding gives
  // another position.
  b[At(unit_addr::kFirstServo)] =
      static_cast<uint8_t>((r.FirstServoPosition + kServoStoredOffset) & 0xFF);
  b[At(unit_addr::kSecondServo)] =
      static_cast<uint8_t>((r.SecondServoPosition + kServoStoredOffset) & 0xFF);
  b[At(unit_addr::kServoWags)] = r.ServoWags;
  b[At(unit_addr::kFirstHold)] = r.FirstHoldTime;
  b[At(unit_addr::kSecondHold)] = r.SecondHoldTime;
  b[At(unit_addr::kNormalControl)] = r.NormalControlTime;
  return b;
}

RulesRecord DecodeUnitRules(const uint8_t* b) {
  RulesRecord r;
  r.BurstLength = b[At(unit_addr::kBurstLength)];
  const auto stored = static_cast<int16_t>(GetLe16(&b[At(unit_addr::kAmmunition)]));
  r.AmmunitionSupply = static_cast<int16_t>(-static_cast<int32_t>(stored));
  r.FirstServoPosition = static_cast<int16_t>(b[At(unit_addr::kFirstServo)] - kServoStoredOffset);
  r.SecondServoPosition = static_cast<int16_t>(b[At(unit_addr::kSecondServo)] - kServoStoredOffset);
  r.ServoWags = b[At(unit_addr::kServoWags)];
  r.FirstHoldTime = b[At(unit_addr::kFirstHold)];
  r.SecondHoldTime = b[At(unit_addr::kSecondHold)];
  r.NormalControlTime = b[At(unit_addr::kNormalControl)];
  return r;
}

SetupValues DecodeSetupBlock(const SetupBlock& b) {
  SetupValues v;
  v.ShotsFired = static_cast<int16_t>(GetLe16(&b[unit_addr::kShotCount]));
  v.Powerings = static_cast<int16_t>(GetLe16(&b[unit_addr::kPowerings]));
  v.Ident = b[unit_addr::kIdent];
  v.Rules = DecodeUnitRules(&b[unit_addr::kRulesBlock]);
  return v;
}

void EncodeSetupBlock(const SetupValues& v, SetupBlock& b) {
  // Only these fields are written, so the block must already hold the unit's other bytes.
  PutLe16(&b[unit_addr::kShotCount], static_cast<uint16_t>(v.ShotsFired));
  PutLe16(&b[unit_addr::kPowerings], static_cast<uint16_t>(v.Powerings));
  b[unit_addr::kIdent] = v.Ident;
  const UnitRulesBytes rules = EncodeUnitRules(v.Rules);
  std::copy(rules.begin(), rules.end(), b.begin() + unit_addr::kRulesBlock);
}

}  // namespace records
