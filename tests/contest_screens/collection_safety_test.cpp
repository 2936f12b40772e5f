// What a collection must never do, through the real program on five simulated units: take up a
// journal that is not this contest file's, read a unit again that it has reset already, count a
// unit as done that did not take its reset, journal the figures of a unit pulled out during its
// download, or follow a link named Active.jnl; and registration must find a contest file that
// cannot be saved before it touches a unit.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "contest/collection_journal.h"
#include "contest_screens/interrupted_collection_support.h"

namespace {

using crash::ContestFolder;
using crash::ExpectSettledAsReference;
using crash::Files;
using crash::JournalStep;
using crash::KillPoints;
using crash::RecordEnds;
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

// The folder of a collection killed at a kill point, and its journal.
std::string KilledAt(const ContestFolder& f, unsigned long point) {
  crash::Restore(f, crash::BeforeCollection());
  const auto r = f.Kstx(crash::CollectionScript(), crash::kSeed,
                        "KSTX_TEST_KILL_AFTER=" + std::to_string(point));
  EXPECT_EQ(r.exit_code, kKilled) << r.err;
  return ReadFile(f.Path(crash::kJournal));
}

std::string Band(const ContestFolder& f, const std::string& shot) {
  return ReadFile(f.Shot(shot));
}

bool Shows(const std::string& inventory, const std::string& text) {
  return InventoryLines(inventory, "\"" + text + "\"").size() == 1;
}

// Whole journals that are not this contest file's, and names that are not a journal at all:
// each is refused with its band, and nothing else changes.
TEST(CollectionSafety, AJournalOfAnotherStateOrNotAFileIsRefusedAndChangesNothing) {
  const KillPoints points = crash::CollectionKillPoints();
  // The journal of a collection killed once pilot 2's unit had been reset.
  std::string twoPilots;
  {
    ContestFolder g;
    twoPilots = KilledAt(g, JournalStep(points, 4, 2) + 1);
  }
  ASSERT_FALSE(twoPilots.empty());
  struct Case {
    std::string what;
    Files folder;        // the collection's files before the look
    std::string link;    // Active.jnl is a link to this path in the folder, if set
    std::string linked;  // what the link's target holds ("": none)
    std::vector<std::string> band;
    bool set_aside;  // the journal goes to Active.bad
  };
  Files finished = crash::ReferenceCollection();  // the contest after the collection ended
  finished[crash::kJournal] = twoPilots;
  Files renamed = crash::BeforeCollection();  // same code and pilot count, another list
  renamed[crash::kJournal] = twoPilots;
  renamed["Active.zol"][2 + 21 * 5 + 1] = 'Q';
  Files before = crash::BeforeCollection();
  const std::vector<std::string> notOurs = {
      "THE COLLECTION JOURNAL Active.jnl IS NOT A FILE OF KSTX",
      "It is a link or not a regular file: remove it to collect results"};
  const Case cases[] = {
      {"a finished collection's journal brought back",
       finished,
       "",
       "",
       {"THE COLLECTION JOURNAL DOES NOT MATCH THIS CONTEST FILE",
        "Set aside as Active.bad: its collection had ended"},
       true},
      {"a journal from another state of the same contest",
       renamed,
       "",
       "",
       {"THE COLLECTION JOURNAL DOES NOT MATCH THIS CONTEST FILE",
        "Set aside as Active.bad: another contest file began it"},
       true},
      {"a dangling link", before, "elsewhere/Active.jnl", "", notOurs, false},
      {"a link to a live journal", before, "elsewhere/journal", twoPilots, notOurs, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    crash::Restore(f, c.folder);
    ::mkdir(f.Path("elsewhere").c_str(), 0755);
    if (!c.link.empty()) {
      if (!c.linked.empty()) WriteFile(f.Path(c.link), c.linked);
      ASSERT_EQ(::symlink(f.Path(c.link).c_str(), f.Path(crash::kJournal).c_str()), 0);
    }
    Script s;
    s.Choose(3).Text("band.txt").Shot("band.png").Key("ESC");
    const auto r = f.Kstx(s.Quit(), crash::kSeed);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string band = Band(f, "band.txt");
    for (const std::string& line : c.band) EXPECT_TRUE(Shows(band, line)) << line << "\n" << band;

    Files want = c.folder;
    if (c.set_aside) {
      EXPECT_TRUE(ReadFile(f.Path("Active.bad")) == c.folder.at(crash::kJournal));
      want.erase(crash::kJournal);
      crash::ExpectSameFiles(crash::Take(f), want, c.what);
    } else {
      struct stat st {};
      ASSERT_EQ(::lstat(f.Path(crash::kJournal).c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      EXPECT_EQ(Exists(f.Path(c.link)), !c.linked.empty()) << "the link was followed";
      if (!c.linked.empty()) {
        EXPECT_TRUE(ReadFile(f.Path(c.link)) == c.linked);
      }
      want.erase(crash::kJournal);
      Files now = crash::Take(f);
      now.erase(crash::kJournal);
      crash::ExpectSameFiles(now, want, c.what);
      EXPECT_FALSE(Exists(f.Path("Active.bad")));
    }
    flow::KeepShot(f, "band.png", "journal_refused_" + std::to_string(&c - cases) + ".png");
  }
}

// A journal that lost its tail (a damaged stick, a truncated copy) at every record boundary of
// a five-unit collection killed before its end: the units it no longer names were reset by
// this collection, and each is refused as such and omitted, never read again as fresh.
TEST(CollectionSafety, AJournalCutAtARecordBoundaryNeverReadsAResetUnitAgain) {
  const KillPoints points = crash::CollectionKillPoints();
  ContestFolder killed;
  // Every unit reset; killed as the finishing record was begun.
  const std::string journal = KilledAt(killed, JournalStep(points, 10, 2) + 1);
  const Files stopped = crash::Take(killed);
  const std::vector<size_t> ends = RecordEnds(journal);
  ASSERT_EQ(ends.size(), 1u + 2 * crash::kPilots);
  ASSERT_EQ(ends.back(), journal.size());
  const flow::Contest reference(crash::ReferenceCollection().at("Active.zol"));

  for (size_t kept = 1; kept <= ends.size(); ++kept) {
    const std::string what = std::to_string(kept) + " records kept";
    SCOPED_TRACE(what);
    ContestFolder f;
    crash::Restore(f, stopped);
    WriteFile(f.Path(crash::kJournal), journal.substr(0, ends[kept - 1]));
    // Records after the start: a download and a reset for each pilot.
    const int records = static_cast<int>(kept) - 1;
    const int passed = records / 2;
    const bool pending = records % 2 == 1;
    const int next = passed + 1;
    const int collected = passed + (pending ? 1 : 0);

    Script s;
    s.Choose(3).Key("ENTER");
    for (int i = next; i <= crash::kPilots; ++i) {
      s.Plug("u" + std::to_string(i));
      s.Key("ENTER");
      if (i > collected) {
        if (i == collected + 1) s.Text("refused.txt").Shot("refused.png");
        s.Key("ESC").Key("ENTER");  // omitted, as the band offers
      }
    }
    s.FinishCollection();
    const auto r = f.Kstx(s.Quit(), crash::kSeed);
    ASSERT_EQ(r.exit_code, 0) << r.err;

    if (collected < crash::kPilots) {
      const std::string band = Band(f, "refused.txt");
      EXPECT_TRUE(Shows(band, "THIS UNIT HAS BEEN RESET BY THIS COLLECTION ALREADY")) << band;
      EXPECT_TRUE(Shows(band, "press Esc. to omit this competitor or \\\"R\\\" to retry"));
      if (kept == 1) flow::KeepShot(f, "refused.png", "unit_reset_already.png");
    }
    // The pilots the journal still holds keep the figures their units gave; the others are
    // omitted, and nobody's figures were taken from a unit already reset.
    const flow::Contest c = flow::LoadContest(f);
    EXPECT_EQ(c.SessionCode(), reference.SessionCode());
    for (int p = 1; p <= crash::kPilots; ++p) {
      EXPECT_EQ(c.Omitted(p), p > collected ? 1 : 0) << "pilot " << p;
      if (p > collected) continue;
      EXPECT_EQ(c.AmmoUsed(p), reference.AmmoUsed(p)) << "pilot " << p;
      for (int s2 = 0; s2 < flow::kTable; ++s2) {
        EXPECT_EQ(c.Downloaded(p, s2), reference.Downloaded(p, s2)) << p << " from " << s2;
      }
    }
    for (int s2 = 1; s2 <= crash::kPilots; ++s2) {
      int made = 0;
      for (int t = 1; t <= collected; ++t) made += t == s2 ? 0 : reference.Downloaded(t, s2);
      EXPECT_EQ(c.HitsMade(s2), made) << "hits made by " << s2;
    }
    EXPECT_FALSE(Exists(f.Path(crash::kJournal)));
    if (kept == ends.size()) ExpectSettledAsReference(f, what);
  }
}

// The figures a unit image holds: its shot count as a collection reads it, and its hit table.
struct UnitFigures {
  int16_t shots = 0;
  std::string table;
};
UnitFigures FiguresOf(const std::string& image) {
  UnitFigures u;
  u.shots = flow::Word(image, records::unit_addr::kShotCount);
  if (u.shots < 0) u.shots = 32767;
  u.table = image.substr(records::unit_addr::kHitTable, flow::kTable);
  return u;
}

// A unit that takes no write: the collection says so and never counts it as done; omitted, it
// keeps its figures, and the next contest counts them once.
TEST(CollectionSafety, AUnitThatDoesNotTakeItsResetIsNeverCountedAsDone) {
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  const std::string u1 = ReadFile(f.Path(UnitFile(1)));
  ASSERT_EQ(f.Sim("fault u1 stuck-writes").exit_code, 0);
  Script s;
  s.Choose(3).Plug("u1").Key("ENTER").Text("stuck.txt").Shot("stuck.png");
  // Tried again (the prompt, Enter), still stuck; then omitted.
  s.Key("R").Key("ENTER").Text("stuck_again.txt").Key("ESC").Key("ENTER");
  s.Collect(flow::Units(2, crash::kPilots)).FinishCollection();
  const auto r = f.Kstx(s.Quit(), crash::kSeed);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* shot : {"stuck.txt", "stuck_again.txt"}) {
    const std::string band = Band(f, shot);
    EXPECT_TRUE(Shows(band, "COMMUNICATIONS PROBLEM: THE UNIT HAS NOT TAKEN ITS RESET")) << band;
    EXPECT_TRUE(Shows(band, "Its results are kept. Reconnect it and press \\\"R\\\" to retry"));
    EXPECT_TRUE(Shows(band, "or press Esc. to omit this competitor"));
  }
  flow::KeepShot(f, "stuck.png", "reset_not_taken.png");

  // Pilot 1 is omitted and counts in no total; his unit still holds its figures and its code.
  const flow::Contest first = flow::LoadContest(f);
  EXPECT_EQ(first.Omitted(1), 1);
  const std::string stuck = ReadFile(f.Path(UnitFile(1)));
  EXPECT_EQ(stuck.substr(0, 34), u1.substr(0, 34));
  EXPECT_EQ(stuck.substr(36, 3), u1.substr(36, 3));
  for (int s2 = 1; s2 <= crash::kPilots; ++s2) {
    int made = 0;
    for (int t = 2; t <= crash::kPilots; ++t) made += t == s2 ? 0 : first.Downloaded(t, s2);
    EXPECT_EQ(first.HitsMade(s2), made) << "hits made by " << s2;
  }

  // The next contest: the contact mended, a round flown, every unit collected. Each pilot's
  // figures are exactly what his unit held, pilot 1's two rounds among them, once.
  ASSERT_EQ(f.Sim("fault u1 none").exit_code, 0);
  ASSERT_EQ(f.Sim("fly --seed=77").exit_code, 0);
  std::vector<UnitFigures> held(crash::kPilots + 1);
  for (int i = 1; i <= crash::kPilots; ++i) held[i] = FiguresOf(ReadFile(f.Path(UnitFile(i))));
  Script next;
  next.Choose(3).Collect(flow::Units(1, crash::kPilots)).FinishCollection();
  const auto r2 = f.Kstx(next.Quit(), "--seed=9");
  ASSERT_EQ(r2.exit_code, 0) << r2.err;
  const flow::Contest second = flow::LoadContest(f);
  for (int t = 1; t <= crash::kPilots; ++t) {
    EXPECT_EQ(second.Omitted(t), 0);
    EXPECT_EQ(second.AmmoUsed(t), held[t].shots) << "pilot " << t;
    for (int s2 = 0; s2 < flow::kTable; ++s2) {
      const int want = s2 == t ? 0 : static_cast<uint8_t>(held[t].table[s2]);
      EXPECT_EQ(second.Downloaded(t, s2), want) << t << " from " << s2;
    }
  }
}

// kstx stopped (SIGSTOP, from the crash-test hook) at a kill point, the plugged unit pulled
// out while it stands still, and kstx let go on; its script ends with the collection of
// pilot 3.
kstx_test::RunResult PulledAt(const ContestFolder& f, unsigned long point) {
  Script s;
  s.Choose(3).Collect(flow::Units(1, 3));
  WriteFile(f.Path("script.txt"), s.Str());
  const std::string kstx = "KSTX_TEST_KILL_AFTER=" + std::to_string(point) +
                           " KSTX_TEST_KILL_SIGNAL=19 " + Quote(kstx_test::BuildDir() + "/kstx") +
                           " --headless --script=script.txt --port=sim --sim-dir=units"
                           " --shots=shots --clock=2026-06-13T10:30 " +
                           crash::kSeed;
  const std::string sim = Quote(kstx_test::BuildDir() + "/kstx-sim") + " --sim-dir=units";
  return RunCommand("cd " + Quote(f.Dir()) + " && { " + kstx + " & p=$!; " +
                    "while kill -0 $p 2>/dev/null && [ \"$(cut -d' ' -f3 /proc/$p/stat)\" != T ];"
                    " do sleep 0.01; done; " +
                    sim + " unplug >/dev/null; kill -CONT $p; wait $p; }");
}

// A unit pulled out at many moments of its download and of its reset: the journal never holds
// figures other than the unit's, never a unit as done that is not reset, and the collection,
// taken up with the unit plugged back, ends as an uninterrupted one.
TEST(CollectionSafety, AUnitPulledDuringItsDownloadOrResetIsNeverJournalledWrong) {
  const KillPoints points = crash::CollectionKillPoints();
  const Files before = crash::BeforeCollection();
  const unsigned long d2 = JournalStep(points, 4, 2);  // pilot 2 passed
  const unsigned long c3 = JournalStep(points, 5, 0);  // pilot 3's download being journalled
  const unsigned long c3done = JournalStep(points, 5, 2);
  const unsigned long d3 = JournalStep(points, 6, 0);  // pilot 3's reset being journalled
  ASSERT_GT(c3, d2 + 8);
  ASSERT_GT(d3, c3done + 8);
  std::vector<std::pair<unsigned long, std::string>> moments;
  for (int k = 1; k <= 7; ++k) {
    moments.emplace_back(d2 + (c3 - d2) * k / 8, "during the download");
    moments.emplace_back(c3done + (d3 - c3done) * k / 8, "during the reset");
  }
  const UnitFigures u3 = FiguresOf(before.at(UnitFile(3)));
  for (const auto& [point, when] : moments) {
    const std::string what = when + " (point " + std::to_string(point) + ")";
    SCOPED_TRACE(what);
    ContestFolder f;
    crash::Restore(f, before);
    const auto r = PulledAt(f, point);
    EXPECT_EQ(r.exit_code, kScriptEnded) << r.err;
    EXPECT_EQ(ReadFile(f.Path("units/plugged")), "") << "the unit was pulled";

    const std::vector<uint8_t> bytes = [&] {
      const std::string j = ReadFile(f.Path(crash::kJournal));
      return std::vector<uint8_t>(j.begin(), j.end());
    }();
    const contest::CollectionJournal j = contest::DecodeCollectionJournal(bytes);
    ASSERT_EQ(j.State, contest::CollectionJournal::Status::Usable) << j.Problem;
    ASSERT_GE(j.Pilots.size(), 2u);
    if (j.Pilots.size() >= 3) {
      const contest::JournalPilot& p = j.Pilots[2];
      EXPECT_EQ(p.AmmoUsed, u3.shots);
      EXPECT_EQ(std::string(p.HitTable.begin(), p.HitTable.end()), u3.table);
      if (p.ResetDone) {
        // Pulled only after its reset had been read back.
        const std::string unit = ReadFile(f.Path(UnitFile(3)));
        EXPECT_EQ(flow::Word(unit, records::unit_addr::kSessionCode), j.NextCode)
            << "pilot 3 counted as done with his unit not reset";
        EXPECT_EQ(FiguresOf(unit).table, std::string(flow::kTable, '\0'));
      }
    }

    crash::FinishCollection(f, what);
    ExpectSettledAsReference(f, what);
  }
}

// A contest file that cannot be saved (here on a file system mounted read-only, or one this
// user may not write) is found before registration touches a unit, by both kinds of list.
TEST(CollectionSafety, RegistrationRefusesAContestFileThatCannotBeSavedBeforeAnyUnit) {
  ContestFolder f;
  flow::MakeUnits(f, 2);
  const std::string contest = ReadFile(f.Path("Active.zol"));
  const std::string u1 = ReadFile(f.Path(UnitFile(1)));
  const std::string ro = f.Path("ro");
  bool mounted = false;
  if (geteuid() == 0) {
    ::mkdir(ro.c_str(), 0755);
    ASSERT_EQ(::mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=64k"), 0);
    mounted = true;
    WriteFile(ro + "/Active.zol", contest);
    ASSERT_EQ(::mount("tmpfs", ro.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    std::remove(f.Path("Active.zol").c_str());
    ASSERT_EQ(::symlink("ro/Active.zol", f.Path("Active.zol").c_str()), 0);
  } else {
    ASSERT_EQ(::chmod(f.Path("Active.zol").c_str(), 0444), 0);
  }
  Script s;
  s.Plug("u1").NewList().Text("new.txt").Shot("new.png").Key("ESC");
  s.Choose(2).Text("add.txt").Key("ESC");
  const auto r = f.Kstx(s.Quit());
  if (mounted) ::umount(ro.c_str());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* shot : {"new.txt", "add.txt"}) {
    const std::string band = Band(f, shot);
    EXPECT_TRUE(Shows(band, "THE CONTEST FILE Active.zol CANNOT BE SAVED (file access denied)"))
        << band;
    EXPECT_TRUE(Shows(band, "No unit has been changed. Make the file writable, then try again"));
  }
  flow::KeepShot(f, "new.png", "contest_file_read_only.png");
  EXPECT_EQ(Settled(ReadFile(f.Path(UnitFile(1)))), Settled(u1));
  if (!mounted) {
    EXPECT_EQ(ReadFile(f.Path("Active.zol")), contest);
  }
}

}  // namespace
