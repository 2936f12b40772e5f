// The results report read back: what the writer wrote for a contest record comes back as the
// record's figures, and the season's matching of names.
#include "contest/results_report.h"

#include <gtest/gtest.h>

#include <string>

#include "contest/collection_figures.h"
#include "contest/contest_record.h"
#include "contest/order_of_merit.h"
#include "contest/results_file.h"
#include "contest/season.h"
#include "support/scratch_dir.h"

namespace {

// The fixture contest (23 ranked pilots, an omitted one, continuous fire, hits from ident 0)
// written and read back: every figure of every ranked pilot returns. The fixture's omitted
// pilot keeps figures of an earlier collection, which the report lists as hits on him though
// they are in no total: that report is refused where it names him; cleared as the collection
// clears an omitted pilot, it reads back.
TEST(ResultsReport, WhatTheWriterWritesReadsBackAsTheRecord) {
  const std::string bytes = ReadFileBytes(ContestFixture("results_fixture.zol"));
  contest::CurrentContest =
      contest::DecodeContestRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
  contest::OrderOfMerit();
  {
    contest::ReportProblem problem;
    EXPECT_FALSE(contest::ParseResultsReport(
        contest::ResultsReportText(contest::CurrentContest, "ZOL0007.txt",
                                   platform::DateTime{2024, 3, 9, 6, 9, 5, 0, 0}),
        &problem));
    EXPECT_EQ(problem.line, 37);
    EXPECT_NE(problem.what.find("\"Dave\": no pilot of that name is in the ranking"),
              std::string::npos)
        << problem.what;
  }
  for (int p = 1; p <= contest::ListedPilotCount(contest::CurrentContest); ++p) {
    if (contest::CurrentContest.OmittedFlags[p] != 0) {
      contest::TakeOmission(contest::CurrentContest, static_cast<int16_t>(p));
    }
  }
  contest::BuildHitMatrix(contest::CurrentContest);
  const contest::ContestRecord& r = contest::CurrentContest;
  const std::string text =
      contest::ResultsReportText(r, "ZOL0007.txt", platform::DateTime{2024, 3, 9, 6, 9, 5, 0, 0});
  contest::ReportProblem problem;
  const auto report = contest::ParseResultsReport(text, &problem);
  ASSERT_TRUE(report) << problem.line << ": " << problem.what;
  EXPECT_EQ(report->session_file, "ZOL0007.txt");
  EXPECT_EQ(report->day * 10000 + report->month * 100 + report->hour, 90309);
  EXPECT_EQ(report->year, 2024);
  EXPECT_EQ(report->minute, 5);
  ASSERT_EQ(report->pilots.size(), static_cast<size_t>(contest::RankedPilotCount(r)));
  const int pilots = contest::ListedPilotCount(r);
  for (const contest::ReportPilot& rp : report->pilots) {
    int p = 1;
    while (p <= pilots && r.Places[p] != rp.place) ++p;
    ASSERT_LE(p, pilots);
    SCOPED_TRACE(ContestPilotName(r, p));
    EXPECT_EQ(rp.name, ContestPilotName(r, p));
    EXPECT_EQ(rp.hits_made, r.HitsMade[p]);
    EXPECT_EQ(rp.hits_against, r.HitsAgainst[p]);
    EXPECT_EQ(rp.continuous, r.AmmoUsed[p] > 32000);
    if (!rp.continuous) {
      EXPECT_EQ(rp.ammo_used, r.AmmoUsed[p]);
    }
    size_t on = 0, by = 0;
    for (int l = 1; l <= pilots; ++l) {
      if (l == p) continue;
      if (r.HitMatrix[p][l] != 0) {
        ASSERT_LT(on, rp.hits_on.size());
        EXPECT_EQ(rp.hits_on[on].pilot, ContestPilotName(r, l));
        EXPECT_EQ(rp.hits_on[on++].hits, r.HitMatrix[p][l]);
      }
      if (r.DownloadedHits[p][l] != 0) {
        ASSERT_LT(by, rp.hit_by.size());
        EXPECT_EQ(rp.hit_by[by].pilot, ContestPilotName(r, l));
        EXPECT_EQ(rp.hit_by[by++].hits, r.DownloadedHits[p][l]);
      }
    }
    EXPECT_EQ(on, rp.hits_on.size());
    EXPECT_EQ(by, rp.hit_by.size());
  }
}

TEST(Season, NamesMatchIgnoringCaseAndTrailingBlanksInEveryAlphabetTheUnitsHold) {
  EXPECT_EQ(contest::SeasonNameKey("ANN  "), contest::SeasonNameKey("ann"));
  // The accented letter is two bytes in UTF-8, so folding only the ASCII letters would leave these
  // keys different.
  EXPECT_EQ(contest::SeasonNameKey("REN\xc3\x89"),
            contest::SeasonNameKey("ren\xc3\xa9"));  // E acute
  EXPECT_NE(contest::SeasonNameKey("Ann B"), contest::SeasonNameKey("AnnB"));
  EXPECT_NE(contest::SeasonNameKey("  Ann"), contest::SeasonNameKey("Ann"))
      << "only trailing blanks are ignored";
  // An empty entry or a negative number spoils the whole list, whereas zero points are allowed.
  EXPECT_FALSE(contest::ParsePointsList("10,,8"));
  EXPECT_FALSE(contest::ParsePointsList("-1"));
  EXPECT_EQ(*contest::ParsePointsList("10,8,0"), (std::vector<int>{10, 8, 0}));
}

}  // namespace
