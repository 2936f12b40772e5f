// A five-pilot contest, registered and flown, ready to be collected; the files a collection
// changes, taken and put back whole; and the scripts that collect it, take up an interrupted
// collection and look at where it stopped.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "contest_screens/contest_flow_support.h"

namespace crash {

using flow::ContestFolder;
using flow::Script;
using kstx_test::Exists;
using kstx_test::ReadFile;
using kstx_test::WriteFile;

constexpr int kPilots = 5;
constexpr const char* kJournal = "Active.jnl";
constexpr const char* kReport = "ZOL0001.txt";
constexpr const char* kSeed = "--seed=8";  // the collection's next code comes from it
constexpr int kKilled = 128 + 9;           // the status of a program killed by SIGKILL
constexpr int kScriptEnded = 125;          // the script ended while kstx waited for input

// Unit i's file in the contest folder's units folder.
inline std::string UnitFile(int i) {
  return "units/u" + std::to_string(i) + ".unit";
}

// The files of a contest folder a collection reads or changes; an absent file maps to nothing.
using Files = std::map<std::string, std::string>;

inline std::vector<std::string> CollectionFileNames(int pilots = kPilots) {
  std::vector<std::string> names = {"Active.zol", "TFile.num", kReport, kJournal};
  for (int i = 1; i <= pilots; ++i) names.push_back(UnitFile(i));
  return names;
}

inline Files Take(const ContestFolder& f, int pilots = kPilots) {
  Files files;
  for (const std::string& name : CollectionFileNames(pilots)) {
    if (Exists(f.Path(name))) files[name] = ReadFile(f.Path(name));
  }
  return files;
}

inline void Restore(const ContestFolder& f, const Files& files, int pilots = kPilots) {
  for (const std::string& name : CollectionFileNames(pilots)) {
    std::remove(f.Path(name).c_str());
    const auto it = files.find(name);
    if (it != files.end()) WriteFile(f.Path(name), it->second);
  }
}

// Every file as the other run left it, named in the failure.
inline void ExpectSameFiles(const Files& got, const Files& want, const std::string& what,
                            int pilots = kPilots) {
  for (const std::string& name : CollectionFileNames(pilots)) {
    const auto g = got.find(name);
    const auto w = want.find(name);
    EXPECT_EQ(g != got.end(), w != want.end()) << what << ": " << name << " present";
    if (g != got.end() && w != want.end()) {
      EXPECT_TRUE(g->second == w->second) << what << ": " << name;
    }
  }
}

// Five named units registered into a new list and flown: the folder before a collection.
inline Files BeforeCollection() {
  static const Files files = [] {
    ContestFolder f;
    flow::MakeUnits(f, kPilots);
    Script reg;
    reg.NewList().Register(flow::Units(1, kPilots)).CloseList();
    const auto r = f.Kstx(reg.Quit());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(f.Sim("fly --seed=4242").exit_code, 0);
    return Take(f);
  }();
  return files;
}

// The whole collection, uninterrupted.
inline std::string CollectionScript(int pilots = kPilots) {
  Script s;
  s.Choose(3).Collect(flow::Units(1, pilots)).FinishCollection();
  return s.Quit();
}

// "Collect results" up to its first band, and a look at it; the script then ends.
inline std::string LookScript() {
  Script s;
  s.Choose(3).Text("band.txt");
  return s.Str();
}

// An interrupted collection taken up: Enter on the band, then contestants next to 5. A unit
// still in the port from the run that stopped is not plugged again: plugging powers a unit up,
// and its firmware then computes a new response word, which an uninterrupted collection would
// not have made it do.
inline std::string ResumeScript(int next, const std::string& plugged, int pilots = kPilots) {
  Script s;
  s.Choose(3).Key("ENTER");
  for (int i = next; i <= pilots; ++i) {
    const std::string unit = "u" + std::to_string(i);
    if (i > next || unit != plugged) s.Plug(unit);
    s.Key("ENTER");
  }
  s.FinishCollection();
  return s.Quit();
}

// The contestant the band says the collection goes on with (pilots + 1: only the end is
// left), or 0 when no interrupted collection was found.
inline int ResumePoint(const std::string& band, int pilots) {
  if (band.find("THE LAST COLLECTION WAS INTERRUPTED. ALREADY COLLECTED:") == std::string::npos) {
    return 0;
  }
  if (band.find("\"Press Enter to finish the collection\"") != std::string::npos) return pilots + 1;
  const std::string marker = "Press Enter to go on with contestant no:";
  const size_t at = band.find(marker);
  return at == std::string::npos ? 0 : std::atoi(band.c_str() + at + marker.size());
}

// The folder's files after an uninterrupted collection of the contest.
inline Files ReferenceCollection() {
  static const Files files = [] {
    ContestFolder f;
    Restore(f, BeforeCollection());
    const auto r = f.Kstx(CollectionScript(), kSeed);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Take(f);
  }();
  return files;
}

// Takes up whatever collection the folder holds, as a user would: a look at "Collect results",
// then, from the contestant it asks for, the rest of the collection.
inline void FinishCollection(const ContestFolder& f, const std::string& what,
                             const Files& before = BeforeCollection(), int pilots = kPilots) {
  if (!Exists(f.Path(crash::kJournal)) &&
      ReadFile(f.Path("Active.zol")) != before.at("Active.zol")) {
    return;  // stopped after the collection had ended
  }
  int next = 0;
  // A collection stopped before its journal began starts afresh at the first look.
  for (int look = 0; look < 2 && next == 0; ++look) {
    const auto a = f.Kstx(LookScript(), kSeed);
    ASSERT_EQ(a.exit_code, 125) << what << ": " << a.err;
    next = ResumePoint(ReadFile(f.Shot("band.txt")), pilots);
  }
  ASSERT_GE(next, 1) << what << ": no band " << ReadFile(f.Shot("band.txt"));
  if (next > 1) {
    EXPECT_NE(ReadFile(f.Shot("band.txt")).find("\"Pilot 1"), std::string::npos)
        << what << ": the band names the pilots already collected";
  }
  std::string plugged = ReadFile(f.Path("units/plugged"));
  while (!plugged.empty() && (plugged.back() == '\n' || plugged.back() == ' ')) plugged.pop_back();
  const auto b = f.Kstx(ResumeScript(next, plugged, pilots), kSeed);
  ASSERT_EQ(b.exit_code, 0) << what << ": " << b.err;
}

// The kill points of the crash-test hook (KSTX_TEST_KILL_AFTER): every port access and every
// step of a journal write or a save.
struct KillPoints {
  unsigned long total = 0;
  std::vector<std::pair<unsigned long, std::string>>
      steps;  // the points that are not port accesses
};

// The kill points a run passes, as the hook armed beyond its end lists them.
inline KillPoints PointsOf(const ContestFolder& f, const std::string& script,
                           const std::string& seed = kSeed) {
  const auto r = f.Kstx(script, seed, "KSTX_TEST_KILL_AFTER=999999999999");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  KillPoints points;
  std::istringstream in(r.err);
  std::string line;
  while (std::getline(in, line)) {
    unsigned long n = 0;
    char what[64] = {};
    if (std::sscanf(line.c_str(), "kill point %lu %63[^\n]", &n, what) == 2) {
      points.steps.emplace_back(n, what);
    } else if (std::sscanf(line.c_str(), "kill points: %lu", &n) == 1) {
      points.total = n;
    }
  }
  EXPECT_GT(points.total, 0u) << r.err;
  return points;
}

// The kill points of an uninterrupted collection.
inline KillPoints CollectionKillPoints() {
  ContestFolder f;
  Restore(f, BeforeCollection());
  const KillPoints points = PointsOf(f, CollectionScript());
  ExpectSameFiles(Take(f), ReferenceCollection(), "the armed hook alone");
  return points;
}

// The kill point of a journal record's step: record 0 is the start record (four steps: opened,
// written, flushed, folder flushed), then pilot 1's download record, his reset record, pilot
// 2's, ... (three steps each).
inline unsigned long JournalStep(const KillPoints& points, int record, int step) {
  const size_t at = record == 0 ? static_cast<size_t>(step) : 4 + 3 * (record - 1) + step;
  EXPECT_LT(at, points.steps.size());
  return at < points.steps.size() ? points.steps[at].first : 0;
}

// Where each whole record of a journal ends.
inline std::vector<size_t> RecordEnds(const std::string& journal) {
  std::vector<size_t> ends;
  for (size_t at = 0; at + 2 <= journal.size();) {
    at += 2 + static_cast<uint8_t>(journal[at + 1]) + 4;
    if (at <= journal.size()) ends.push_back(at);
  }
  return ends;
}

// A unit's image without the words its firmware rewrites at each power-up (plugging a unit in
// powers it): the powerings counter and the response word.
inline std::string Settled(std::string image) {
  for (const int16_t a : {records::unit_addr::kPowerings, records::unit_addr::kResponseWord}) {
    image.at(static_cast<size_t>(a)) = 0;
    image.at(static_cast<size_t>(a) + 1) = 0;
  }
  return image;
}

// The contest file, the counter and the report as the uninterrupted collection leaves them (and
// no second report), no journal, and every unit with the same figures, code, ident and rules.
inline void ExpectSettledAsReference(const ContestFolder& f, const std::string& what) {
  const Files want = ReferenceCollection();
  for (const char* name : {"Active.zol", "TFile.num", kReport}) {
    EXPECT_TRUE(ReadFile(f.Path(name)) == want.at(name)) << what << ": " << name;
  }
  EXPECT_FALSE(Exists(f.Path(kJournal))) << what;
  EXPECT_FALSE(Exists(f.Path("ZOL0002.txt"))) << what;
  for (int i = 1; i <= kPilots; ++i) {
    const std::string unit = UnitFile(i);
    EXPECT_TRUE(Settled(ReadFile(f.Path(unit))) == Settled(want.at(unit))) << what << ": " << unit;
  }
}

}  // namespace crash
