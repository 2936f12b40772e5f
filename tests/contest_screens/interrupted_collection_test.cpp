// Collections stopped half-way, through the real program on five simulated units: killed at
// many moments (through the crash-test hook, KSTX_TEST_KILL_AFTER), out of disk space at the
// end, asked to quit by a signal; each is then taken up by another run, and the contest file,
// every unit image and the results file must end byte for byte as an uninterrupted collection
// leaves them.
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <random>
#include <sstream>

#include "contest_screens/interrupted_collection_support.h"

namespace {

using crash::ContestFolder;
using crash::Files;
using flow::Script;
using kstx_test::Exists;
using kstx_test::InventoryLines;
using kstx_test::Quote;
using kstx_test::ReadFile;
using kstx_test::RunCommand;

using crash::kKilled;

using crash::CollectionKillPoints;
using crash::KillPoints;
using crash::PointsOf;

// Kills the collection at each point, takes it up in a second run, and compares.
void KillAndTakeUp(const std::vector<std::pair<unsigned long, std::string>>& kills) {
  for (const auto& [point, what] : kills) {
    const std::string name = "killed at point " + std::to_string(point) + " (" + what + ")";
    SCOPED_TRACE(name);
    ContestFolder f;
    crash::Restore(f, crash::BeforeCollection());
    const auto r = f.Kstx(crash::CollectionScript(), crash::kSeed,
                          "KSTX_TEST_KILL_AFTER=" + std::to_string(point));
    ASSERT_EQ(r.exit_code, kKilled) << r.err;
    crash::FinishCollection(f, name);
    crash::ExpectSameFiles(crash::Take(f), crash::ReferenceCollection(), name);
  }
}

TEST(InterruptedCollection, KilledDuringEveryJournalWriteAndSaveIsTakenUpWithNothingLost) {
  const KillPoints points = CollectionKillPoints();
  // Every step of every journal record (opened, written, flushed), of the saves at the end and
  // of the journal's removal.
  ASSERT_GE(points.steps.size(), 2u * crash::kPilots * 3);
  KillAndTakeUp(points.steps);
}

TEST(InterruptedCollection, KilledDuringResetsAndDownloadsIsTakenUpWithNothingLost) {
  const KillPoints points = CollectionKillPoints();
  // Between two journal steps the units are read or reset: a third and two thirds of the way
  // through each such stretch of port accesses.
  std::vector<std::pair<unsigned long, std::string>> kills;
  unsigned long last = 0;
  for (const auto& step : points.steps) {
    if (step.first > last + 3) {
      const std::string between = "port access before " + step.second;
      kills.emplace_back(last + (step.first - last) / 3, between);
      kills.emplace_back(last + 2 * (step.first - last) / 3, between);
    }
    last = step.first;
  }
  ASSERT_GE(kills.size(), 2u * 2 * crash::kPilots);
  KillAndTakeUp(kills);
}

TEST(InterruptedCollection, KilledAtSeededMomentsIsTakenUpWithNothingLost) {
  const KillPoints points = CollectionKillPoints();
  std::mt19937 random(15);
  std::uniform_int_distribution<unsigned long> pick(1, points.total);
  std::vector<std::pair<unsigned long, std::string>> kills;
  for (int i = 0; i < 12; ++i) kills.emplace_back(pick(random), "seeded moment");
  KillAndTakeUp(kills);
}

}  // namespace

namespace {

// A small file system of its own (a tmpfs; mounting needs root) holding a contest folder, with
// the units and the scripts outside it.
class SmallDisk {
 public:
  explicit SmallDisk(const ContestFolder& f) : f_(f), disk_(f.Path("disk")) {
    mkdir(disk_.c_str(), 0755);
    mounted_ = ::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount(disk_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  std::string Path(const std::string& name) const { return disk_ + "/" + name; }

  // Fills the disk until only pages_left pages of 4096 bytes are free.
  void Fill(unsigned long pages_left) {
    struct statvfs s = {};
    ASSERT_EQ(::statvfs(disk_.c_str(), &s), 0);
    ASSERT_GE(s.f_bavail, pages_left);
    const std::string filler(static_cast<size_t>((s.f_bavail - pages_left) * s.f_bsize), 'x');
    kstx_test::WriteFile(Path("filler"), filler);
    ASSERT_EQ(::statvfs(disk_.c_str(), &s), 0);
    ASSERT_EQ(s.f_bavail, pages_left);
  }
  void MakeRoom() { std::remove(Path("filler").c_str()); }

  // kstx in the folder on the disk.
  kstx_test::RunResult Kstx(const std::string& script) const {
    kstx_test::WriteFile(f_.Path("script.txt"), script);
    return RunCommand("cd " + Quote(disk_) + " && " + Quote(kstx_test::BuildDir() + "/kstx") +
                      " --headless --script=../script.txt --port=sim --sim-dir=../units"
                      " --shots=../shots --clock=2026-06-13T10:30 " +
                      crash::kSeed);
  }

 private:
  const ContestFolder& f_;
  std::string disk_;
  bool mounted_ = false;
};

// The collection's files, from the disk and the units folder.
Files TakeFromDisk(const ContestFolder& f, const SmallDisk& disk) {
  Files files = crash::Take(f);
  for (const std::string& name : crash::CollectionFileNames()) {
    if (name.rfind("units/", 0) == 0) continue;
    files.erase(name);
    if (Exists(disk.Path(name))) files[name] = ReadFile(disk.Path(name));
  }
  return files;
}

TEST(InterruptedCollection, FullDiskStopsItAndALaterRunWithRoomRecoversTheFullResults) {
  if (geteuid() != 0) {
    if (std::getenv("CI") != nullptr) FAIL() << "mounting a small tmpfs needs root";
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  struct Case {
    std::string what;
    unsigned long pages_left;
    std::string file_named;  // in the run-time error report
    bool units_untouched;    // the collection stopped before the first unit was reset
  };
  const Case cases[] = {
      {"no room for the journal: stopped before the first unit is reset", 0, "Active.jnl", true},
      {"room for the journal only: the final save fails, the journal stays", 1, "TFile.num", false},
  };
  const Files before = crash::BeforeCollection();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    crash::Restore(f, before);
    SmallDisk disk(f);
    ASSERT_TRUE(disk.Mounted()) << "mount a tmpfs";
    for (const char* name :
         {"Active.zol", "TFile.num", "Rules.dat", "DefRules.dat", "Port.num", "FNTIMG.DAT"}) {
      kstx_test::WriteFile(disk.Path(name), ReadFile(f.Path(name)));
    }
    disk.Fill(c.pages_left);

    const auto full = disk.Kstx(crash::CollectionScript());
    EXPECT_EQ(full.exit_code, 101) << full.err;
    EXPECT_NE(full.err.find("Runtime error 101 (disk write error): " + c.file_named),
              std::string::npos)
        << full.err;
    EXPECT_EQ(ReadFile(disk.Path("Active.zol")), before.at("Active.zol"));
    EXPECT_FALSE(Exists(disk.Path(crash::kReport)));
    EXPECT_EQ(Exists(disk.Path(crash::kJournal)), !c.units_untouched);
    for (int i = 1; i <= crash::kPilots; ++i) {
      const std::string unit = crash::UnitFile(i);
      EXPECT_EQ(ReadFile(f.Path(unit)) == before.at(unit), c.units_untouched) << unit;
    }

    disk.MakeRoom();
    const auto later = disk.Kstx(c.units_untouched ? crash::CollectionScript()
                                                   : crash::ResumeScript(crash::kPilots + 1, ""));
    ASSERT_EQ(later.exit_code, 0) << later.err;
    crash::ExpectSameFiles(TakeFromDisk(f, disk), crash::ReferenceCollection(), c.what);
  }
}

}  // namespace

namespace {

constexpr int kSigHup = 1;
constexpr int kSigTerm = 15;

const std::string kClosingLine = "Quorvel Kestrix Interface closed\n";

std::string SignalAt(unsigned long point, int sig) {
  return "KSTX_TEST_KILL_AFTER=" + std::to_string(point) +
         " KSTX_TEST_KILL_SIGNAL=" + std::to_string(sig);
}

TEST(QuitRequest, DuringRegistrationWaitsUntilTheListIsSavedAndThenClosesKstx) {
  // The list's save is the first save of the run; a third of the way to it, the program is
  // busy with the second unit.
  Script reg;
  reg.NewList().Register(flow::Units(1, crash::kPilots)).Key("ESC").Text("menu.txt");
  const std::string script = reg.Add("key ESC").Quit();
  unsigned long save = 0;
  {
    ContestFolder f;
    flow::MakeUnits(f, crash::kPilots);
    for (const auto& step : PointsOf(f, script).steps) {
      if (step.second == "save written" && save == 0) save = step.first;
    }
  }
  ASSERT_GT(save, 0u);
  for (const int sig : {kSigHup, kSigTerm}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    ContestFolder f;
    flow::MakeUnits(f, crash::kPilots);
    const auto r = f.Kstx(script, crash::kSeed, SignalAt(save / 3, sig));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kClosingLine);
    // Every unit registered and the list saved: the request waited for the closing band, and
    // the program closed there, before the main menu came back.
    const flow::Contest c = flow::LoadContest(f);
    EXPECT_EQ(c.PilotCount(), crash::kPilots);
    for (int p = 1; p <= crash::kPilots; ++p) {
      const flow::Image u = flow::LoadUnit(f, "u" + std::to_string(p));
      EXPECT_EQ(flow::Byte(u, 38), p);
      EXPECT_EQ(flow::Word(u, 36), c.SessionCode());
      EXPECT_EQ(c.Name(p), "Pilot " + std::to_string(p));
    }
    EXPECT_FALSE(Exists(f.Shot("menu.txt")));
  }
}

TEST(QuitRequest, DuringACollectionLetsTheResetFinishAndClosesAtTheNextPromptLosingNothing) {
  const KillPoints points = CollectionKillPoints();
  // The start record's four steps, then three for each record: pilot 3's download record is
  // the fifth, his reset record the sixth.
  ASSERT_GE(points.steps.size(), 4u + 3 * 6);
  const unsigned long downloaded = points.steps[4 + 3 * 4 + 2].first;
  const unsigned long reset = points.steps[4 + 3 * 5].first;
  ASSERT_EQ(points.steps[4 + 3 * 5].second, "journal opened");
  for (const int sig : {kSigHup, kSigTerm}) {
    SCOPED_TRACE("signal " + std::to_string(sig));
    ContestFolder f;
    crash::Restore(f, crash::BeforeCollection());
    const auto r =
        f.Kstx(crash::CollectionScript(), crash::kSeed, SignalAt((downloaded + reset) / 2, sig));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, kClosingLine);
    // Pilot 3's unit was reset to the end; pilot 4's was never plugged in.
    EXPECT_TRUE(ReadFile(f.Path("units/u3.unit")) ==
                crash::ReferenceCollection().at("units/u3.unit"));
    EXPECT_EQ(ReadFile(f.Path("units/plugged")), "u3\n");
    EXPECT_TRUE(Exists(f.Path(crash::kJournal)));
    crash::FinishCollection(f, "after the quit");
    crash::ExpectSameFiles(crash::Take(f), crash::ReferenceCollection(), "after the quit");
  }
}

}  // namespace

namespace {

// The names shown in the results table (x 164), top to bottom, without the heading.
std::vector<std::string> ShownNames(const std::string& inventory) {
  std::vector<std::pair<int, std::string>> rows;
  std::istringstream in(inventory);
  std::string line;
  while (std::getline(in, line)) {
    int x = 0, y = 0, colour = 0;
    if (std::sscanf(line.c_str(), "%d %d %d", &x, &y, &colour) != 3 || x != 164) continue;
    const size_t q = line.find('"');
    const std::string text = line.substr(q + 1, line.size() - q - 2);
    if (text != "Name") rows.emplace_back(y, text);
  }
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> names;
  for (const auto& r : rows) names.push_back(r.second);
  return names;
}

TEST(ViewResults, AfterTheListChangedShowsNoFiguresUnderTheWrongName) {
  // The ranking of the last collection, from its report: rows 8 to 12, the name in columns
  // 9 to 30.
  std::vector<std::string> ranking;
  {
    std::istringstream report(crash::ReferenceCollection().at(crash::kReport));
    std::string line;
    for (int n = 1; std::getline(report, line) && n <= 12; ++n) {
      if (n < 8) continue;
      std::string name = line.substr(8, 22);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      ranking.push_back(name);
    }
  }
  ASSERT_EQ(ranking.size(), 5u);
  struct Case {
    std::string what;
    std::string registration;  // script lines from the main menu's first item
    std::vector<std::string> shown;
  };
  Script renew;
  renew.NewList().Register({"u5", "u4"}).CloseList().Choose(4);
  Script extend;
  extend.Choose(2).Register({"u1"}).CloseList().Choose(4);
  const Case cases[] = {
      // Pilots 1 and 2 are new; the others hold places beyond the new list.
      {"a new list of two", renew.Str(), {}},
      {"one pilot added", extend.Str(), ranking},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    crash::Restore(f, crash::ReferenceCollection());
    Script s;
    s.Add(c.registration).Text("view.txt").Shot("view.png").Key("ESC");
    const auto r = f.Kstx(s.Add(kstx_test::Down(8)).Add("key ENTER").Str(), crash::kSeed);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string view = ReadFile(f.Shot("view.txt"));
    EXPECT_EQ(ShownNames(view), c.shown) << view;
    EXPECT_EQ(InventoryLines(view, "\"The pilot list has changed since these results\"").size(),
              1u);
    EXPECT_EQ(
        InventoryLines(view, "\"Full details have been saved in file \\\"ZOL0001.txt\\\"\"").size(),
        1u)
        << view;
    flow::KeepShot(f, "view.png", "view_results_new_list_" + std::to_string(&c - cases) + ".png");
  }
}

}  // namespace

namespace {

// A folder whose collection was killed once pilot 2's unit had been reset.
void KilledAfterTwoPilots(const ContestFolder& f) {
  const KillPoints points = CollectionKillPoints();
  ASSERT_GE(points.steps.size(), 4u + 3 * 4);
  crash::Restore(f, crash::BeforeCollection());
  const auto r =
      f.Kstx(crash::CollectionScript(), crash::kSeed,
             "KSTX_TEST_KILL_AFTER=" + std::to_string(points.steps[4 + 3 * 3 + 2].first + 1));
  ASSERT_EQ(r.exit_code, kKilled) << r.err;
  ASSERT_TRUE(Exists(f.Path(crash::kJournal)));
}

TEST(InterruptedCollection, NewListAddAndRulesAreRefusedUntilTheCollectionIsFinished) {
  ContestFolder f;
  KilledAfterTwoPilots(f);
  const Files killed = crash::Take(f);
  const std::string rules = ReadFile(f.Path("Rules.dat"));
  // Each choice, then Esc on its band; the menu comes back on the same item.
  Script s;
  for (const int item : {1, 2, 5}) {
    s.Choose(item).Text("refused" + std::to_string(item) + ".txt");
    s.Shot("refused" + std::to_string(item) + ".png").Key("ESC");
  }
  const auto r = f.Kstx(s.Quit(), crash::kSeed);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const int item : {1, 2, 5}) {
    SCOPED_TRACE("menu item " + std::to_string(item));
    const std::string band = ReadFile(f.Shot("refused" + std::to_string(item) + ".txt"));
    EXPECT_EQ(InventoryLines(band, "\"THE LAST COLLECTION OF RESULTS IS NOT FINISHED\"").size(), 1u)
        << band;
    EXPECT_EQ(InventoryLines(band, "\"Choose \\\"Collect results\\\" to finish it first\"").size(),
              1u);
  }
  flow::KeepShot(f, "refused1.png", "refused_new_list.png");
  crash::ExpectSameFiles(crash::Take(f), killed, "after the refusals");
  EXPECT_EQ(ReadFile(f.Path("Rules.dat")), rules);

  crash::FinishCollection(f, "after the refusals");
  crash::ExpectSameFiles(crash::Take(f), crash::ReferenceCollection(), "after the refusals");
}

TEST(InterruptedCollection, ADamagedJournalIsReportedSetAsideAndNeverUsed) {
  ContestFolder f;
  KilledAfterTwoPilots(f);
  std::string journal = ReadFile(f.Path(crash::kJournal));
  journal[26] = static_cast<char>(journal[26] ^ 0x10);  // in pilot 1's hit table
  kstx_test::WriteFile(f.Path(crash::kJournal), journal);
  Files damaged = crash::Take(f);

  Script s;
  s.Choose(3).Text("damaged.txt").Shot("damaged.png").Key("ESC").Text("menu.txt");
  const auto r = f.Kstx(s.Quit(), crash::kSeed);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string band = ReadFile(f.Shot("damaged.txt"));
  EXPECT_EQ(InventoryLines(band, "\"THE COLLECTION JOURNAL IS DAMAGED AND CANNOT BE USED\"").size(),
            1u)
      << band;
  EXPECT_EQ(InventoryLines(band, "\"Set aside as Active.bad: record check failed\"").size(), 1u);
  EXPECT_TRUE(Exists(f.Shot("menu.txt")));
  // Kept for a look, and nothing else changed: no unit, no contest file, no report.
  EXPECT_EQ(ReadFile(f.Path("Active.bad")), journal);
  Files now = crash::Take(f);
  EXPECT_EQ(now.count(crash::kJournal), 0u);
  damaged.erase(crash::kJournal);
  crash::ExpectSameFiles(now, damaged, "after the report");
  flow::KeepShot(f, "damaged.png", "damaged_journal.png");
}

// A second damaged journal never takes the place of the first one set aside: either may hold
// the only figures of units already reset.
TEST(InterruptedCollection, AJournalSetAsideNeverReplacesOneSetAsideBefore) {
  ContestFolder f;
  KilledAfterTwoPilots(f);
  std::string journal = ReadFile(f.Path(crash::kJournal));
  journal[26] = static_cast<char>(journal[26] ^ 0x10);
  kstx_test::WriteFile(f.Path("Active.bad"), "an earlier one");
  kstx_test::WriteFile(f.Path("Active.b01"), "and another");
  kstx_test::WriteFile(f.Path(crash::kJournal), journal);
  Script s;
  s.Choose(3).Text("damaged.txt").Key("ESC");
  const auto r = f.Kstx(s.Quit(), crash::kSeed);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string band = ReadFile(f.Shot("damaged.txt"));
  EXPECT_EQ(InventoryLines(band, "\"Set aside as Active.b02: record check failed\"").size(), 1u)
      << band;
  EXPECT_EQ(ReadFile(f.Path("Active.bad")), "an earlier one");
  EXPECT_EQ(ReadFile(f.Path("Active.b01")), "and another");
  EXPECT_EQ(ReadFile(f.Path("Active.b02")), journal);
}

}  // namespace

namespace {

// A journal that cannot grow (here the file size limit, as a full disk or a removed stick
// would refuse the write) stops the collection at once, before the unit just read is reset.
TEST(InterruptedCollection, AJournalThatCannotGrowStopsItBeforeTheUnitIsReset) {
  constexpr int kList = 30;  // a journal of 30 pilots outgrows a limit of 1024 bytes
  ContestFolder f;
  flow::MakeUnits(f, kList);
  Script reg;
  reg.NewList().Register(flow::Units(1, kList)).Key("ESC");
  ASSERT_EQ(f.Kstx(reg.Quit()).exit_code, 0);
  ASSERT_EQ(f.Sim("fly --seed=99").exit_code, 0);
  const Files before = crash::Take(f, kList);
  Files reference;
  {
    ContestFolder g;
    crash::Restore(g, before, kList);
    ASSERT_EQ(g.Kstx(crash::CollectionScript(kList), crash::kSeed).exit_code, 0);
    reference = crash::Take(g, kList);
  }

  kstx_test::WriteFile(f.Path("script.txt"), crash::CollectionScript(kList));
  const std::string kstx = Quote(kstx_test::BuildDir() + "/kstx") +
                           " --headless --script=script.txt --port=sim --sim-dir=units"
                           " --shots=shots --clock=2026-06-13T10:30 " +
                           crash::kSeed;
  const auto r = RunCommand("cd " + Quote(f.Dir()) + " && bash -c " +
                            Quote("trap '' XFSZ; ulimit -f 1; exec " + kstx));
  EXPECT_EQ(r.exit_code, 101) << r.err;
  EXPECT_NE(r.err.find("Runtime error 101 (disk write error): Active.jnl"), std::string::npos)
      << r.err;

  // Units 1 to m were collected and reset; unit m + 1 was read but keeps its figures and its
  // code; the later ones were not touched.
  int m = 0;
  const auto unit = crash::UnitFile;
  while (m < kList && ReadFile(f.Path(unit(m + 1))) == reference.at(unit(m + 1))) ++m;
  ASSERT_GE(m, 1);
  ASSERT_LT(m, kList);
  const std::string stopped = ReadFile(f.Path(unit(m + 1)));
  EXPECT_EQ(stopped.substr(0, 34), before.at(unit(m + 1)).substr(0, 34)) << "figures of " << m + 1;
  EXPECT_EQ(stopped.substr(36, 3), before.at(unit(m + 1)).substr(36, 3)) << "code of " << m + 1;
  for (int i = m + 2; i <= kList; ++i) EXPECT_EQ(ReadFile(f.Path(unit(i))), before.at(unit(i)));
  EXPECT_EQ(ReadFile(f.Path("Active.zol")), before.at("Active.zol"));
  EXPECT_FALSE(Exists(f.Path(crash::kReport)));

  crash::FinishCollection(f, "after the limit", before, kList);
  crash::ExpectSameFiles(crash::Take(f, kList), reference, "after the limit", kList);
}

}  // namespace
