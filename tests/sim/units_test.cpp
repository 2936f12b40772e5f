// The units folder, the unit firmware, combat rounds and the fault modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "link/bus.h"
#include "link/link_support.h"
#include "link/unit.h"
#include "records/unit_map.h"

namespace {

using link_test::ScratchUnits;

// Pins the layout the rest of the tests rely on: words are stored low byte first, so 25830
// (0x64E6) at address 126 puts 0xE6 in byte 126 itself.
TEST(FactoryUnit, IsReadyForTheInterfaceProgram) {
  const sim::Image image = sim::FactoryImage(4711);
  EXPECT_EQ(sim::ImageWord(image, 126), 25830);
  EXPECT_EQ(image[126], 0xE6);
  EXPECT_EQ(sim::ImageWord(image, 124), 1);
  EXPECT_EQ(sim::ImageWord(image, 122), 4711);
  EXPECT_EQ(image[38], 1);
  EXPECT_EQ(image[55], 255);
  EXPECT_EQ(image[56], 0);
  // Word 36, the session code, lies in the zeroed range checked below, so the response stored at
  // 120 has to answer code 0.
  EXPECT_TRUE(records::ResponseMatches(0, sim::ImageWord(image, 120)));
  for (int a = 0; a <= 37; ++a) EXPECT_EQ(image[static_cast<size_t>(a)], 0) << a;
  // The rules are inside the rules editor's limits.
  const records::RulesRecord rules =
      records::DecodeUnitRules(&image[records::unit_addr::kRulesBlock]);
  EXPECT_GE(rules.BurstLength, 2);
  EXPECT_GE(rules.AmmunitionSupply, 10);
  EXPECT_LE(rules.AmmunitionSupply, 10000);
  for (int16_t position : {rules.FirstServoPosition, rules.SecondServoPosition}) {
    EXPECT_GE(position, -50);
    EXPECT_LE(position, 50);
  }
}

// Whether another program could take the units lock of the folder now.
bool AnotherProgramCouldLock(const std::string& dir) {
  // The question needs a second process, because UnitsLock lets the same program in again. The
  // child opens the lock file itself: flock belongs to the open file description, so a descriptor
  // inherited through fork would share the parent's lock instead of competing with it.
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open((dir + "/.lock").c_str(), O_RDONLY);
    // LOCK_NB turns a held lock into exit code 1 instead of a wait. _exit skips the exit handlers
    // copied from the test program, and the child's end drops the lock it may have won.
    _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(UnitsLock, KeepsOtherProgramsOutWhileHeldAndCountsTheProgramsOwnHolds) {
  ScratchUnits units;
  // Held by pointer so that the lock can be released in mid-test, before the last check.
  auto outer = std::make_unique<sim::UnitsLock>(units.Dir());
  EXPECT_FALSE(AnotherProgramCouldLock(units.Dir()));
  {
    // The same folder under another name: the program holds it already and does not wait.
    const sim::UnitsLock inner(units.Dir() + "/.");
    EXPECT_FALSE(AnotherProgramCouldLock(units.Dir()));
  }
  // The inner hold has ended, but the outer one remains; releasing at the first destructor would
  // let the other program in here.
  EXPECT_FALSE(AnotherProgramCouldLock(units.Dir()));
  outer.reset();
  EXPECT_TRUE(AnotherProgramCouldLock(units.Dir()));
}

TEST(PlugUnit, PowersTheUnitUp) {
  ScratchUnits units;
  units.NewUnit("P");
  sim::Image image = units.Image("P");
  // The image holds unsigned words, so -1234 is stored as 64302; ResponseMatches takes the same
  // code signed.
  sim::SetImageWord(image, 36, static_cast<uint16_t>(-1234));
  units.SetImage("P", image);
  units.Plug("P");
  image = units.Image("P");
  EXPECT_TRUE(records::ResponseMatches(-1234, sim::ImageWord(image, 120)));
  EXPECT_EQ(sim::ImageWord(image, 34), 1);  // powerings
  EXPECT_EQ(units.Folder().PluggedName(), "P");
}

TEST(PlugUnit, RefusesUnknownAndUnusableUnits) {
  ScratchUnits units;
  std::string error;
  EXPECT_FALSE(sim::PlugUnit(units.Dir(), "NOPE", &error));
  EXPECT_NE(error.find("NOPE"), std::string::npos);
  units.WriteRaw("LONG.unit", std::string(300, 'x'));
  EXPECT_FALSE(sim::PlugUnit(units.Dir(), "LONG", &error));
  EXPECT_NE(error.find("LONG"), std::string::npos);
  EXPECT_NE(error.find("300 bytes"), std::string::npos);
  // The refused file keeps its length: it is neither cut down nor padded to make it usable.
  EXPECT_EQ(std::filesystem::file_size(units.Dir() + "/LONG.unit"), 300u);
  EXPECT_EQ(units.Folder().PluggedName(), "");
  EXPECT_FALSE(sim::PlugUnit(units.Dir() + "/missing", "X", &error));
  EXPECT_NE(error.find("does not exist"), std::string::npos);
}

// Two folders with identical units, so that a round flown in one can be compared with a round, or
// with no round, in the other.
class Fleet : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 4; ++i) {
      const std::string name = std::string("U") + static_cast<char>('1' + i);
      for (ScratchUnits* u : {&a_, &b_}) {
        u->NewUnit(name, static_cast<int16_t>(100 + i));
        sim::Image image = u->Image(name);
        image[38] = static_cast<uint8_t>(i == 3 ? 0 : i + 1);  // U4 is not registered
        // Each unit gets its own session code, 500 to 503, so a response worked out from another
        // unit's code can be told apart.
        sim::SetImageWord(image, 36, static_cast<uint16_t>(500 + i));
        u->SetImage(name, image);
      }
    }
  }
  ScratchUnits a_, b_;
};

TEST_F(Fleet, TheSameSeedFliesTheSameRound) {
  std::vector<std::string> report_a, report_b;
  ASSERT_TRUE(sim::FlyRound(a_.Dir(), 42, &report_a, nullptr));
  ASSERT_TRUE(sim::FlyRound(b_.Dir(), 42, &report_b, nullptr));
  EXPECT_EQ(report_a, report_b);
  // One report entry for each registered unit; U4 adds none.
  EXPECT_EQ(report_a.size(), 3u);
  for (const char* name : {"U1", "U2", "U3", "U4"}) EXPECT_EQ(a_.Image(name), b_.Image(name));
  ASSERT_TRUE(sim::FlyRound(b_.Dir(), 43, nullptr, nullptr));
  bool differs = false;
  for (const char* name : {"U1", "U2", "U3"}) differs |= a_.Image(name) != b_.Image(name);
  EXPECT_TRUE(differs);
}

// Bytes 0 to 31 of a unit count the hits it took, indexed by the shooter's ident. With idents 1 to
// 3 flying, U2 can have counts only in bytes 1 and 3.
TEST_F(Fleet, ARoundCountsShotsAndHitsByTheShootersIdent) {
  for (uint64_t seed = 1; seed <= 20; ++seed)
    ASSERT_TRUE(sim::FlyRound(a_.Dir(), seed, nullptr, nullptr));
  int hits_total = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string name = std::string("U") + static_cast<char>('1' + i);
    const sim::Image image = a_.Image(name);
    const int ident = i + 1;
    EXPECT_EQ(image[static_cast<size_t>(ident)], 0) << name << " hit by itself";
    for (int k = 0; k < 32; ++k) {
      if (k < 1 || k > 3) {
        EXPECT_EQ(image[static_cast<size_t>(k)], 0) << name << " ident " << k;
      }
      hits_total += image[static_cast<size_t>(k)];
    }
    const auto shots = static_cast<int16_t>(sim::ImageWord(image, 32));
    EXPECT_GT(shots, 0);
    EXPECT_TRUE(
        records::ResponseMatches(static_cast<int16_t>(500 + i), sim::ImageWord(image, 120)));
    EXPECT_EQ(sim::ImageWord(image, 34), 20);  // powered up once a round
  }
  // Summed over the whole fleet, since a single unit may come through without a hit.
  EXPECT_GT(hits_total, 0);
  // No round is flown in b_ here, so its U4 still is as SetUp left it; equality shows that 20
  // rounds did not even power U4 up.
  EXPECT_EQ(a_.Image("U4"), b_.Image("U4"));  // ident 0 stayed on the ground
}

// Each text goes through ParseFault, the unit's fault file and FaultText, and must come back
// unchanged, number and sign included.
TEST(FaultFile, RoundTripsEveryMode) {
  ScratchUnits units;
  units.NewUnit("F");
  for (const char* text : {"stuck-writes", "flaky-writes=3", "bad-response", "wrong-type=-7",
                           "bad-check", "no-pull-up", "data-stuck-low", "clock-open"}) {
    sim::Fault fault;
    std::string error;
    ASSERT_TRUE(sim::ParseFault(text, &fault, &error)) << error;
    ASSERT_TRUE(units.Folder().SaveFault("F", fault, &error)) << error;
    EXPECT_EQ(sim::FaultText(units.Folder().LoadFault("F")), text);
  }
  // A default Fault means no fault, and saving it removes the file instead of writing an empty
  // one.
  ASSERT_TRUE(units.Folder().SaveFault("F", sim::Fault{}, nullptr));
  EXPECT_FALSE(std::filesystem::exists(units.Dir() + "/F.fault"));
  sim::Fault fault;
  std::string error;
  // In turn: a period of zero, a missing number, a number beyond 16 bits, an incomplete mode name
  // and no text.
  for (const char* bad : {"flaky-writes=0", "flaky-writes", "wrong-type=70000", "stuck", ""}) {
    EXPECT_FALSE(sim::ParseFault(bad, &fault, &error)) << bad;
  }
}

class Faulty : public link_test::SimBusFixture {
 protected:
  void SetUp() override {
    units_.NewUnit("F");
    SimBusFixture::SetUp();
  }
  // Saves the fault before plugging, so that it is already in force when the unit powers up.
  void SetFault(const std::string& text) {
    sim::Fault fault;
    ASSERT_TRUE(sim::ParseFault(text, &fault, nullptr));
    ASSERT_TRUE(units_.Folder().SaveFault("F", fault, nullptr));
    units_.Plug("F");
  }
};

TEST_F(Faulty, StuckWritesStoreNothing) {
  SetFault("stuck-writes");
  Link().WriteMemoryByte(38, 9);
  unit_link::WriteSessionCode(Link(), 77);
  // Still the ident 1 of a new unit, both over the link and in the file; the identity words were
  // not touched either.
  EXPECT_EQ(Link().ReadMemoryByte(38), 1);
  EXPECT_EQ(units_.Image("F")[38], 1);
  EXPECT_TRUE(unit_link::UnitIdentityOk(Link()));
}

TEST_F(Faulty, FlakyWritesLoseEveryNthWrite) {
  SetFault("flaky-writes=3");
  for (int a = 0; a < 9; ++a) Link().WriteMemoryByte(static_cast<int16_t>(a), 0x40);
  const sim::Image image = units_.Image("F");
  for (int a = 0; a < 9; ++a) {
    // Of nine writes the 3rd, 6th and 9th are lost, which are addresses 2, 5 and 8; they keep the
    // factory's 0. Powering up must not use up any of the count, or the pattern would shift.
    EXPECT_EQ(image[static_cast<size_t>(a)], a % 3 == 2 ? 0 : 0x40) << a;
  }
}

TEST_F(Faulty, BadResponseNeverMatches) {
  // The code has to be in the unit before SetFault plugs it in, because the response is worked out
  // from the stored code at power-up.
  unit_link::WriteSessionCode(Link(), 555);
  SetFault("bad-response");
  uint16_t response = 0;
  response = unit_link::ReadResponseWord(Link());
  EXPECT_FALSE(records::ResponseMatches(555, response));
}

TEST_F(Faulty, WrongTypeShowsWhateverIsStored) {
  SetFault("wrong-type=-5");
  EXPECT_EQ(static_cast<int16_t>(Link().ReadMemoryWord(124)), -5);
  EXPECT_EQ(Link().ReadMemoryWord(126), 25830);
  EXPECT_FALSE(unit_link::UnitIdentityOk(Link()));
  unit_link::WriteCheckWordAndType(Link());  // a factory restore cannot mend it
  EXPECT_FALSE(unit_link::UnitIdentityOk(Link()));
  // The fault changes only what is read over the link; the file holds the proper type 1
  // throughout.
  EXPECT_EQ(sim::ImageWord(units_.Image("F"), 124), 1);
}

TEST_F(Faulty, BadCheckFailsTheIdentityAndClearsWithTheFault) {
  SetFault("bad-check");
  EXPECT_NE(Link().ReadMemoryWord(126), 25830);
  EXPECT_FALSE(unit_link::UnitIdentityOk(Link()));
  ASSERT_TRUE(units_.Folder().SaveFault("F", sim::Fault{}, nullptr));
  EXPECT_TRUE(
      unit_link::UnitIdentityOk(Link()));  // seen at the next transaction, without plugging again
}

}  // namespace
