/*
 * Pins the results report to exact text and the report counter to exact file contents. Tests that
 * write use relative names while a ScratchDir is alive: they put a number into TFile.num, call
 * WriteResultsFile on the global CurrentContest, then look at the counter, ResultsFileName and the
 * report. Such a test installs a back end with a fixed clock first, because the report carries the
 * date and time of marking. Tests of wording alone pass their own record and time to
 * ResultsReportText and write no file.
 */
#include "contest/results_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless.h"
#include "contest/contest_record.h"
#include "contest/order_of_merit.h"
#include "runtime/system.h"
#include "support/scratch_dir.h"

namespace {

// A headless back end whose clock starts at the given local date and time.
void InstallClock(const std::string& clock) {
  backends::HeadlessConfig config;
  config.clock = clock;
  config.throw_on_script_end = true;
  std::string error;
  auto backend = backends::HeadlessBackend::Create(config, &error);
  ASSERT_TRUE(backend) << error;
  // The runtime owns the back end from here on; TearDown makes it let go.
  runtime::InstallBackend(std::move(backend));
}

class ResultsFile : public testing::Test {
 protected:
  // Runs before dir_ is destroyed, so the back end goes while the scratch folder is still there.
  // It also runs after tests that installed no clock.
  void TearDown() override { runtime::ReleaseBackend(); }
  ScratchDir dir_;
};

TEST_F(ResultsFile, ReportForTheFixtureContestMatchesByteForByte) {
  // The expected report contains this date and time, so the clock and results_fixture.txt have to
  // change together.
  InstallClock("2024-03-09T09:05");
  std::filesystem::copy_file(ContestFixture("results_fixture.zol"), "Active.zol");
  WriteFileBytes("TFile.num", "6\r\n");

  contest::LoadContestRecord();
  // Ranking has to come between loading and writing, as the report lists pilots by the places it
  // sets.
  contest::OrderOfMerit();
  // The places, flags and omitted count match the ranking the fixture was made with.
  const contest::ContestRecordBytes ranked = contest::EncodeContestRecord(contest::CurrentContest);
  // Compared before the report is written, so that a wrong ranking shows up apart from a wrong
  // layout.
  EXPECT_EQ(std::string(ranked.begin(), ranked.end()),
            ReadFileBytes(ContestFixture("results_ranked.zol")));
  contest::WriteResultsFile();

  EXPECT_EQ(contest::ResultsFileName, "ZOL0007.txt");
  EXPECT_EQ(ReadFileBytes("TFile.num"), "7");
  EXPECT_EQ(ReadFileBytes("ZOL0007.txt"), ReadFileBytes(ContestFixture("results_fixture.txt")));
  EXPECT_EQ(ReadFileBytes("Active.zol"), ReadFileBytes(ContestFixture("results_fixture.zol")))
      << "the report leaves the contest file alone";
}

TEST_F(ResultsFile, CounterIsIncrementedAndNamesTheReport) {
  struct Case {
    std::string counter;  // file contents before
    std::string after;    // file contents after
    std::string name;
  };
  // The number is the counter plus one, filled up with zeros in front to four characters: 6 gives
  // "7" and so 0007, while 10000 already has five and stays as it is. The sign counts as a
  // character, so -4 becomes 00-4. Blanks and line ends around the old number are accepted but not
  // written back.
  const Case cases[] = {
      {"6", "7", "ZOL0007.txt"},
      {"  6\r\n", "7", "ZOL0007.txt"},
      {"0", "1", "ZOL0001.txt"},
      {"98", "99", "ZOL0099.txt"},
      {"999", "1000", "ZOL1000.txt"},
      {"9999", "10000", "ZOL10000.txt"},
      {"32767", "-32768", "ZOL-32768.txt"},  // 16-bit wrap
      {"-32768", "-32767", "ZOL-32767.txt"},
      {"-5", "-4", "ZOL00-4.txt"},  // padded by the length of the decimal text
  };
  InstallClock("2024-01-01T00:00");
  contest::CurrentContest = contest::ContestRecord{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    WriteFileBytes("TFile.num", c.counter);
    contest::WriteResultsFile();
    EXPECT_EQ(ReadFileBytes("TFile.num"), c.after);
    EXPECT_EQ(contest::ResultsFileName, c.name);
    EXPECT_TRUE(std::filesystem::exists(c.name));
    contest::RestoreResultsFileName();  // reads back what was written, without changing it
    EXPECT_EQ(contest::ResultsFileName, c.name);
    EXPECT_EQ(ReadFileBytes("TFile.num"), c.after);
    std::filesystem::remove(c.name);  // the next case's counter may name it again
  }
}

// A counter put back (a re-install, an old copy of the folder) never makes a report replace an
// earlier one: the report takes the first free number and the counter follows it.
TEST_F(ResultsFile, AnExistingReportIsNeverOverwritten) {
  struct Case {
    std::string what;
    std::string counter;
    std::vector<std::string> existing;
    std::string after;
    std::string name;
  };
  // With the counter at 6, the numbers 7, 8 and 9 are taken, the second by a name in other case,
  // so the report becomes 10. With the counter at 1, number 2 is free at once and the existing 3
  // plays no part. From 32766, number 32767 is taken and the step after it wraps to -32768.
  const Case cases[] = {
      {"the next report exists", "0", {"ZOL0001.txt"}, "2", "ZOL0002.txt"},
      {"a run of them, in another case",
       "6",
       {"ZOL0007.txt", "zol0008.TXT", "ZOL0009.txt"},
       "10",
       "ZOL0010.txt"},
      {"a gap is not filled", "1", {"ZOL0003.txt"}, "2", "ZOL0002.txt"},
      {"across the 16-bit wrap", "32766", {"ZOL32767.txt"}, "-32768", "ZOL-32768.txt"},
  };
  InstallClock("2024-01-01T00:00");
  contest::CurrentContest = contest::ContestRecord{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case, since reports left by one case would occupy numbers in the next.
    ScratchDir dir;
    WriteFileBytes("TFile.num", c.counter);
    for (const std::string& name : c.existing) WriteFileBytes(name, "an earlier report");
    contest::WriteResultsFile();
    EXPECT_EQ(contest::ResultsFileName, c.name);
    EXPECT_EQ(ReadFileBytes("TFile.num"), c.after);
    // The heading must carry the number finally taken, not the first one tried.
    EXPECT_NE(ReadFileBytes(c.name).find("Combat Session file " + c.name), std::string::npos);
    for (const std::string& name : c.existing) {
      EXPECT_EQ(ReadFileBytes(name), "an earlier report") << name;
    }
  }
}

TEST_F(ResultsFile, RestoreNamesTheLatestReportWithoutWriting) {
  WriteFileBytes("TFile.num", "12\n");
  // Emptied so that a name left by an earlier test cannot pass for the one read from the counter.
  contest::ResultsFileName.clear();
  contest::RestoreResultsFileName();
  EXPECT_EQ(contest::ResultsFileName, "ZOL0012.txt");
  EXPECT_EQ(ReadFileBytes("TFile.num"), "12\n");
  EXPECT_EQ(contest::ResultsFileNameFor(12345), "ZOL12345.txt");
}

TEST_F(ResultsFile, EmptyContestGivesOnlyTheHeader) {
  contest::ContestRecord r;
  r.PilotCount = 4;
  r.OmittedCount = 4;  // every pilot omitted
  for (int p = 1; p <= 4; ++p) r.Places[p] = contest::kOmittedPlace;
  r.PilotNames[1].Assign("Nobody");
  // The fourth figure of the DateTime does not show in the text; the 23 and 59 after it are the
  // hour and minute. Pilot 1's name is in the record but must not appear, as he holds no place.
  EXPECT_EQ(
      contest::ResultsReportText(r, "ZOL0001.txt", platform::DateTime{2023, 12, 31, 0, 23, 59}),
      "Combat Session file ZOL0001.txt\r\n"
      "Session marked on 31 December 2023 at 23:59\r\n"
      "\r\n"
      "RESULTS IN ORDER OF MERIT\r\n"
      "\r\n"
      "RANKING  NAME                  HITS    HITS      AMMO\r\n"
      "                               MADE   AGAINST    USED\r\n");
}

TEST_F(ResultsFile, DateLineNamesTheMonthAndPadsOnlyTheMinute) {
  const char* const months[] = {"January",   "February", "March",    "April",
                                "May",       "June",     "July",     "August",
                                "September", "October",  "November", "December"};
  struct Case {
    int day, month, year, hour, minute;
    std::string line;
  };
  const Case cases[] = {
      {9, 3, 2024, 9, 5, "Session marked on 9 March 2024 at 9:05"},
      {1, 7, 1999, 14, 30, "Session marked on 1 July 1999 at 14:30"},
      {28, 2, 2025, 0, 7, "Session marked on 28 February 2025 at 0:07"},
      {10, 10, 2010, 10, 10, "Session marked on 10 October 2010 at 10:10"},
      {5, 1, 2001, 23, 0, "Session marked on 5 January 2001 at 23:00"},
  };
  contest::ContestRecord r;
  for (const Case& c : cases) {
    platform::DateTime when;
    when.day = c.day, when.month = c.month, when.year = c.year;
    when.hour = c.hour, when.minute = c.minute;
    const std::string text = contest::ResultsReportText(r, "X", when);
    // The date is the second line: skip past the first line end, two characters long, and take the
    // text up to the next one.
    const size_t start = text.find("\r\n") + 2;
    EXPECT_EQ(text.substr(start, text.find("\r\n", start) - start), c.line);
  }
  // The cases above name only five of the months; this loop goes through all twelve. The blanks
  // around the name make it match as a whole word.
  for (int m = 1; m <= 12; ++m) {
    platform::DateTime when;
    when.month = m;
    EXPECT_NE(contest::ResultsReportText(r, "X", when).find(std::string(" ") + months[m - 1] + " "),
              std::string::npos)
        << m;
  }
}

TEST_F(ResultsFile, DamagedCountsAndNamesStayInsideTheTables) {
  contest::ContestRecord r;
  r.PilotCount = 32767;
  // Plainly subtracted, a negative omitted count would lengthen the list: 30 - (-100) is 130 rows.
  r.OmittedCount = -100;
  for (int p = 1; p < contest::kPilotTableSize; ++p) {
    r.Places[p] = static_cast<uint8_t>(p);
    // A length far beyond the name column; the row for place 30 below shows the name cut to the
    // column, with the figures still in line.
    r.PilotNames[p].Length = 200;
    r.PilotNames[p].Chars.fill('n');
    r.HitMatrix[p][31] = 5;  // beyond the 30 listed pilots: never listed
  }
  const std::string text = contest::ResultsReportText(r, "ZOL0002.txt", platform::DateTime{});
  EXPECT_NE(text.find("   30   nnnnnnnnnnnnnnnnnnnn     0       0         0\r\n"),
            std::string::npos);
  // Pilot 31 holds place 31 in the table, yet the list has to end with row 30.
  EXPECT_EQ(text.find("   31   "), std::string::npos);
  EXPECT_EQ(text.find("hits on"), std::string::npos);
}

// EXPECT_EXIT runs its statement in a child process, so files it changed would be seen here while
// this process's globals stay as they were. Text that is no number ends with code 106, a missing
// counter with code 2.
TEST(ResultsFileDeathTest, CounterNotANumberStopsBeforeWritingAnything) {
  ScratchDir dir;
  contest::CurrentContest = contest::ContestRecord{};
  WriteFileBytes("TFile.num", "seven");
  EXPECT_EXIT(contest::WriteResultsFile(), testing::ExitedWithCode(106), "TFile.num");
  EXPECT_EQ(ReadFileBytes("TFile.num"), "seven");
  EXPECT_EXIT(contest::RestoreResultsFileName(), testing::ExitedWithCode(106), "TFile.num");
  std::filesystem::remove("TFile.num");
  EXPECT_EXIT(contest::WriteResultsFile(), testing::ExitedWithCode(2), "TFile.num");
  size_t files = 0;
  // The counter was removed above, so the folder must be empty: neither a report nor a new counter
  // was begun.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    ++files;
    ADD_FAILURE() << "unexpected file " << e.path();
  }
  EXPECT_EQ(files, 0u);
}

}  // namespace
