// A season as kstx-results reads it: 100 results files of 30 pilots each, written by the report
// writer into a scratch folder.
//
// BM_SeasonFromFiles: every file read and checked, the standings worked out and Season.csv made
// (what `kstx-results season --csv` does). BM_SeasonSheet: the same standings as the PDF sheet.
// BM_ResultsSheet: one contest's A4 sheet. BM_RefuseHitLineFlood: a hostile file refused. The
// counter "max_rss_MB" is the process's peak resident memory so far.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "contest/collection_figures.h"
#include "contest/contest_record.h"
#include "contest/order_of_merit.h"
#include "contest/results_file.h"
#include "contest/results_report.h"
#include "contest/season.h"
#include "files/files.h"
#include "results/csv_export.h"
#include "results/pdf_sheet.h"

namespace {

constexpr int kContests = 100;
constexpr int kPilots = 30;

double MaxRssMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Contest c: pilots of a pool of 40 with figures that change from contest to contest, taken
// and ranked as a collection does, so that every report is one the reader takes.
contest::ContestRecord ContestOf(int c) {
  contest::ContestRecord r;
  r.PilotCount = kPilots;
  for (int p = 1; p <= kPilots; ++p) {
    const int pilot = (p * 7 + c * 3) % 40;
    r.PilotNames[p].Assign("Club pilot " + std::to_string(pilot));
  }
  for (int t = 1; t <= kPilots; ++t) {
    std::array<uint8_t, 32> table{};
    for (int s = 1; s <= kPilots; ++s) {
      if (s != t && (s + t + c) % 9 == 0)
        table[static_cast<size_t>(s)] = static_cast<uint8_t>(1 + (s * 3 + t + c) % 4);
    }
    table[0] = static_cast<uint8_t>((t + c) % 3);  // hits from ident 0
    contest::TakeFigures(r, static_cast<int16_t>(t),
                         static_cast<int16_t>(t == c % kPilots ? 32500 : 50 + (t * 13 + c) % 40),
                         table);
  }
  contest::BuildHitMatrix(r);
  return contest::RankPilots(r);
}

// The season's files, in a folder of this run's own, removed when the run ends.
class SeasonFolder {
 public:
  SeasonFolder() {
    dir_ = (std::filesystem::temp_directory_path() / "kstx-season-bench-XXXXXX").string();
    if (::mkdtemp(dir_.data()) == nullptr) std::abort();
    for (int c = 1; c <= kContests; ++c) {
      const std::string name = contest::ResultsFileNameFor(static_cast<int16_t>(c));
      files::WriteWholeFile(
          dir_ + "/" + name,
          ResultsReportText(ContestOf(c), name, platform::DateTime{2026, 5, c % 28 + 1, 0, 14, 7}));
    }
  }
  ~SeasonFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  SeasonFolder(const SeasonFolder&) = delete;
  SeasonFolder& operator=(const SeasonFolder&) = delete;
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

const std::string& Folder() {
  static const SeasonFolder folder;
  return folder.Dir();
}

std::vector<contest::SeasonContest> ReadSeason() {
  std::vector<contest::SeasonContest> contests;
  for (int c = 1; c <= kContests; ++c) {
    const std::string name = contest::ResultsFileNameFor(static_cast<int16_t>(c));
    contest::ReportProblem problem;
    auto report = contest::ReadResultsReport(Folder() + "/" + name, &problem);
    if (!report) std::abort();
    contests.push_back({contest::ReportStem(name), std::move(*report)});
  }
  return contests;
}

void BM_SeasonFromFiles(benchmark::State& state) {
  Folder();
  for (auto _ : state) {
    const contest::SeasonStandings s = ComputeSeason(ReadSeason(), {});
    benchmark::DoNotOptimize(results::SeasonCsv(s));
  }
  state.counters["max_rss_MB"] = MaxRssMegabytes();
}
BENCHMARK(BM_SeasonFromFiles)->Unit(benchmark::kMillisecond);

void BM_SeasonSheet(benchmark::State& state) {
  contest::SeasonRules rules;
  rules.best = 10;
  const contest::SeasonStandings s = ComputeSeason(ReadSeason(), rules);
  const std::string out = Folder() + "/Season.pdf";
  for (auto _ : state) {
    std::string error;
    if (!results::WriteSeasonSheet(s, out, &error)) state.SkipWithError(error.c_str());
  }
  state.counters["max_rss_MB"] = MaxRssMegabytes();
}
BENCHMARK(BM_SeasonSheet)->Unit(benchmark::kMillisecond);

void BM_ResultsSheet(benchmark::State& state) {
  const std::vector<contest::SeasonContest> contests = ReadSeason();
  const std::string out = Folder() + "/ZOL0001.pdf";
  for (auto _ : state) {
    std::string error;
    if (!results::WriteResultsSheet(contests[0].report, "ZOL0001", out, &error)) {
      state.SkipWithError(error.c_str());
    }
  }
  state.counters["max_rss_MB"] = MaxRssMegabytes();
}
BENCHMARK(BM_ResultsSheet)->Unit(benchmark::kMillisecond);

// A 58 KB file of 2,000 "1 hit on NAME" lines naming pilots in no ranking row: refused at the
// 30th line of its block, whatever follows.
void BM_RefuseHitLineFlood(benchmark::State& state) {
  std::string text =
      "Combat Session file ZOL0001.txt\r\nSession marked on 1 May 2026 at 14:07\r\n\r\n"
      "RESULTS IN ORDER OF MERIT\r\n\r\n"
      "RANKING  NAME                  HITS    HITS      AMMO\r\n"
      "                               MADE   AGAINST    USED\r\n"
      "    1   Anna                  2000       0        20\r\n"
      "*******************************************\r\nDETAILS FOR: Anna\r\n"
      "RANKED:       1st\r\nHITS MADE: 2000\r\n";
  for (int i = 0; i < 2000; ++i) text += "           1 hit on Pilot " + std::to_string(i) + "\r\n";
  text += "\r\nHITS SUFFERED: 0\r\nAMMO USED: 20\r\n\r\n";
  for (auto _ : state) {
    contest::ReportProblem problem;
    if (contest::ParseResultsReport(text, &problem)) state.SkipWithError("the file was taken");
  }
  state.counters["bytes"] = static_cast<double>(text.size());
  state.counters["max_rss_MB"] = MaxRssMegabytes();
}
BENCHMARK(BM_RefuseHitLineFlood)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
