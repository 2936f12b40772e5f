// The unit's rules block codec and the word helper, against the bytes a unit holds.
#include "records/unit_map.h"

#include <gtest/gtest.h>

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
