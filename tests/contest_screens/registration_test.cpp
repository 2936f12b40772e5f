// "New pilot list" and "Add to pilot list" through the real program on simulated units: the
// warning, an empty list, a unit without a name, the same unit twice, an abandoned connection
// check, the session code of a list that is extended, and a list that is already full.
#include <gtest/gtest.h>

#include "contest_screens/contest_flow_support.h"

namespace {

using flow::Contest;
using flow::ContestFolder;
using flow::Image;
using flow::Script;
using kstx_test::InventoryLines;
using kstx_test::ReadFile;
using kstx_test::WriteFile;

TEST(Registration, EscAtTheWarningLeavesTheContestFileAlone) {
  ContestFolder f;
  const std::string contest = ReadFile(f.Path("Active.zol"));
  Script s;
  s.Choose(1).Key("ESC").Text("warning.txt").Shot("registration_warning.png").Key("x").Key("ESC");
  s.Text("menu.txt");
  const auto r = f.Kstx(s.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string warning = ReadFile(f.Shot("warning.txt"));
  for (const char* text :
       {"\"CREATE NEW PILOT LIST\"", "\"WARNING\"", "\"THIS WILL ERASE THE EXISTING PILOT LIST\"",
        "\"Press ENTER to proceed or Esc. to retain current pilot list\""}) {
    EXPECT_EQ(InventoryLines(warning, text).size(), 1u) << text << "\n" << warning;
  }
  EXPECT_EQ(InventoryLines(ReadFile(f.Shot("menu.txt")), "\"KESTRIX MAIN MENU\"").size(), 1u);
  EXPECT_EQ(ReadFile(f.Path("Active.zol")), contest);
  flow::KeepShot(f, "registration_warning.png", "registration_warning.png");
}

TEST(Registration, EscBeforeAnyUnitClosesAnEmptyListUnderAFreshCode) {
  ContestFolder f;
  // A contest file that still holds an earlier list of three.
  Contest old = flow::LoadContest(f);
  flow::SetWord(old.bytes, 3074, 3);
  flow::SetWord(old.bytes, 0, 1234);
  WriteFile(f.Path("Active.zol"), old.bytes);

  Script s;
  s.NewList().Text("empty_list.txt").Key("ESC").Text("closed.txt").Key("ENTER").Key("ESC");
  s.Text("menu.txt");
  const auto r = f.Kstx(s.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const Contest c = flow::LoadContest(f);
  EXPECT_EQ(c.PilotCount(), 0);
  EXPECT_NE(c.SessionCode(), 1234);
  EXPECT_GE(c.SessionCode(), -32767);
  EXPECT_LE(c.SessionCode(), 32765);
  for (int p = 0; p < 32; ++p) EXPECT_EQ(c.Placed(p), 1) << p;
  const std::string list = ReadFile(f.Shot("empty_list.txt"));
  EXPECT_EQ(InventoryLines(list, "\"CREATING A NEW PILOT LIST\"").size(), 1u);
  EXPECT_EQ(InventoryLines(list, "\"connect their Kestrix unit to PC and press ENTER\"").size(),
            1u);
  EXPECT_TRUE(InventoryLines(list, "\"  1\"").empty()) << "no pilot listed";
  const std::string closed = ReadFile(f.Shot("closed.txt"));
  for (const char* text : {"\"PILOT LIST CLOSED AND SAVED\"",
                           "\"REMIND ALL PILOTS TO CYCLE RECEIVER POWER BEFORE FLYING\"",
                           "\"Press Esc. to continue\""}) {
    EXPECT_EQ(InventoryLines(closed, text).size(), 1u) << text << "\n" << closed;
  }
  EXPECT_EQ(InventoryLines(ReadFile(f.Shot("menu.txt")), "\"KESTRIX MAIN MENU\"").size(), 1u);
}

TEST(Registration, AUnitIsRegisteredOnlyWithANameAndTheSameUnitTwiceKeepsBothEntries) {
  ContestFolder f;
  flow::MakeUnits(f, 1, /*named=*/false);

  Script s;
  s.NewList();
  // The connection check abandoned: nothing registered, the list screen again.
  s.Add("unplug").Key("ENTER").Text("report.txt").Key("ESC").Text("after_abort.txt");
  // A unit without a name: the name screen until a name is stored (Enter on an empty one first).
  s.Plug("u1").Key("ENTER").Text("name1.txt").Shot("registration_name.png").Key("ENTER");
  s.Text("name2.txt").Add("type Zed").Key("ENTER").Text("one.txt");
  // The same unit again: it now has its name and becomes pilot 2 as well.
  s.Key("ENTER").Text("two.txt").Shot("registration_two.png").CloseList();
  const auto r = f.Kstx(s.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  EXPECT_EQ(InventoryLines(ReadFile(f.Shot("report.txt")), "\"ERROR REPORT\"").size(), 1u);
  const std::string aborted = ReadFile(f.Shot("after_abort.txt"));
  EXPECT_EQ(InventoryLines(aborted, "\"CREATING A NEW PILOT LIST\"").size(), 1u) << aborted;
  EXPECT_TRUE(InventoryLines(aborted, "\"  1\"").empty());
  for (const char* shot : {"name1.txt", "name2.txt"}) {
    const std::string name = ReadFile(f.Shot(shot));
    EXPECT_EQ(InventoryLines(name, "\"No name currently set\"").size(), 1u) << shot << "\n" << name;
  }
  const std::string one = ReadFile(f.Shot("one.txt"));
  EXPECT_EQ(InventoryLines(one, "125 126 0 \"Zed\"").size(), 1u) << one;
  const std::string two = ReadFile(f.Shot("two.txt"));
  EXPECT_EQ(InventoryLines(two, "\"Zed\"").size(), 2u) << two;
  EXPECT_EQ(InventoryLines(two, "300 136 0 \"  1001\"").size(), 1u) << two;

  const Contest c = flow::LoadContest(f);
  EXPECT_EQ(c.PilotCount(), 2);
  EXPECT_EQ(c.Name(1), "Zed");
  EXPECT_EQ(c.Name(2), "Zed");
  EXPECT_EQ(c.UnitNumber(1), 1001);
  EXPECT_EQ(c.UnitNumber(2), 1001);
  const Image u = flow::LoadUnit(f, "u1");
  EXPECT_EQ(flow::UnitName(u), "Zed");
  EXPECT_EQ(flow::Byte(u, 38), 2) << "the later pilot number";
  EXPECT_EQ(flow::Word(u, 36), c.SessionCode());
  flow::KeepShot(f, "registration_name.png", "registration_name.png");
  flow::KeepShot(f, "registration_two.png", "registration_two.png");
}

TEST(Registration, AddingToTheListGivesTheCodeOfTheLastCollection) {
  ContestFolder f;
  flow::MakeUnits(f, 3);
  Script s;
  s.NewList().Register({"u1", "u2"}).CloseList();
  s.Add("fly 5").Choose(3).Collect({"u1", "u2"}).FinishCollection();
  s.Choose(2).Text("add.txt").Register({"u3"}).Text("added.txt").Shot("registration_add.png");
  s.CloseList();
  const auto r = f.Kstx(s.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const Contest c = flow::LoadContest(f);
  EXPECT_EQ(c.PilotCount(), 3);
  EXPECT_EQ(c.Name(1), "Pilot 1");
  EXPECT_EQ(c.Name(3), "Pilot 3");
  EXPECT_EQ(c.Placed(3), 0);
  EXPECT_EQ(c.Placed(1), 1) << "left as the order of merit left it";
  // Every unit holds the code the collection stored: u1 and u2 from their reset, u3 from now.
  for (int p = 1; p <= 3; ++p) {
    EXPECT_EQ(flow::Word(flow::LoadUnit(f, "u" + std::to_string(p)), 36), c.SessionCode()) << p;
  }
  EXPECT_EQ(flow::Byte(flow::LoadUnit(f, "u3"), 38), 3);
  const std::string add = ReadFile(f.Shot("add.txt"));
  EXPECT_EQ(InventoryLines(add, "\"ADD NEW PILOT TO LIST\"").size(), 1u) << add;
  EXPECT_EQ(InventoryLines(add, "\"Pilot 2\"").size(), 1u);
  EXPECT_EQ(InventoryLines(ReadFile(f.Shot("added.txt")), "125 146 0 \"Pilot 3\"").size(), 1u);
  flow::KeepShot(f, "registration_add.png", "registration_add.png");
}

TEST(Registration, AddingToAFullListTakesNobodyAndTouchesNoUnit) {
  ContestFolder f;
  flow::MakeUnits(f, 1);
  ASSERT_EQ(f.Sim("plug u1").exit_code, 0);
  const Image unit = flow::LoadUnit(f, "u1");
  Contest full = flow::LoadContest(f);
  flow::SetWord(full.bytes, 3074, 30);
  for (int p = 1; p <= 30; ++p) {
    const std::string name = "P" + std::to_string(p);
    full.bytes[2 + 21 * static_cast<size_t>(p)] = static_cast<char>(name.size());
    full.bytes.replace(3 + 21 * static_cast<size_t>(p), name.size(), name);
  }
  WriteFile(f.Path("Active.zol"), full.bytes);

  Script s;
  s.Choose(2).Text("full.txt").Shot("registration_add_full.png").Key("ENTER").Key("ESC");
  s.Text("menu.txt");
  const auto r = f.Kstx(s.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const std::string shown = ReadFile(f.Shot("full.txt"));
  EXPECT_EQ(InventoryLines(shown, "\"ADD NEW PILOT TO LIST\"").size(), 1u) << shown;
  EXPECT_EQ(InventoryLines(shown, "\"PILOT LIST FULL\"").size(), 1u);
  EXPECT_EQ(InventoryLines(shown, "\"Press Esc. to continue\"").size(), 1u);
  EXPECT_EQ(InventoryLines(shown, "\"P30\"").size(), 1u);
  EXPECT_TRUE(InventoryLines(shown, "REMIND ALL PILOTS").empty());
  EXPECT_EQ(InventoryLines(ReadFile(f.Shot("menu.txt")), "\"KESTRIX MAIN MENU\"").size(), 1u);
  EXPECT_EQ(ReadFile(f.Path("Active.zol")), full.bytes);
  EXPECT_EQ(flow::LoadUnit(f, "u1"), unit);
  flow::KeepShot(f, "registration_add_full.png", "registration_add_full.png");
}

TEST(Registration, OnlyAListClosedByEscIsAcknowledgedOnItsLastEsc) {
  struct Case {
    const char* what;
    const char* before;   // keys after the list screen, before the first marker
    const char* between;  // keys between the markers
    std::vector<int> tones;
    int pilots;
  };
  const Case cases[] = {
      // Esc closes the list (acknowledged), Esc on the closing band (acknowledged).
      {"closed by Esc", "", "key ESC\nkey ESC\n", {2000, 2000}, 29},
      // Enter registers the 30th pilot (acknowledged); Esc on the full-list band is not.
      {"full at 30", "plug u1\nkey ENTER\n", "key ESC\n", {}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    flow::MakeUnits(f, 1);
    Contest list = flow::LoadContest(f);
    flow::SetWord(list.bytes, 3074, 29);
    WriteFile(f.Path("Active.zol"), list.bytes);
    Script s;
    s.Choose(2).Add(c.before).Add("wait 60000").Add(c.between).Add("wait 60000");
    const auto r = f.Kstx(s.Quit(), "--sound-log=sound.txt");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(flow::TonesBetweenMarkers(ReadFile(f.Path("sound.txt"))), c.tones);
    EXPECT_EQ(flow::LoadContest(f).PilotCount(), c.pilots);
  }
}

}  // namespace

namespace {

// A unit pulled out at the name screen gets no name and no ident: the pilot is not counted,
// the user is told, and may plug the unit back and try again, or go back to the list.
TEST(Registration, AUnitLostAtTheNameScreenIsNotCountedAndCanBeTriedAgain) {
  struct Case {
    std::string what;
    std::string after_band;  // script lines on the lost-unit band
    int pilots;              // in the list saved
  };
  const Case cases[] = {
      {"plugged back and tried again", "plug u1\nkey ENTER\ntype Anna\nkey ENTER\n", 1},
      {"left with Esc", "key ESC\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    flow::MakeUnits(f, 1, false);
    const Image before = flow::LoadUnit(f, "u1");
    Script s;
    s.NewList().Plug("u1").Key("ENTER").Add("unplug\ntype Anna\nkey ENTER\n");
    s.Text("lost.txt").Shot("registration_lost.png").Add(c.after_band).Text("list.txt");
    const auto r = f.Kstx(s.CloseList().Quit());
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const std::string lost = ReadFile(f.Shot("lost.txt"));
    EXPECT_EQ(
        InventoryLines(lost, "\"NO RESPONSE FROM KESTRIX UNIT - PILOT NOT REGISTERED\"").size(), 1u)
        << lost;
    EXPECT_EQ(InventoryLines(lost, "\"Reconnect the unit and press ENTER to try again\"").size(),
              1u);
    EXPECT_EQ(InventoryLines(lost, "\"or press Esc. to return to the pilot list\"").size(), 1u);

    const Contest contest = flow::LoadContest(f);
    EXPECT_EQ(contest.PilotCount(), c.pilots);
    const Image u = flow::LoadUnit(f, "u1");
    if (c.pilots == 1) {
      EXPECT_EQ(contest.Name(1), "Anna");
      EXPECT_EQ(flow::UnitName(u), "Anna");
      EXPECT_EQ(flow::Byte(u, 38), 1);
      EXPECT_EQ(flow::Word(u, 36), contest.SessionCode());
    } else {
      EXPECT_EQ(contest.Placed(1), 1);  // as the fresh list left it
      EXPECT_EQ(flow::UnitName(u), "");
      EXPECT_EQ(flow::Byte(u, 38), flow::Byte(before, 38));
    }
    EXPECT_EQ(InventoryLines(ReadFile(f.Shot("list.txt")), "\"Anna\"").size(),
              static_cast<size_t>(c.pilots));
    flow::KeepShot(f, "registration_lost.png", "registration_lost.png");
  }
}

}  // namespace

namespace {

// Registration reads back what it wrote (the session code, the ident, the counters cleared, the
// rules, the name) and writes it again while the unit lost some of it: a unit with a poor
// contact is registered with no old figure left, and one that keeps no write is not registered
// at all, with the user told.
TEST(Registration, AUnitIsRegisteredOnlyOnceItReadsBackWhatWasWritten) {
  struct Case {
    std::string what;
    std::string fault;
    bool registered;
  };
  const Case cases[] = {
      {"a poor contact", "flaky-writes=5", true},
      {"a unit that keeps no write", "stuck-writes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    flow::MakeUnits(f, 1);
    // Old figures from an earlier contest: hits from pilots 2 and 3, shots and powerings.
    Image old = flow::LoadUnit(f, "u1");
    for (size_t a = 0; a <= 35; ++a) old.at(a) = static_cast<char>(a + 1);
    flow::SaveUnit(f, "u1", old);
    ASSERT_EQ(f.Sim("fault u1 " + c.fault).exit_code, 0);

    Script s;
    s.NewList().Plug("u1").Key("ENTER").Text("after.txt").Shot("registration_not_taken.png");
    if (!c.registered) s.Key("ESC");
    const auto r = f.Kstx(s.CloseList().Quit());
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const std::string after = ReadFile(f.Shot("after.txt"));
    const size_t refusals =
        InventoryLines(after, "\"COMMUNICATIONS PROBLEM: THE UNIT HAS NOT TAKEN ITS REGISTRATION\"")
            .size();
    const Contest contest = flow::LoadContest(f);
    const Image u = flow::LoadUnit(f, "u1");
    if (c.registered) {
      EXPECT_EQ(refusals, 0u) << after;
      ASSERT_EQ(contest.PilotCount(), 1);
      EXPECT_EQ(contest.Name(1), "Pilot 1");
      for (size_t a = 0; a <= 35; ++a) EXPECT_EQ(flow::Byte(u, a), 0) << "address " << a;
      EXPECT_EQ(flow::Word(u, 36), contest.SessionCode());
      EXPECT_EQ(flow::Byte(u, 38), 1);
      EXPECT_EQ(flow::RulesBlockOf(u), flow::RulesBlockFor(ReadFile(f.Path("Rules.dat"))));
      EXPECT_EQ(flow::UnitName(u), "Pilot 1");
    } else {
      EXPECT_EQ(refusals, 1u) << after;
      EXPECT_EQ(InventoryLines(after, "\"to try again, or press Esc. to return to the pilot list\"")
                    .size(),
                1u);
      EXPECT_EQ(contest.PilotCount(), 0);
      EXPECT_EQ(contest.Placed(1), 1);  // as the fresh list left it
      EXPECT_EQ(u.substr(0, 34), old.substr(0, 34));  // the hit table and shot count kept
      flow::KeepShot(f, "registration_not_taken.png", "registration_not_taken.png");
    }
  }
}

}  // namespace
