// The connection check and its report on the headless back end, against simulated units.
#include <gtest/gtest.h>

#include "link/screen_harness.h"
#include "link/unit.h"
#include "maintenance/connection_report.h"

using link_test::Rd;
using link_test::Transaction;

namespace {

// Runs maintenance::CheckConnection against a simulated unit while a script supplies the keys,
// then looks at the answer, the bus transactions, the failure signals and the screen. The check
// reads the check word first and reports a communications failure if it is wrong; only with a good
// check word does it read the type and report a mismatch. After a report, Esc returns false and
// another key starts the reads again.
class Connection : public link_test::ScreenHarness {
 protected:
  // Stores both words before plugging the unit in. The cast keeps the bit pattern of a negative
  // type: -5 is stored as 0xFFFB.
  void UnitWith(uint16_t check, int16_t type) {
    units_.NewUnit("U");
    sim::Image image = units_.Image("U");
    sim::SetImageWord(image, 126, check);
    sim::SetImageWord(image, 124, static_cast<uint16_t>(type));
    units_.SetImage("U", image);
    units_.Plug("U");
  }
  // Runs the check with the script; the test fails if it waits for more keys than given.
  bool Check(const std::string& script) {
    Start(script);
    bool ok = false;
    // Running out of keys is recorded as a failure here, since ok is still false and would satisfy
    // a test that expects an abort.
    try {
      ok = maintenance::CheckConnection(Link());
    } catch (const backends::ScriptExhausted&) {
      ADD_FAILURE() << "the check still waited for a key";
    }
    // Keys left over mean the check returned sooner than the script expected.
    EXPECT_TRUE(backend_->ScriptFinished());
    return ok;
  }
  // The inventory position of a text placed by its bottom edge: left-anchored at x, or
  // centred on x.
  static void ExpectAt(const std::string& text, int x, int y, bool centred) {
    // Characters are 8 pixels wide, so centring moves the text left by 4 per character, and its
    // top lies 7 above the given bottom edge. "COMMUNICATIONS FAILURE." has 23 characters: centred
    // on 319 with bottom 155, it is found at x 227, y 148.
    const surface::DrawnText* t = FindText(text);
    ASSERT_NE(t, nullptr) << "\"" << text << "\" not on the screen";
    EXPECT_EQ(t->x, centred ? x - 4 * static_cast<int>(text.size()) : x) << text;
    EXPECT_EQ(t->y, y - 7) << text;
    EXPECT_EQ(t->colour, 15) << text;
  }
};

TEST_F(Connection, AGoodUnitPassesSilentlyWithoutDrawing) {
  UnitWith(25830, 1);
  Start("");
  // Taken after Start, so the comparison covers only what the check draws.
  const std::vector<uint8_t> before = Pixels();
  bool ok = false;
  ok = maintenance::CheckConnection(Link());
  EXPECT_TRUE(ok);
  EXPECT_TRUE(backend_->Sounds().empty());
  EXPECT_EQ(Pixels(), before);
  EXPECT_TRUE(surface::TextInventory().empty());
  EXPECT_EQ(Sent(), (std::vector<Transaction>{Rd(126, 2), Rd(124, 2)}));
}

TEST_F(Connection, AWrongCheckWordIsACommunicationsFailure) {
  // One more than the right value, so only the lowest bit is wrong.
  UnitWith(25831, 1);
  EXPECT_FALSE(Check("shot connection_comms.png\nkey ESC\n"));
  EXPECT_EQ(FailureSignals(), 1);
  EXPECT_EQ(Sent(), (std::vector<Transaction>{Rd(126, 2)}));  // the type is not read
  EXPECT_NE(FindText("ERROR REPORT"), nullptr);
  ExpectAt("COMMUNICATIONS FAILURE.", 319, 155, true);
  ExpectAt("PLEASE CHECK:-", 75, 175, false);
  ExpectAt("The Kestrix unit is powered up", 190, 190, false);
  ExpectAt("Connection of unit to PC is OK", 190, 205, false);
  ExpectAt("The correct LPT port is selected (see main menu)", 190, 220, false);
  ExpectAt("If problem persists use RESTORE DEFAULT SETTINGS (see main menu)", 60, 255, false);
  ExpectAt("Press ENTER to retry or ESCAPE to abort ", 320, 295, true);
  EXPECT_EQ(Pixel(25, 200), 4);   // red panel
  EXPECT_EQ(Pixel(625, 305), 8);  // its shadow
  EXPECT_EQ(Pixel(23, 200), 15);  // white outline
  EXPECT_EQ(Pixel(617, 200), 15);
}

TEST_F(Connection, NoUnitAtAllIsACommunicationsFailure) {
  EXPECT_FALSE(Check("key ESC\n"));
  EXPECT_NE(FindText("COMMUNICATIONS FAILURE."), nullptr);
}

TEST_F(Connection, AWrongTypeIsShownWithItsNumber) {
  struct Case {
    int16_t type;
    std::string line;
  };
  for (const Case& c :
       {Case{0, "( YOUR UNIT IS TYPE    0 )"}, Case{-5, "( YOUR UNIT IS TYPE   -5 )"},
        Case{2, "( YOUR UNIT IS TYPE    2 )"}, Case{-1234, "( YOUR UNIT IS TYPE -1234 )"},
        Case{32767, "( YOUR UNIT IS TYPE 32767 )"}}) {
    // Each case needs a fresh harness, as it makes unit "U" again and expects exactly one failure
    // signal. Tearing down first keeps the calls paired with the framework's own SetUp and
    // TearDown.
    TearDown();
    SetUp();
    UnitWith(25830, c.type);
    EXPECT_FALSE(Check("key ESC\n"));
    ExpectAt("THIS SETUP PROGRAM DOES NOT MATCH KESTRIX TYPE NUMBER", 320, 160, true);
    ExpectAt(c.line, 320, 180, true);
    ExpectAt("Press ENTER to retry or ESCAPE to abort ", 320, 210, true);
    EXPECT_EQ(FindText("COMMUNICATIONS FAILURE."), nullptr);
    EXPECT_EQ(FailureSignals(), 1);
  }
}

TEST_F(Connection, WrongTypeReportLooksRight) {
  UnitWith(25830, 0);
  EXPECT_FALSE(Check("shot connection_type.png\nkey ESC\n"));
}

TEST_F(Connection, PluggingTheUnitInAndPressingEnterPasses) {
  // Made but not plugged in, so the first pass fails; the script plugs it in before Enter starts
  // the second.
  units_.NewUnit("U");
  EXPECT_TRUE(Check("plug U\nkey ENTER\n"));
  EXPECT_EQ(FailureSignals(), 1);  // no second report
}

TEST_F(Connection, AnyKeyButEscRetries) {
  // A letter, Enter and a cursor key each retry once (the unit is still missing); Esc aborts.
  EXPECT_FALSE(Check("key a\nkey ENTER\nkey UP\nkey ESC\n"));
  // The first pass and three retries each fail and signal once; Esc adds no further pass.
  EXPECT_EQ(FailureSignals(), 4);
  size_t reads_of_check = 0;
  for (const Transaction& t : Sent()) {
    EXPECT_TRUE(t.read);
    reads_of_check += t.address == 126;
  }
  EXPECT_EQ(reads_of_check, 4u);
}

TEST_F(Connection, AbortingWritesNothingToTheUnit) {
  UnitWith(0, 1);
  // Copied after UnitWith has plugged the unit in, because powering up sets the response word in
  // the image.
  const sim::Image before = units_.Image("U");
  EXPECT_FALSE(Check("key x\nkey ESC\n"));
  for (const Transaction& t : Sent()) EXPECT_TRUE(t.read) << t;
  EXPECT_EQ(units_.Image("U"), before);
}

TEST_F(Connection, AFaultyUnitIsReportedTheWayItFails) {
  units_.NewUnit("U");
  sim::Fault fault;
  ASSERT_TRUE(sim::ParseFault("wrong-type=3", &fault, nullptr));
  // The fault is saved before the unit is plugged in. The stored image is left alone, so the type
  // 3 in the report comes from the fault.
  ASSERT_TRUE(units_.Folder().SaveFault("U", fault, nullptr));
  units_.Plug("U");
  EXPECT_FALSE(Check("key ESC\n"));
  EXPECT_NE(FindText("( YOUR UNIT IS TYPE    3 )"), nullptr);
}

}  // namespace
