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

#include "contest/interrupted_collection_support.h"

namespace {

using crash::ContestFolder;
using crash::Files;
using kstx_test::Exists;
using kstx_test::InventoryLines;
using kstx_test::Quote;
using kstx_test::ReadFile;
using kstx_test::RunCommand;

constexpr int kKilled = 128 + 9;

struct KillPoints {
  unsigned long total = 0;
  std::vector<std::pair<unsigned long, std::string>>
      steps;  // the points that are not port accesses
};

// The kill points of an uninterrupted collection, as the armed hook lists them at its end.
KillPoints CollectionKillPoints() {
  ContestFolder f;
  crash::Restore(f, crash::BeforeCollection());
  const auto r =
      f.Kstx(crash::CollectionScript(), crash::kSeed, "KSTX_TEST_KILL_AFTER=999999999999");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  crash::ExpectSameFiles(crash::Take(f), crash::ReferenceCollection(), "the armed hook alone");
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
