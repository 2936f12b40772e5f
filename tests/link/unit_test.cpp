// The unit operations against a simulated unit: what they leave in the unit's image, what they
// read from it, and the order of their transactions.
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "link/link_support.h"
#include "link/unit.h"
#include "records/settings.h"

using link_test::Rd;
using link_test::Transaction;
using link_test::Wr;

namespace {

// Runs the unit_link operations against one simulated unit, "U", which SetUp creates with number
// 1234 and plugs in before the base fixture starts. A test either compares the transactions that
// Run captures, or prepares the stored bytes with Poke, calls an operation through Link() and
// looks at the result or at Image(). The pilot name and the rules pass through the globals
// UnitPilotName and CurrentRules, which outlive a test, so a test assigns them before it writes
// them to the unit.
class UnitOps : public link_test::SimBusFixture {
 protected:
  void SetUp() override {
    units_.NewUnit("U", 1234);
    units_.Plug("U");
    SimBusFixture::SetUp();
  }
  sim::Image Image() const { return units_.Image("U"); }
  // Replaces the listed bytes in a copy of the whole image and stores it back, so other addresses
  // keep their values. It goes through units_ and not Link(), so preparing a case is not itself
  // one of the operations under test. Addresses must lie within the image, as a negative one would
  // turn into a huge index.
  void Poke(const std::vector<std::pair<int, uint8_t>>& bytes) {
    sim::Image image = Image();
    for (const auto& [a, v] : bytes) image[static_cast<size_t>(a)] = v;
    units_.SetImage("U", image);
  }
  // The transactions an operation runs.
  std::vector<Transaction> Run(const std::function<void()>& op) {
    // Without this, transactions from earlier operations in the same test would be counted as part
    // of this one.
    tee_->Clear();
    op();
    return Sent();
  }
};

// One single-byte read per address, both ends included: Reads(56, 76) is 21 reads.
std::vector<Transaction> Reads(int from, int to) {
  std::vector<Transaction> t;
  for (int a = from; a <= to; ++a) t.push_back(Rd(a));
  return t;
}

TEST_F(UnitOps, EachOperationRunsItsTransactionsInOrder) {
  std::array<uint8_t, 32> hits{};
  std::array<uint8_t, 48> block{};
  bool ok = false;
  int16_t i16 = 0;
  uint8_t u8 = 0;
  uint16_t u16 = 0;

  // Length at 56 and twenty characters at 57 to 76 are read first, the marker at 55 last.
  std::vector<Transaction> name_reads = Reads(56, 76);
  name_reads.push_back(Rd(55));
  EXPECT_EQ(Run([&] { ok = unit_link::ReadPilotName(Link()); }), name_reads);

  unit_link::UnitPilotName.Assign("AB");
  // For "AB" the length and two characters take 56 to 58, the eighteen unused places up to 76 are
  // written as zeros, and the marker follows only after the whole name.
  std::vector<Transaction> name_writes = {Wr(56, {2}), Wr(57, {'A'}), Wr(58, {'B'})};
  for (int a = 59; a <= 76; ++a) name_writes.push_back(Wr(a, {0}));
  name_writes.push_back(Wr(55, {170}));
  EXPECT_EQ(Run([&] { unit_link::WritePilotName(Link()); }), name_writes);

  EXPECT_EQ(Run([&] { i16 = unit_link::ReadShotCount(Link()); }),
            (std::vector<Transaction>{Rd(32, 2)}));
  EXPECT_EQ(Run([&] { u8 = unit_link::ReadIdent(Link()); }), (std::vector<Transaction>{Rd(38)}));
  EXPECT_EQ(Run([&] { unit_link::WriteIdent(Link(), 17); }),
            (std::vector<Transaction>{Wr(38, {17})}));
  EXPECT_EQ(Run([&] { i16 = unit_link::ReadUnitNumber(Link()); }),
            (std::vector<Transaction>{Rd(122, 2)}));
  EXPECT_EQ(Run([&] { i16 = unit_link::ReadSessionCode(Link()); }),
            (std::vector<Transaction>{Rd(36, 2)}));
  // Words travel low byte first: -2 is 0xFFFE, sent as 0xFE then 0xFF.
  EXPECT_EQ(Run([&] { unit_link::WriteSessionCode(Link(), -2); }),
            (std::vector<Transaction>{Wr(36, {0xFE, 0xFF})}));
  EXPECT_EQ(Run([&] { u16 = unit_link::ReadResponseWord(Link()); }),
            (std::vector<Transaction>{Rd(120, 2)}));
  // The check word goes before the type: 25830 is 0x64E6, so 0xE6 lands at 126 and 0x64 at 127.
  EXPECT_EQ(Run([&] { unit_link::WriteCheckWordAndType(Link()); }),
            (std::vector<Transaction>{Wr(126, {0xE6, 0x64}), Wr(124, {1, 0})}));
  EXPECT_EQ(Run([&] { unit_link::UnitIdentityOk(Link()); }),
            (std::vector<Transaction>{Rd(126, 2), Rd(124, 2)}));
  EXPECT_EQ(Run([&] { hits = unit_link::ReadHitTable(Link()); }), Reads(0, 31));
  EXPECT_EQ(Run([&] { block = unit_link::ReadSetupBlock(Link()); }), Reads(0, 47));

  // The address passed to ClearDataArea is itself cleared, so 35 means 36 single-byte writes.
  std::vector<Transaction> clears;
  for (int a = 0; a <= 35; ++a) clears.push_back(Wr(a, {0}));
  EXPECT_EQ(Run([&] { unit_link::ClearDataArea(Link(), 35); }), clears);

  records::CurrentRules = records::RulesRecord{};
  const auto rules = Run([&] { unit_link::WriteRulesBlock(Link()); });
  // Stops the test here on a wrong count, because the loop indexes rules[0] to rules[8].
  ASSERT_EQ(rules.size(), 9u);
  for (int a = 39; a <= 47; ++a) {
    EXPECT_FALSE(rules[static_cast<size_t>(a - 39)].read);
    EXPECT_EQ(rules[static_cast<size_t>(a - 39)].address, a);
    EXPECT_EQ(rules[static_cast<size_t>(a - 39)].data.size(), 1u);  // byte writes, not words
  }
}

TEST_F(UnitOps, IdentityCheckReadsTheTypeEvenWhenTheCheckWordIsWrong) {
  struct Case {
    uint8_t check_low, check_high, type_low, type_high;
    bool ok;
  };
  // Besides the good pair, the cases spoil the low check byte, the low type byte and the high type
  // byte (1, 1 is type 257), and end with all ones.
  for (const Case c :
       {Case{0xE6, 0x64, 1, 0, true}, Case{0xE7, 0x64, 1, 0, false}, Case{0xE6, 0x64, 2, 0, false},
        Case{0xE6, 0x64, 1, 1, false}, Case{0xFF, 0xFF, 0xFF, 0xFF, false}}) {
    Poke({{126, c.check_low}, {127, c.check_high}, {124, c.type_low}, {125, c.type_high}});
    // Starts as the opposite of the expected answer, so a result that is never assigned fails.
    bool result = !c.ok;
    EXPECT_EQ(Run([&] { result = unit_link::UnitIdentityOk(Link()); }),
              (std::vector<Transaction>{Rd(126, 2), Rd(124, 2)}));
    EXPECT_EQ(result, c.ok) << int{c.check_low} << " " << int{c.type_low};
  }
}

// A name counts only with marker 170 and a length from 0 to 20. Length 21 is refused rather than
// cut to 20, and each refusal leaves the name empty.
TEST_F(UnitOps, PilotNameIsJudgedByMarkerAndLength) {
  struct Case {
    uint8_t marker, length;
    bool ok;
    std::string text;
  };
  for (const Case& c :
       {Case{170, 5, true, "ALICE"}, Case{170, 0, true, ""},
        Case{170, 20, true, "ALICEALICEALICEALICE"}, Case{170, 21, false, ""},
        Case{170, 255, false, ""}, Case{255, 5, false, ""}, Case{0, 5, false, ""}}) {
    std::vector<std::pair<int, uint8_t>> bytes = {{55, c.marker}, {56, c.length}};
    // Fills all twenty places whatever the length says, so the text returned shows that the length
    // byte decides where it ends.
    for (int i = 0; i < 20; ++i) bytes.push_back({57 + i, static_cast<uint8_t>("ALICE"[i % 5])});
    Poke(bytes);
    // Gives the refused cases something to clear; otherwise an empty name could just be left over.
    unit_link::UnitPilotName.Assign("XXXXXXXX");
    bool ok = !c.ok;
    ok = unit_link::ReadPilotName(Link());
    EXPECT_EQ(ok, c.ok) << int{c.marker} << "/" << int{c.length};
    EXPECT_EQ(unit_link::UnitPilotName.Text(), c.text);
    EXPECT_LE(unit_link::UnitPilotName.Length, records::kPilotNameMax);
  }
}

TEST_F(UnitOps, WritingANameStoresAllTwentyOneBytesAndTheMarker) {
  unit_link::UnitPilotName.Assign("MAVERICK");
  unit_link::WritePilotName(Link());
  sim::Image image = Image();
  EXPECT_EQ(image[55], 170);
  EXPECT_EQ(image[56], 8);
  EXPECT_EQ(std::string(image.begin() + 57, image.begin() + 65), "MAVERICK");
  EXPECT_EQ(image[65], 0);  // past the length: written too
  bool ok = false;
  unit_link::UnitPilotName.Assign("");
  ok = unit_link::ReadPilotName(Link());
  EXPECT_TRUE(ok);
  EXPECT_EQ(unit_link::UnitPilotName.Text(), "MAVERICK");

  unit_link::UnitPilotName.Assign("");
  unit_link::WritePilotName(Link());
  image = Image();
  // An empty name gets marker 255 instead of 170, so it reads back as no name at all, although a
  // stored 170 with length 0 is accepted.
  EXPECT_EQ(image[55], 255);
  EXPECT_EQ(image[56], 0);
  ok = unit_link::ReadPilotName(Link());
  EXPECT_FALSE(ok);
}

// A stored count with its top bit set would be negative as int16_t; it reads as 32767 instead. So
// 0x8000 (32768) becomes 32767, while 32001 comes through unchanged.
TEST_F(UnitOps, ShotCountsAboveTheSignedRangeReadAsContinuousFire) {
  struct Case {
    uint16_t stored;
    int16_t read;
  };
  for (const Case c : {Case{0, 0}, Case{32000, 32000}, Case{32001, 32001}, Case{32767, 32767},
                       Case{0x8000, 32767}, Case{0xFFFF, 32767}}) {
    Poke({{32, static_cast<uint8_t>(c.stored & 0xFF)}, {33, static_cast<uint8_t>(c.stored >> 8)}});
    int16_t count = -5;
    count = unit_link::ReadShotCount(Link());
    EXPECT_EQ(count, c.read) << c.stored;
  }
}

TEST_F(UnitOps, RulesBlockIsStoredInTheUnitsEncoding) {
  records::CurrentRules = records::RulesRecord{};
  records::CurrentRules.BurstLength = 250;
  records::CurrentRules.AmmunitionSupply = 10000;
  records::CurrentRules.FirstServoPosition = -50;
  records::CurrentRules.SecondServoPosition = 50;
  records::CurrentRules.ServoWags = 10;
  records::CurrentRules.FirstHoldTime = 1;
  records::CurrentRules.SecondHoldTime = 2;
  records::CurrentRules.NormalControlTime = 3;
  unit_link::WriteRulesBlock(Link());
  sim::Image image = Image();
  // Ammunition is stored negated, low byte first: -10000 is 0xD8F0, giving 0xF0, 0xD8. Servo
  // positions are stored plus 150, so -50 becomes 100 and 50 becomes 200. The other fields are
  // stored as they are.
  EXPECT_EQ(std::vector<int>(image.begin() + 39, image.begin() + 48),
            (std::vector<int>{250, 0xF0, 0xD8, 100, 200, 10, 1, 2, 3}));
  records::CurrentRules.AmmunitionSupply = 100;
  records::CurrentRules.FirstServoPosition = 0;
  unit_link::WriteRulesBlock(Link());
  image = Image();
  // -100 is 0xFF9C, and servo position 0 is stored as 150.
  EXPECT_EQ(image[40], 0x9C);
  EXPECT_EQ(image[41], 0xFF);
  EXPECT_EQ(image[42], 150);
}

TEST_F(UnitOps, ClearingLeavesWhatLiesPastTheLastAddress) {
  std::vector<std::pair<int, uint8_t>> bytes;
  // Each address holds its number plus one, so none starts at zero and a byte that moved would
  // show.
  for (int a = 0; a <= 38; ++a) bytes.push_back({a, static_cast<uint8_t>(a + 1)});
  Poke(bytes);
  unit_link::ClearDataArea(Link(), 35);
  sim::Image image = Image();
  for (int a = 0; a <= 35; ++a) EXPECT_EQ(image[static_cast<size_t>(a)], 0) << a;
  EXPECT_EQ(image[36], 37);  // session code
  EXPECT_EQ(image[37], 38);
  EXPECT_EQ(image[38], 39);  // ident
  unit_link::ClearDataArea(Link(), 37);
  image = Image();
  EXPECT_EQ(image[36], 0);
  EXPECT_EQ(image[37], 0);
  EXPECT_EQ(image[38], 39);
}

TEST_F(UnitOps, WordsAndBytesReadBackAsTheUnitHoldsThem) {
  unit_link::WriteSessionCode(Link(), -32767);
  int16_t code = 0;
  code = unit_link::ReadSessionCode(Link());
  EXPECT_EQ(code, -32767);
  unit_link::WriteIdent(Link(), 30);
  uint8_t ident = 0;
  ident = unit_link::ReadIdent(Link());
  EXPECT_EQ(ident, 30);
  int16_t number = 0;
  number = unit_link::ReadUnitNumber(Link());
  EXPECT_EQ(number, 1234);
  std::array<uint8_t, 32> hits{};
  Poke({{0, 9}, {31, 4}});
  hits = unit_link::ReadHitTable(Link());
  EXPECT_EQ(hits[0], 9);
  EXPECT_EQ(hits[31], 4);
  std::array<uint8_t, 48> block{};
  block = unit_link::ReadSetupBlock(Link());
  // The ident written above turns up in the setup block too, since the block covers addresses 0 to
  // 47.
  EXPECT_EQ(block[38], 30);
  EXPECT_EQ(block[39], Image()[39]);
  unit_link::ClearDataArea(Link(), 37);
  unit_link::WriteCheckWordAndType(Link());
  EXPECT_TRUE(unit_link::UnitIdentityOk(Link()));
}

// Writing a session code does not change the response word; the unit works it out when plugged in.
// A caller that checks the response straight after writing the code sees the old one.
TEST_F(UnitOps, ResponseWordComesFromTheSessionCodeAtPowerUp) {
  unit_link::WriteSessionCode(Link(), 4321);
  uint16_t response = 0;
  response = unit_link::ReadResponseWord(Link());
  EXPECT_FALSE(records::ResponseMatches(4321, response));  // the unit has not been powered up since
  units_.Plug("U");
  response = unit_link::ReadResponseWord(Link());
  EXPECT_TRUE(records::ResponseMatches(4321, response));
  EXPECT_FALSE(records::ResponseMatches(4322, response));
}

TEST(ResponseFunction, TellsEverySessionCodeApart) {
  std::set<uint16_t> seen;
  // The counter is an int because an int16_t could never exceed 32767 and the loop would not end.
  for (int code = -32768; code <= 32767; ++code) {
    const uint16_t r = records::ResponseFunction(static_cast<int16_t>(code));
    EXPECT_TRUE(records::ResponseMatches(static_cast<int16_t>(code), r));
    seen.insert(r);
  }
  // As many different responses as codes: no two codes share one.
  EXPECT_EQ(seen.size(), 65536u);
  EXPECT_NE(records::ResponseFunction(0), 0);
  // If the function only XORed the code with a constant, the responses to 0 and 1 would differ in
  // just the lowest bit.
  EXPECT_NE(records::ResponseFunction(1),
            records::ResponseFunction(0) ^ 1);  // more than a plain mask
}

TEST(PilotNameRecord, KeepsTwentyCharactersAtMost) {
  records::PilotName name;
  name.Assign("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(name.Length, 20);
  EXPECT_EQ(name.Text(), "ABCDEFGHIJKLMNOPQRST");
  // Length can be set past the limit directly, without Assign, so Text() has to bound it again.
  name.Length = 200;  // as a damaged file might give
  EXPECT_EQ(name.Text().size(), 20u);
}

}  // namespace
