// The unit's rules block codec and the word helper, against the bytes a unit holds.
#include "records/unit_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "records/little_endian.h"

namespace {

// Checks the conversion between a rules record and the nine bytes of the unit's block in both
// directions, each against bytes written out by hand. Rules() builds a record from plain arguments
// so that a table row stays readable, Hex() turns a block into text so that a mismatch prints
// legibly, and Same() compares the decoded record. A last test covers the 16-bit word helpers that
// write, read and append.
records::RulesRecord Rules(uint8_t burst, int16_t ammunition, int16_t first, int16_t second,
                           uint8_t wags, uint8_t hold1, uint8_t hold2, uint8_t normal) {
  records::RulesRecord r;
  r.BurstLength = burst;
  r.AmmunitionSupply = ammunition;
  r.FirstServoPosition = first;
  r.SecondServoPosition = second;
  r.ServoWags = wags;
  r.FirstHoldTime = hold1;
  r.SecondHoldTime = hold2;
  r.NormalControlTime = normal;
  return r;
}

// Each round needs four characters in buf: two digits, a blank and the terminating zero.
std::string Hex(const uint8_t* b, size_t n) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", b[i]);
    s += buf;
  }
  return s;
}

// Compares the fields that Rules() fills one by one, so padding between members plays no part.
bool Same(const records::RulesRecord& a, const records::RulesRecord& b) {
  return a.BurstLength == b.BurstLength && a.AmmunitionSupply == b.AmmunitionSupply &&
         a.FirstServoPosition == b.FirstServoPosition &&
         a.SecondServoPosition == b.SecondServoPosition && a.ServoWags == b.ServoWags &&
         a.FirstHoldTime == b.FirstHoldTime && a.SecondHoldTime == b.SecondHoldTime &&
         a.NormalControlTime == b.NormalControlTime;
}

// The block at addresses 39 to 47: burst, the ammunition negated (low byte first), each servo
// position plus 150, wags, the three times.
TEST(UnitRules, RoundTripThroughTheBytesAUnitHolds) {
  // In the factory row, ammunition 100 becomes -100, 0xFF9C, stored 9C FF, and the servos become
  // -25 + 150 = 125 and 25 + 150 = 175. The last row holds the extremes: -32768 negated in 16 bits
  // is itself, and positions 105 and -150 give 255 and 0, the ends of a byte.
  const struct {
    const char* name;
    records::RulesRecord rules;
    records::UnitRulesBytes bytes;
  } cases[] = {
      {"factory",
       Rules(50, 100, -25, 25, 3, 25, 25, 50),
       {50, 0x9C, 0xFF, 125, 175, 3, 25, 25, 50}},
      {"servo limits", Rules(2, 10, -50, 50, 0, 0, 0, 0), {2, 0xF6, 0xFF, 100, 200, 0, 0, 0, 0}},
      {"most ammunition",
       Rules(250, 10000, 0, 0, 10, 250, 250, 250),
       {250, 0xF0, 0xD8, 150, 150, 10, 250, 250, 250}},
      {"no ammunition", Rules(0, 0, 1, -1, 1, 1, 1, 1), {0, 0, 0, 151, 149, 1, 1, 1, 1}},
      {"stored word 0x8000",
       Rules(1, -32768, 105, -150, 255, 2, 3, 4),
       {1, 0x00, 0x80, 255, 0, 255, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    const records::UnitRulesBytes got = EncodeUnitRules(c.rules);
    EXPECT_EQ(Hex(got.data(), got.size()), Hex(c.bytes.data(), c.bytes.size())) << c.name;
    EXPECT_TRUE(Same(records::DecodeUnitRules(c.bytes.data()), c.rules)) << c.name;
  }
}

// Only the low 8 bits of a servo position plus 150 are kept: a position beyond what a byte
// holds comes back as another.
TEST(UnitRules, AServoPositionBeyondAByteKeepsItsLowBits) {
  // 106 + 150 = 256 keeps 0 as its low byte, and -151 + 150 = -1 keeps 255.
  const records::UnitRulesBytes b = EncodeUnitRules(Rules(0, 0, 106, -151, 0, 0, 0, 0));
  EXPECT_EQ(b[records::unit_addr::kFirstServo - records::unit_addr::kRulesBlock], 0);     // 256
  EXPECT_EQ(b[records::unit_addr::kSecondServo - records::unit_addr::kRulesBlock], 255);  // -1
  // The stored 0 decodes as 0 - 150 = -150, so the original 106 is lost.
  EXPECT_EQ(records::DecodeUnitRules(b.data()).FirstServoPosition, -150);
}

// The setup block as the firmware lays it out: the hit table 0 to 31, the shot count 32-33, the
// powerings 34-35, the session code 36-37, the ident 38, the rules 39 to 47.
TEST(SetupBlock, DecodesTheCountersIdentAndRulesAndWritesBackOnlyThose) {
  records::SetupBlock block{};
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0xA0 + i);
  const records::UnitRulesBytes rules = EncodeUnitRules(Rules(50, 100, -25, 25, 3, 25, 25, 50));
  std::copy(rules.begin(), rules.end(), block.begin() + 39);
  block[32] = 0x34, block[33] = 0x12, block[34] = 0xFE, block[35] = 0xFF, block[38] = 7;

  const records::SetupValues v = records::DecodeSetupBlock(block);
  EXPECT_EQ(v.ShotsFired, 0x1234);
  EXPECT_EQ(v.Powerings, -2);
  EXPECT_EQ(v.Ident, 7);
  EXPECT_TRUE(Same(v.Rules, Rules(50, 100, -25, 25, 3, 25, 25, 50)));

  records::SetupValues changed = v;
  changed.ShotsFired = 5;
  changed.Powerings = 6;
  changed.Ident = 9;
  changed.Rules.ServoWags = 4;
  records::SetupBlock out = block;
  records::EncodeSetupBlock(changed, out);
  records::SetupBlock expected = block;
  expected[32] = 5, expected[33] = 0, expected[34] = 6, expected[35] = 0, expected[38] = 9;
  expected[44] = 4;
  EXPECT_EQ(Hex(out.data(), out.size()), Hex(expected.data(), expected.size()));
}

// The areas the program clears end at the powerings (35) and at the session code (37); the hit
// table is the first 32 bytes.
TEST(UnitMap, ClearedAreasAndTheHitTableAreTheFirmwaresOwn) {
  EXPECT_EQ(records::kCountersLast, 35);
  EXPECT_EQ(records::kFactoryClearLast, 37);
  EXPECT_EQ(records::kHitTableSize, 32u);
  EXPECT_EQ(records::kSetupBlockSize, 48u);
}

// A unit holds a name when its marker is 170 and its length at most 20; otherwise its name is
// empty, whatever its characters.
TEST(PilotNames, AStoredNameNeedsTheMarkerAndALengthOfAtMostTwenty) {
  const struct {
    const char* name;
    uint8_t marker, length;
    std::string text;
  } cases[] = {
      {"stored", 170, 4, "JOHN"},   {"twenty", 170, 20, "ABCDEFGHIJKLMNOPQRST"},
      {"too long", 170, 21, ""},    {"erased marker", 255, 4, ""},
      {"other marker", 171, 4, ""}, {"empty", 170, 0, ""},
  };
  for (const auto& c : cases) {
    std::array<uint8_t, 256> memory{};
    memory.fill(0xFF);
    memory[55] = c.marker;
    memory[56] = c.length;
    const std::string chars = "JOHNEFGHIJKLMNOPQRSTUVWXYZ";
    for (size_t i = 0; i < 20; ++i) memory[57 + i] = static_cast<uint8_t>(chars[i]);
    if (c.length == 20) {
      for (size_t i = 0; i < 20; ++i) memory[57 + i] = static_cast<uint8_t>('A' + i);
    }
    EXPECT_EQ(records::NameStored(c.marker, c.length), c.marker == 170 && c.length <= 20) << c.name;
    EXPECT_EQ(records::ImagePilotName(memory.data()).Text(), c.text) << c.name;
  }
}

TEST(LittleEndian, WordsAreLowByteFirst) {
  const struct {
    uint16_t value;
    uint8_t low, high;
  } cases[] = {{0, 0, 0}, {25830, 0xE6, 0x64}, {0xFFFF, 0xFF, 0xFF}, {0x8000, 0x00, 0x80}};
  for (const auto& c : cases) {
    // Filled with nonzero bytes so that one left unwritten would show, even for the value 0.
    uint8_t b[2] = {0x11, 0x22};
    records::PutLe16(b, c.value);
    EXPECT_EQ(b[0], c.low) << c.value;
    EXPECT_EQ(b[1], c.high) << c.value;
    EXPECT_EQ(records::GetLe16(b), c.value);
    // The 7 already there must stay in front: the word is appended after it, low byte first.
    std::vector<uint8_t> out = {7};
    records::AppendLe16(out, c.value);
    EXPECT_EQ(out, (std::vector<uint8_t>{7, c.low, c.high})) << c.value;
  }
}

}  // namespace
