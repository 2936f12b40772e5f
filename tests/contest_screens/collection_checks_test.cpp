// What a collection checks before it takes a figure or passes a pilot, through the real program
// on five simulated units: a reset that did not take when both programs drew the same code, a
// unit of another contest, a contact that drops during the download, a rules byte lost in the
// reset, a unit swapped in during the reset, units reset by a collection whose journal was set
// aside, a pending pilot without his unit, and a journal that lost its finishing record. None
// may end with a wrong figure.
#include <string>
#include <vector>

#include "contest/collection_journal.h"
#include "contest_screens/interrupted_collection_support.h"

namespace {

using crash::ContestFolder;
using crash::Files;
using crash::JournalStep;
using crash::KillPoints;
using crash::Settled;
using flow::Script;
using kstx_test::Exists;
using kstx_test::InventoryLines;
using kstx_test::Quote;
using kstx_test::ReadFile;
using kstx_test::RunCommand;
using kstx_test::WriteFile;

using crash::kKilled;
using crash::kScriptEnded;
using crash::UnitFile;

bool Shows(const std::string& inventory, const std::string& text) {
  return InventoryLines(inventory, "\"" + text + "\"").size() == 1;
}

// The contest registered with --seed=7 (the harness's registration) and collected with the same
// seed: both programs draw the same first code. A unit that stores nothing keeps the contest's
// code, which the collection never takes as its next one: the reset is reported, never passed.
TEST(CollectionChecks, ACollectionWithTheRegistrationsSeedStillSeesAResetNotTaken) {
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  const std::string u1 = ReadFile(f.Path(UnitFile(1)));
  ASSERT_EQ(f.Sim("fault u1 stuck-writes").exit_code, 0);
  Script s;
  s.Choose(3).Plug("u1").Key("ENTER").Text("stuck.txt").Key("ESC").Key("ENTER");
  s.Collect(flow::Units(2, crash::kPilots)).FinishCollection();
  const auto r = f.Kstx(s.Quit(), "--seed=7");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string band = ReadFile(f.Shot("stuck.txt"));
  EXPECT_TRUE(Shows(band, "COMMUNICATIONS PROBLEM: THE UNIT HAS NOT TAKEN ITS RESET")) << band;
  const flow::Contest c = flow::LoadContest(f);
  EXPECT_EQ(c.Omitted(1), 1);
  EXPECT_NE(c.SessionCode(),
            flow::Contest(crash::BeforeCollection().at("Active.zol")).SessionCode())
      << "the next code is the contest's";
  // The unit still holds its figures, for the next collection.
  EXPECT_EQ(ReadFile(f.Path(UnitFile(1))).substr(0, 34), u1.substr(0, 34));
}

// The same seed, and a journal that lost its last records after pilot 3's reset: his unit,
// which carries the next code, is refused as reset already, never read again as a pilot with
// no hits.
TEST(CollectionChecks, WithTheRegistrationsSeedAJournalCutAfterAResetNeverReadsTheUnitAgain) {
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  // Killed once pilot 3's reset had been journalled.
  const KillPoints points = [] {
    ContestFolder g;
    crash::Restore(g, crash::BeforeCollection());
    return crash::PointsOf(g, crash::CollectionScript(), "--seed=7");
  }();
  const auto killed =
      f.Kstx(crash::CollectionScript(), "--seed=7",
             "KSTX_TEST_KILL_AFTER=" + std::to_string(JournalStep(points, 6, 2) + 1));
  ASSERT_EQ(killed.exit_code, kKilled) << killed.err;
  // The journal without pilot 3's two records.
  const std::string journal = ReadFile(f.Path(crash::kJournal));
  const std::vector<size_t> ends = crash::RecordEnds(journal);
  ASSERT_EQ(ends.size(), 7u);
  WriteFile(f.Path(crash::kJournal), journal.substr(0, ends[4]));

  Script s;
  s.Choose(3).Key("ENTER").Plug("u3").Key("ENTER").Text("refused.txt").Key("ESC").Key("ENTER");
  s.Collect(flow::Units(4, crash::kPilots)).FinishCollection();
  const auto r = f.Kstx(s.Quit(), "--seed=7");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string band = ReadFile(f.Shot("refused.txt"));
  EXPECT_TRUE(Shows(band, "THIS UNIT HAS BEEN RESET BY THIS COLLECTION ALREADY")) << band;
  const flow::Contest c = flow::LoadContest(f);
  EXPECT_EQ(c.Omitted(3), 1) << "pilot 3 counted as a pilot with no hits";
}

// A collection whose second pilot's reset failed, stopped: taken up, its band names only the
// pilot whose reset is finished, and goes on with the second.
TEST(CollectionChecks, TheResumeBandListsOnlyPilotsWhoseResetIsFinished) {
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  ASSERT_EQ(f.Sim("fault u2 stuck-writes").exit_code, 0);
  Script first;
  first.Choose(3).Collect(flow::Units(1, 2)).Text("stuck.txt");
  const auto a = f.Kstx(first.Str(), crash::kSeed);
  ASSERT_EQ(a.exit_code, kScriptEnded) << a.err;
  ASSERT_TRUE(Shows(ReadFile(f.Shot("stuck.txt")),
                    "COMMUNICATIONS PROBLEM: THE UNIT HAS NOT TAKEN ITS RESET"));
  const auto b = f.Kstx(crash::LookScript(), crash::kSeed);
  ASSERT_EQ(b.exit_code, kScriptEnded) << b.err;
  const std::string band = ReadFile(f.Shot("band.txt"));
  EXPECT_TRUE(Shows(band, "THE LAST COLLECTION WAS INTERRUPTED. ALREADY COLLECTED:")) << band;
  // "Pilot 1" in the table and alone on the band, which once listed "Pilot 1, Pilot 2".
  EXPECT_EQ(InventoryLines(band, "\"Pilot 1\"").size(), 2u) << band;
  EXPECT_EQ(InventoryLines(band, "\"Pilot 1, Pilot 2\"").size(), 0u) << band;
  EXPECT_TRUE(Shows(band, "Press Enter to go on with contestant no: 2")) << band;
  // Mended, the unit takes its reset, and the collection ends as an uninterrupted one.
  ASSERT_EQ(f.Sim("fault u2 none").exit_code, 0);
  crash::FinishCollection(f, "the reset mended");
  crash::ExpectSettledAsReference(f, "the reset mended");
}

// A unit with the contestant's ident, code and response but another unit number (another
// contest's unit, in a units folder two contest folders share) is the wrong unit.
TEST(CollectionChecks, AnotherContestsUnitWithTheSameIdentIsRefused) {
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  std::string other = ReadFile(f.Path(UnitFile(1)));
  flow::SetWord(other, records::unit_addr::kUnitNumber, 4321);
  WriteFile(f.Path("units/x1.unit"), other);
  Script s;
  s.Choose(3).Plug("x1").Key("ENTER").Text("wrong.txt").Key("R");
  s.Collect(flow::Units(1, crash::kPilots)).FinishCollection();
  const auto r = f.Kstx(s.Quit(), crash::kSeed);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Shows(ReadFile(f.Shot("wrong.txt")),
                    "Wrong kestrix unit.. connect right one and press \\\"R\\\""));
  EXPECT_EQ(Settled(ReadFile(f.Path("units/x1.unit"))), Settled(other)) << "x1 was touched";
  crash::ExpectSettledAsReference(f, "another contest's unit");
}

// Pilot 2's unit loses contact for a few reads of its download (kstx-sim's drop-reads counts
// the reads since it was plugged: six to look at it, then 33 for each read of its figures,
// then six more): the two reads differ or the unit no longer answers, nothing is taken, and
// read again the unit gives the figures of an uninterrupted collection.
TEST(CollectionChecks, AContactThatDropsDuringTheDownloadIsReadAgain) {
  const struct {
    const char* what;
    const char* window;
  } cases[] = {
      {"in the first read of the hit table", "drop-reads=20:25"},
      {"the shot count of the second read", "drop-reads=40:40"},
      {"the end of the second read", "drop-reads=70:72"},
      {"the look after the download", "drop-reads=73:73"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    crash::Restore(f, crash::BeforeCollection());
    ASSERT_EQ(f.Sim(std::string("fault u2 ") + c.window).exit_code, 0);
    Script s;
    s.Choose(3).Collect(flow::Units(1, 2)).Text("dropped.txt").Key("R").Key("ENTER");
    s.Collect(flow::Units(3, crash::kPilots)).FinishCollection();
    const auto r = f.Kstx(s.Quit(), crash::kSeed);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Shows(ReadFile(f.Shot("dropped.txt")),
                      "No response from kestrix unit.. connect and press \\\"R\\\""));
    ASSERT_EQ(f.Sim("fault u2 none").exit_code, 0);
    crash::ExpectSettledAsReference(f, c.what);
  }
}

// Every 40th write lost: the reset of pilot 3's unit loses its fourth rules byte, which the
// read-back finds; written again, the unit ends with the contest's rules as every other.
TEST(CollectionChecks, ARulesByteLostInTheResetIsWrittenAgain) {
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  // The unit's first servo position (the fourth rules byte) is not the contest's now, as after
  // a change of the rules since registration: the lost write would leave it so.
  ASSERT_EQ(f.Sim("set u3 42 120").exit_code, 0);
  ASSERT_EQ(f.Sim("fault u3 flaky-writes=40").exit_code, 0);
  const auto r = f.Kstx(crash::CollectionScript(), crash::kSeed);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(f.Sim("fault u3 none").exit_code, 0);
  const std::string rules = flow::RulesBlockFor(ReadFile(f.Path("Rules.dat")));
  EXPECT_EQ(flow::RulesBlockOf(ReadFile(f.Path(UnitFile(3)))), rules);
  crash::ExpectSettledAsReference(f, "a lost rules byte");
}

// kstx held (SIGSTOP at a kill point in pilot 1's reset), pilot 2's unit put in place of
// pilot 1's, and let go: the read-back finds another unit, pilot 1 is not passed and no reset
// is written again into the unit that came in.
TEST(CollectionChecks, AUnitSwappedInDuringTheResetIsCaught) {
  const KillPoints points = crash::CollectionKillPoints();
  const unsigned long c1done = JournalStep(points, 1, 2);
  const unsigned long d1 = JournalStep(points, 2, 0);
  ASSERT_GT(d1, c1done + 100);
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  Script s;
  s.Choose(3).Plug("u1").Key("ENTER").Text("swapped.txt");
  WriteFile(f.Path("script.txt"), s.Str());
  const std::string kstx = "KSTX_TEST_KILL_AFTER=" + std::to_string(c1done + (d1 - c1done) / 4) +
                           " KSTX_TEST_KILL_SIGNAL=19 " + Quote(kstx_test::BuildDir() + "/kstx") +
                           " --headless --script=script.txt --port=sim --sim-dir=units"
                           " --shots=shots --clock=2026-06-13T10:30 " +
                           crash::kSeed;
  // The hand swaps the units: kstx-sim's plug would wait for the units lock that kstx, stopped
  // in a transaction, holds.
  const auto r =
      RunCommand("cd " + Quote(f.Dir()) + " && { " + kstx + " & p=$!; " +
                 "while kill -0 $p 2>/dev/null && [ \"$(cut -d' ' -f3 /proc/$p/stat)\" != T ];"
                 " do sleep 0.01; done; echo u2 >units/plugged; kill -CONT $p; wait $p; }");
  ASSERT_EQ(r.exit_code, kScriptEnded) << r.err;
  EXPECT_TRUE(Shows(ReadFile(f.Shot("swapped.txt")),
                    "Wrong kestrix unit.. connect right one and press \\\"R\\\""));
  const std::string j = ReadFile(f.Path(crash::kJournal));
  const contest::CollectionJournal journal =
      contest::DecodeCollectionJournal(std::vector<uint8_t>(j.begin(), j.end()));
  ASSERT_EQ(journal.State, contest::CollectionJournal::Status::Usable) << journal.Problem;
  ASSERT_EQ(journal.Pilots.size(), 1u);
  EXPECT_FALSE(journal.Pilots[0].ResetDone) << "pilot 1 passed with another unit behind the port";
  EXPECT_EQ(journal.NextPilot(), 1);
}

// A collection killed once pilot 2 was passed, its journal set aside (the contest file changed
// in a byte that does not count: one after a pilot's name). The next collection knows the code
// that one wrote, and refuses units 1 and 2 instead of counting them as empty.
TEST(CollectionChecks, UnitsResetByACollectionSetAsideAreRefusedNotCountedEmpty) {
  const KillPoints points = crash::CollectionKillPoints();
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  const auto killed =
      f.Kstx(crash::CollectionScript(), crash::kSeed,
             "KSTX_TEST_KILL_AFTER=" + std::to_string(JournalStep(points, 4, 2) + 1));
  ASSERT_EQ(killed.exit_code, kKilled) << killed.err;
  std::string contest = ReadFile(f.Path("Active.zol"));
  contest[2 + 21 * 1 + 20] = static_cast<char>(contest[2 + 21 * 1 + 20] ^ 0x55);
  WriteFile(f.Path("Active.zol"), contest);
  ASSERT_EQ(f.Sim("fly --seed=5").exit_code, 0);  // and the units powered up since

  Script s;
  s.Choose(3).Text("aside.txt").Key("ESC");
  s.Choose(3);
  for (int i = 1; i <= 2; ++i) {
    s.Plug("u" + std::to_string(i)).Key("ENTER").Text("refused" + std::to_string(i) + ".txt");
    s.Shot("refused" + std::to_string(i) + ".png").Key("ESC").Key("ENTER");
  }
  s.Collect(flow::Units(3, crash::kPilots)).FinishCollection();
  const auto r = f.Kstx(s.Quit(), crash::kSeed);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Shows(ReadFile(f.Shot("aside.txt")),
                    "THE COLLECTION JOURNAL DOES NOT MATCH THIS CONTEST FILE"));
  for (int i = 1; i <= 2; ++i) {
    const std::string band = ReadFile(f.Shot("refused" + std::to_string(i) + ".txt"));
    EXPECT_TRUE(Shows(band, "THIS UNIT WAS RESET BY A COLLECTION THAT WAS SET ASIDE")) << band;
    EXPECT_TRUE(Shows(band, "Its results are in the journal set aside as Active.bad")) << band;
  }
  flow::KeepShot(f, "refused1.png", "reset_by_set_aside.png");
  const flow::Contest c = flow::LoadContest(f);
  EXPECT_EQ(c.Omitted(1), 1);
  EXPECT_EQ(c.Omitted(2), 1);
  for (int p = 3; p <= crash::kPilots; ++p) EXPECT_EQ(c.Omitted(p), 0) << p;
}

// Killed after pilot 1's reset was read back, just before his reset record: on taking up, the
// director wants to omit him. Without his unit he cannot be (his figures are only in the
// journal); with his unit, cleared, he is counted from the journal.
TEST(CollectionChecks, APendingPilotWhoseFiguresOnlyTheJournalHoldsIsNotLost) {
  const KillPoints points = crash::CollectionKillPoints();
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  const auto killed = f.Kstx(crash::CollectionScript(), crash::kSeed,
                             "KSTX_TEST_KILL_AFTER=" + std::to_string(JournalStep(points, 2, 0)));
  ASSERT_EQ(killed.exit_code, kKilled) << killed.err;
  ASSERT_EQ(f.Sim("unplug").exit_code, 0);

  Script s;
  s.Choose(3).Key("ENTER").Key("ESC").Key("ENTER").Text("cannot.txt").Shot("cannot.png");
  s.Key("R").Plug("u1").Key("ESC").Key("ENTER");  // omitted, his unit at hand: counted
  s.Collect(flow::Units(2, crash::kPilots)).FinishCollection();
  const auto r = f.Kstx(s.Quit(), crash::kSeed);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string band = ReadFile(f.Shot("cannot.txt"));
  EXPECT_TRUE(Shows(band, "THIS PILOT'S RESULTS ARE ONLY IN THE COLLECTION JOURNAL")) << band;
  flow::KeepShot(f, "cannot.png", "pending_cannot_be_omitted.png");
  crash::ExpectSettledAsReference(f, "a pending pilot");
}

// Killed while the contest file was being saved, after the report and the counter were
// written, and the journal's finishing record lost: taken up, the collection writes its own
// report again, never a second one.
TEST(CollectionChecks, AFinishedCollectionWithoutItsFinishingRecordIsReportedOnce) {
  const KillPoints points = crash::CollectionKillPoints();
  unsigned long lastSave = 0;
  for (const auto& step : points.steps) {
    if (step.second == "save written") lastSave = step.first;
  }
  ASSERT_GT(lastSave, 0u);
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  const auto killed = f.Kstx(crash::CollectionScript(), crash::kSeed,
                             "KSTX_TEST_KILL_AFTER=" + std::to_string(lastSave));
  ASSERT_EQ(killed.exit_code, kKilled) << killed.err;
  ASSERT_TRUE(Exists(f.Path(crash::kReport)));
  const std::string journal = ReadFile(f.Path(crash::kJournal));
  ASSERT_GT(journal.size(), 12u);
  WriteFile(f.Path(crash::kJournal), journal.substr(0, journal.size() - 12));  // 'F' is 12 bytes
  crash::FinishCollection(f, "the finishing record lost");
  crash::ExpectSettledAsReference(f, "the finishing record lost");
}

}  // namespace
