// kstx-results on files that a collection can never write, and on files as a director's disk
// gives them: each contradiction refused with its line and nothing written; the same contest
// twice in a season; names holding a NUL; DOS names; two pilots of one name; CSV cells that a
// spreadsheet would run; a counter file that holds no number.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "results/results_support.h"

namespace {

using flow::ContestFolder;
using results_test::Crlf;
using results_test::Flight;
using results_test::FlyContest;
using results_test::Quote;
using results_test::ReadFile;
using results_test::Results;
using results_test::RunCommand;
using results_test::WriteFile;

const std::vector<std::string> kHeading = {"Combat Session file ZOL0001.txt",
                                           "Session marked on 1 May 2026 at 14:07",
                                           "",
                                           "RESULTS IN ORDER OF MERIT",
                                           "",
                                           "RANKING  NAME                  HITS    HITS      AMMO",
                                           "                               MADE   AGAINST    USED"};

// Anna 3 hits on Ben, Ben 1 hit on Anna, Anna hit 2 more times from ident 0.
std::vector<std::string> Good() {
  // The figures agree with each other wherever the report states them twice. Anna's row says 3
  // made and 3 against, and her block repeats both; her 3 hits on Ben stand again as "Hit by Anna
  // 3 times" in Ben's block. Her "Hit by" lines add up to 1 of the 3 suffered, which is allowed:
  // the suffered figure may be larger than its lines, because hits from ident 0 have no line. The
  // numbers at the line ends are line numbers of the report, and the cases below use them.
  std::vector<std::string> l = kHeading;
  l.insert(l.end(), {"    1   Anna                     3       3        20",  // 8
                     "    2   Ben                      1       3        30",  // 9
                     "*******************************************",
                     "DETAILS FOR: Anna",
                     "RANKED:       1st",
                     "HITS MADE: 3",  // 13
                     "           3 hits on Ben",
                     "",
                     "HITS SUFFERED: 3",  // 16
                     "           Hit by Ben 1 time",
                     "AMMO USED: 20",
                     "",
                     "*******************************************",  // 20
                     "DETAILS FOR: Ben",
                     "RANKED:       2nd",
                     "HITS MADE: 1",  // 23
                     "           1 hit on Anna",
                     "",
                     "HITS SUFFERED: 3",  // 26
                     "           Hit by Anna 3 times",
                     "AMMO USED: 30",
                     ""});
  return l;
}

// The report as ZOL0001.txt, the latest of the folder.
void Put(const ContestFolder& f, const std::string& bytes) {
  // The counter holds the number of the latest file, so a command that names no file reads
  // ZOL0001.txt.
  WriteFile(f.Path("ZOL0001.txt"), bytes);
  WriteFile(f.Path("TFile.num"), "1");
}

// Returns a copy of the report with whole lines replaced. Lines are numbered from 1, as in the
// program's messages, so {13, ...} changes element 12. A number of 0 or past the end makes at()
// throw instead of changing some other line.
std::vector<std::string> With(std::vector<std::string> lines,
                              const std::vector<std::pair<size_t, std::string>>& changes) {
  for (const auto& [line, text] : changes) lines.at(line - 1) = text;
  return lines;
}

// One report whose lines are well formed one by one but disagree with each other, and the refusal
// it must get.
struct Contradiction {
  const char* name;
  std::vector<std::string> lines;
  // The line of the report the message must name, counted from 1.
  int line;
  // A part of the message, enough to tell this refusal from the others.
  const char* says;
};

// GoogleTest finds this function through the type's namespace and uses it to show a parameter.
// Without it the struct would be printed as raw bytes.
void PrintTo(const Contradiction& c, std::ostream* os) {
  *os << c.name;
}

class Contradictions : public testing::TestWithParam<Contradiction> {};

// The unchanged report goes first and must be accepted, so a refusal afterwards comes from the
// changed lines and not from something else in the file or the folder.
TEST_P(Contradictions, AreRefusedWithTheirLineAndNothingIsWritten) {
  const Contradiction& c = GetParam();
  ContestFolder f;
  Put(f, Crlf(Good()));
  // This run writes ZOL0001.csv. It is removed right after, since the last loop would otherwise
  // find it and take it for output of a refused run.
  ASSERT_EQ(Results(f, "csv").exit_code, 0) << "the file before it was changed";
  ::unlink(f.Path("ZOL0001.csv").c_str());
  Put(f, Crlf(c.lines));
  // Each command that reads a report has to refuse it in the same way, whatever it would have
  // written. The season gets no file names here and takes the reports it finds in the folder.
  for (const char* command : {"csv", "html", "sheet", "season --csv"}) {
    const auto r = Results(f, command);
    EXPECT_EQ(r.exit_code, 65) << command << ": " << r.err;
    EXPECT_NE(r.err.find("ZOL0001.txt:" + std::to_string(c.line) + ": "), std::string::npos)
        << command << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << command << ": " << r.err;
    EXPECT_EQ(r.out, "");
  }
  for (const char* out : {"ZOL0001.csv", "ZOL0001.html", "ZOL0001.pdf", "Season.csv"}) {
    // stat fails when there is no such file, so a result other than 0 means nothing was written
    // under that name.
    struct stat st;
    EXPECT_NE(::stat(f.Path(out).c_str(), &st), 0) << out << " was written";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, Contradictions,
    testing::Values(
        Contradiction{"place 1 made fewer hits than place 2",
                      With(Good(), {{9, "    2   Ben                      5       3        30"},
                                    {8, "    1   Anna                     3       7        20"},
                                    {16, "HITS SUFFERED: 7"},
                                    {17, "           Hit by Ben 5 times"},
                                    {23, "HITS MADE: 5"},
                                    {24, "           5 hits on Anna"}}),
                      9, "the ranking is not in the order of merit"},
        Contradiction{"HITS MADE 9 while the lines add up to 3",
                      With(Good(), {{8, "    1   Anna                     9       3        20"},
                                    {13, "HITS MADE: 9"}}),
                      13, "HITS MADE 9 of \"Anna\" but its \"hits on\" lines add up to 3"},
        Contradiction{"Anna: 3 hits on Ben while Ben's block says Hit by Anna 7 times",
                      With(Good(), {{27, "           Hit by Anna 7 times"},
                                    {9, "    2   Ben                      1       7        30"},
                                    {26, "HITS SUFFERED: 7"}}),
                      14, "\"Hit by Anna 7 times\" (line 27)"},
        Contradiction{"HITS SUFFERED 0 with Hit by lines",
                      With(Good(), {{9, "    2   Ben                      1       0        30"},
                                    {26, "HITS SUFFERED: 0"}}),
                      26, "HITS SUFFERED 0 of \"Ben\" but its \"Hit by\" lines add up to 3"},
        Contradiction{"a hit on a pilot who is not in the ranking",
                      With(Good(), {{14, "           3 hits on Cyd"}}), 14,
                      "\"Cyd\": no pilot of that name is in the ranking"},
        Contradiction{"a Hit by line its shooter's block does not have",
                      [] {
                        std::vector<std::string> l = With(
                            Good(), {{9, "    2   Ben                      0       3        30"},
                                     {23, "HITS MADE: 0"}});
                        l.erase(l.begin() + 23);
                        return l;
                      }(),
                      17, "\"Anna\" is hit by \"Ben\" 1 time, but \"Ben\"'s details have no"}));

// The rows above whose figures stay in order but whose ranking is reversed.
TEST(ResultsChecks, ARankingOutOfTheOrderOfMeritIsRefusedAtTheRow) {
  std::vector<std::string> l = kHeading;
  l.insert(l.end(), {"    1   Ben                      1       3        30",
                     "    2   Anna                     3       3        20",
                     "*******************************************",
                     "DETAILS FOR: Ben",
                     "RANKED:       1st",
                     "HITS MADE: 1",
                     "           1 hit on Anna",
                     "",
                     "HITS SUFFERED: 3",
                     "           Hit by Anna 3 times",
                     "AMMO USED: 30",
                     "",
                     "*******************************************",
                     "DETAILS FOR: Anna",
                     "RANKED:       2nd",
                     "HITS MADE: 3",
                     "           3 hits on Ben",
                     "",
                     "HITS SUFFERED: 3",
                     "           Hit by Ben 1 time",
                     "AMMO USED: 20",
                     ""});
  ContestFolder f;
  Put(f, Crlf(l));
  const auto r = Results(f, "csv");
  EXPECT_EQ(r.exit_code, 65);
  EXPECT_NE(r.err.find("ZOL0001.txt:9: the ranking is not in the order of merit: \"Anna\" in "
                       "place 2 has better figures than \"Ben\" in place 1"),
            std::string::npos)
      << r.err;
  // Equal figures may stand in either order.
  l[7] = "    1   Ben                      3       3        20";
  // These changes carry Ben's new row through both blocks: 3 hits made on Anna, 3 suffered from
  // her and 20 shots. Both pilots then have 3, 3 and 20. If one of the lines kept its old figure,
  // the file would be refused for that and the tie would not be tested.
  l[12] = "HITS MADE: 3";
  l[13] = "           3 hits on Anna";
  l[16] = "           Hit by Anna 3 times";
  l[23] = "           3 hits on Ben";
  l[26] = "           Hit by Ben 3 times";
  l[17] = "AMMO USED: 20";
  Put(f, Crlf(l));
  const auto tie = Results(f, "csv");
  EXPECT_EQ(tie.exit_code, 0) << tie.err;
}

// 2,000 "N hits on NAME" lines naming pilots in no ranking row: 58 KB that once took 7.9 GB.
// The child's address space is capped at 512 MB, so a reader that grows with the lines fails
// (not under AddressSanitizer, whose shadow memory needs far more address space).
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kMemoryCap = "";
#else
// ulimit counts in units of 1024 bytes, so 524288 is 512 MB. The text is put in front of the
// command, so the limit holds for the shell that starts kstx-results and not for the test itself.
constexpr const char* kMemoryCap = "ulimit -v 524288; ";
#endif
TEST(ResultsChecks, AFileOfThousandsOfHitLinesIsRefusedInBoundedMemory) {
  // The row, HITS MADE and the 2,000 lines of one hit agree on 2000, so the sum is no reason for
  // the refusal.
  std::vector<std::string> l = kHeading;
  l.insert(l.end(), {"    1   Anna                  2000       0        20",
                     "*******************************************", "DETAILS FOR: Anna",
                     "RANKED:       1st", "HITS MADE: 2000"});
  for (int i = 0; i < 2000; ++i) l.push_back("           1 hit on Pilot " + std::to_string(i));
  l.insert(l.end(), {"", "HITS SUFFERED: 0", "AMMO USED: 20", ""});
  const std::string bytes = Crlf(l);
  // Makes sure the file is large enough for the test to mean something, should the lines above be
  // shortened.
  ASSERT_GT(bytes.size(), 50000u);
  ContestFolder f;
  Put(f, bytes);
  // The sheet and the page show who hit whom, and so does the hits table, so each of these
  // commands has to deal with the "hits on" lines.
  for (const char* command : {"sheet", "html", "csv --hits"}) {
    const auto r =
        RunCommand(std::string(kMemoryCap) + Quote(kstx_test::BuildDir() + "/kstx-results") +
                   " --dir=" + Quote(f.Dir()) + " " + command);
    EXPECT_EQ(r.exit_code, 65) << command << ": " << r.err;
    EXPECT_NE(r.err.find("ZOL0001.txt:42: more than 29 \"hits on\" lines"), std::string::npos)
        << r.err;
  }
}

TEST(ResultsChecks, ThirtyOnePilotsWithTheOmittedOnesAreRefused) {
  // A contest holds at most 30 pilots, and omitted pilots have no row: they appear just as names
  // in "Hit by" lines. One ranked pilot can therefore be hit by 29 others, and this report stands
  // exactly at that limit.
  std::vector<std::string> l = kHeading;
  l.insert(l.end(), {"    1   Anna                     0      29        20",
                     "*******************************************", "DETAILS FOR: Anna",
                     "RANKED:       1st", "HITS MADE: 0", "", "HITS SUFFERED: 29"});
  for (int i = 0; i < 29; ++i)
    l.push_back("           Hit by Pilot " + std::to_string(i) + " 1 time");
  l.insert(l.end(), {"AMMO USED: 20", ""});
  ContestFolder f;
  Put(f, Crlf(l));
  EXPECT_EQ(Results(f, "csv").exit_code, 0) << "30 pilots: 1 ranked, 29 omitted";
  // The row, the HITS SUFFERED line (element 13) and the list are all raised to 30, so the figures
  // agree and the number of lines is the reason for the refusal.
  l[7] = "    1   Anna                     0      30        20";
  l[13] = "HITS SUFFERED: 30";
  // Two places before the end is just ahead of "AMMO USED", so the new line joins the end of the
  // "Hit by" list.
  l.insert(l.end() - 2, "           Hit by Pilot 29 1 time");
  Put(f, Crlf(l));
  const auto r = Results(f, "csv");
  EXPECT_EQ(r.exit_code, 65);
  EXPECT_NE(r.err.find("more than 29 \"Hit by\" lines"), std::string::npos) << r.err;
}

// A unit's name bytes can hold a NUL, and kstx writes it into the report: every output shows
// it as a visible symbol and goes on past it.
TEST(ResultsChecks, ANulInANameIsShownAndNeverEndsTheText) {
  ContestFolder f;
  std::vector<std::string> l = Good();
  // These are the four lines that hold Anna's name: her row, her details heading, Ben's "hit on"
  // line and Ben's "Hit by" line. All must change alike, or the report would contradict itself and
  // be refused.
  for (const size_t i : {8u, 11u, 24u, 27u}) {
    const size_t at = l[i - 1].find("Anna");
    // The length 4 is given because a string made from the literal alone would end at the NUL. The
    // new name is as long as "Anna", so the columns of the ranking row stay where they were.
    l[i - 1].replace(at, 4, std::string("An\0a", 4));
  }
  Put(f, Crlf(l));
  auto r = Results(f, "csv");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The three bytes are U+2400, the symbol for NUL, in UTF-8. The literal is split because "a" is
  // a hexadecimal digit and would otherwise be read as part of the \x80 escape.
  const std::string shown =
      "An\xe2\x90\x80"
      "a";
  EXPECT_EQ(ReadFile(f.Path("ZOL0001.csv")), "place,pilot,hits_made,hits_against,ammo_used\r\n1," +
                                                 shown + ",3,3,20\r\n2,Ben,1,3,30\r\n");
  ASSERT_EQ(Results(f, "html").exit_code, 0);
  const std::string page = ReadFile(f.Path("ZOL0001.html"));
  EXPECT_EQ(page.find('\0'), std::string::npos);
  EXPECT_NE(page.find(shown), std::string::npos);
  r = Results(f, "season --csv");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
  // Ben comes after the name with the NUL, so finding him shows that the printed text was not cut
  // there.
  EXPECT_NE(r.out.find("Ben"), std::string::npos) << "the table goes on past the name: " << r.out;
  EXPECT_EQ(ReadFile(f.Path("Season.csv")).find('\0'), std::string::npos);
}

// --- Files as a DOS disk names them, and the counter file ----------------------------------

TEST(ResultsFiles, UpperCaseNamesAreFoundAndOutputsTakeLowerCaseEndings) {
  // TFile.num is removed so that TFILE.NUM is the one counter file in the folder. The program then
  // has to find both it and the report by their upper-case names.
  ContestFolder f;
  ::unlink(f.Path("TFile.num").c_str());
  WriteFile(f.Path("ZOL0002.TXT"), Crlf(Good()));
  // The number is followed by CR LF, as a DOS editor would leave it, and must still be read as 2.
  WriteFile(f.Path("TFILE.NUM"), "2\r\n");
  auto r = Results(f, "csv");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ZOL0002.csv\n");
  r = Results(f, "csv ZOL0002.TXT");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ZOL0002.csv\n");
  // The name typed here matches the file on the disk in neither its stem nor its ending, and is
  // found all the same.
  r = Results(f, "csv zol0002.txt");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  r = Results(f, "season");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("ZOL0002"), std::string::npos) << r.out;
}

TEST(ResultsFiles, ACounterFileWithoutANumberIsReportedInTheProgramsOwnWords) {
  // The three cases hold no digits, digits that make too large a number, and a number with a
  // letter after it. The last must not be read as 1.
  for (const char* counter : {"abc", "99999", "1x"}) {
    SCOPED_TRACE(counter);
    ContestFolder f;
    WriteFile(f.Path("TFile.num"), counter);
    const auto r = Results(f, "sheet");
    EXPECT_EQ(r.exit_code, 65) << r.err;
    // The whole error text is compared, so a message from a library or an exception added to it
    // would fail the test.
    EXPECT_EQ(r.err, std::string("kstx-results: TFile.num does not hold the number of the latest "
                                 "results file (it holds \"") +
                         counter + "\"): name the results file to read\n");
  }
}

// --- The season --------------------------------------------------------------------------

TEST(ResultsSeason, OneContestCountsOnce) {
  ContestFolder f;
  Put(f, Crlf(Good()));
  std::vector<std::string> other = Good();
  // The report's first line is what differs between ZOL0001 and ZOL0002. The date, pilots and
  // figures are the same, and the last run of this test still accepts the two as separate
  // contests.
  other[0] = "Combat Session file ZOL0002.txt";
  WriteFile(f.Path("ZOL0002.txt"), Crlf(other));
  WriteFile(f.Path("ZOL0003.txt"), Crlf(Good()));  // a copy of ZOL0001.txt under a new name
  struct Case {
    const char* files;
    const char* says;
  };
  // The first two cases name one file twice, the second time through another spelling of its path.
  // The last two meet one contest in two files, once with the files named and once with the folder
  // searched.
  const Case cases[] = {
      {"ZOL0001.txt ZOL0001.txt ZOL0002.txt", "ZOL0001.txt and ZOL0001.txt are one file"},
      {"ZOL0001.txt ./ZOL0001.txt", "ZOL0001.txt and ./ZOL0001.txt are one file"},
      {"ZOL0001.txt ZOL0002.txt ZOL0003.txt",
       "ZOL0001 and ZOL0003 hold the same contest (ZOL0001.txt)"},
      {"", "ZOL0001 and ZOL0003 hold the same contest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    const auto r = Results(f, std::string("season --csv ") + c.files);
    EXPECT_EQ(r.exit_code, 65) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    struct stat st;
    EXPECT_NE(::stat(f.Path("Season.csv").c_str(), &st), 0);
  }
  // Without the copy the same two reports make a season, so the refusals above are due to the
  // repetition.
  const auto r = Results(f, "season ZOL0001.txt ZOL0002.txt");
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Two units with one name in one contest: two rows and two matrix rows by place; a season
// refuses them until a place alias tells them apart.
TEST(ResultsSeason, TwoPilotsOfOneNameStayTwo) {
  ContestFolder f;
  // A flight lists who hit its pilot, as {ident, hits}, and then the shots fired. Bo is hit twice
  // by ident 1 and once by ident 3, so the two pilots named Ana make 2 hits and 1 hit and come to
  // places 1 and 3.
  FlyContest(f, {{{{2, 1}}, 40}, {{{1, 2}, {3, 1}}, 30}, {{{2, 1}}, 20}, {{}, 10}},
             {"Ana", "Bo", "Ana", "Cy"});
  auto r = Results(f, "csv");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(f.Path("ZOL0001.csv")),
            "place,pilot,hits_made,hits_against,ammo_used\r\n1,Ana,2,1,40\r\n2,Bo,2,3,30\r\n"
            "3,Ana,1,1,20\r\n4,Cy,0,0,10\r\n");
  r = Results(f, "csv --hits");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The shooters follow in order of place, and so do the targets of each shooter. The row
  // "Bo,Ana,1" stands twice, once for each Ana; the two are not added up.
  EXPECT_EQ(ReadFile(f.Path("ZOL0001-hits.csv")),
            "shooter,target,hits\r\nAna,Bo,2\r\nBo,Ana,1\r\nBo,Ana,1\r\nAna,Bo,1\r\n");
  r = Results(f, "season");
  EXPECT_EQ(r.exit_code, 65);
  EXPECT_NE(r.err.find("ZOL0001: two pilots are named Ana (places 1 and 3); an alias line such "
                       "as \"ZOL0001:3 = OTHER NAME\" tells them apart"),
            std::string::npos)
      << r.err;
  // The alias names the contest and the place, since the name itself fits both pilots. The Ana in
  // place 1 keeps her name.
  WriteFile(f.Path("names.txt"), "ZOL0001:3 = Ana Two\n");
  r = Results(f, "season --csv --alias=names.txt");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(f.Path("Season.csv")),
            "place,pilot,total,ZOL0001 (2026-05-01)\r\n1,Ana,4,4\r\n2,Bo,3,3\r\n3,Ana Two,2,2\r\n"
            "4,Cy,1,1\r\n");
}

// --- CSV that a spreadsheet shows as text ---------------------------------------------------

// Names a spreadsheet would run as formulas, converted by Gnumeric and read back: each cell
// holds the name as text, and no formula was made.
TEST(ResultsSpreadsheet, CsvCellsAreTextInGnumeric) {
  const bool have = RunCommand("command -v ssconvert >/dev/null").exit_code == 0;
  if (!have) {
    // In CI a missing tool counts as a failure as well, so the test cannot drop out there
    // unnoticed. Elsewhere it is skipped.
    if (std::getenv("CI") != nullptr) ADD_FAILURE() << "ssconvert (gnumeric) is not installed";
    GTEST_SKIP() << "ssconvert (gnumeric) is not installed";
  }
  // The names begin with =, +, - and @, the characters a spreadsheet may take for the start of a
  // formula. The last one also holds quotes, which the CSV has to double.
  const std::vector<std::string> names = {"=1+1", "+1+1", "-1+1", "@SUM(1)", "=HYPERLINK(\"x\")"};
  ContestFolder f;
  std::vector<Flight> flights;
  // No pilot is hit, and the shots rise from 10 to 14, so the ranking keeps the order of this
  // list.
  for (size_t i = 0; i < names.size(); ++i) flights.push_back({{}, 10 + static_cast<int>(i)});
  FlyContest(f, flights, names);
  auto r = Results(f, "csv");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string csv = ReadFile(f.Path("ZOL0001.csv"));
  // The apostrophe stands inside the quoted cell, directly before the name, and each quote of the
  // name is doubled.
  EXPECT_NE(csv.find("\"'=HYPERLINK(\"\"x\"\")\""), std::string::npos) << csv;
  // Gnumeric reads the CSV as a spreadsheet would and writes what each cell shows.
  r = RunCommand(
      "cd " + Quote(f.Dir()) + " && HOME=" + Quote(f.Dir()) +
      " ssconvert --import-type=Gnumeric_stf:stf_csvtab --export-type=Gnumeric_stf:"
      "stf_assistant -O 'separator=; quoting-mode=never format=preserve' ZOL0001.csv out.txt"
      " 2>&1");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const std::string cells = ReadFile(f.Path("out.txt"));
  for (const std::string& name : names) {
    // The semicolons on both sides make this a comparison with the whole cell, so a name with
    // something added in front or behind would not be found.
    EXPECT_NE(cells.find(";" + name + ";"), std::string::npos) << name << " in\n" << cells;
  }
  // "=1+1" and "+1+1" would be worked out to 2. Place 2 does not match the search, because the
  // place is the first cell of its line and has no semicolon before it.
  EXPECT_EQ(cells.find(";2;"), std::string::npos) << "a formula was worked out:\n" << cells;
  EXPECT_EQ(cells.find("'"), std::string::npos) << "the apostrophe is not part of the text";
}

}  // namespace

namespace {

// --- The event ------------------------------------------------------------------------

TEST(ResultsEvent, EventTxtNamesThePageAndAnUnknownKeyIsRefusedWithItsLine) {
  ContestFolder f;
  Put(f, Crlf(Good()));
  WriteFile(f.Path("EVENT.TXT"), "title = Cup\n\nvenu = Field\n");
  auto r = Results(f, "html");
  EXPECT_EQ(r.exit_code, 65);
  EXPECT_NE(r.err.find("EVENT.TXT:3: unknown key \"venu\""), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  WriteFile(f.Path("EVENT.TXT"), "title = Cup\nvenue = Caf\xe9\n");  // Latin-1, not UTF-8
  r = Results(f, "sheet");
  EXPECT_EQ(r.exit_code, 65);
  EXPECT_NE(r.err.find("EVENT.TXT:2: not UTF-8 text"), std::string::npos) << r.err;
  WriteFile(f.Path("EVENT.TXT"), "# spring\ntitle = Cup\nvenue = Field\n");
  // The file gives a title and a venue. --venue replaces the venue, and --director adds a value
  // the file does not have. Both options stand before the command, which is allowed.
  r = Results(f, "--venue=Hill --director=Jo html");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ZOL0001.html\nindex.html\n");
  const std::string page = ReadFile(f.Path("ZOL0001.html"));
  EXPECT_NE(page.find("<title>Cup: Results of ZOL0001</title>"), std::string::npos);
  EXPECT_NE(page.find("Cup, Hill, director Jo"), std::string::npos) << "the options win";
}

}  // namespace

namespace {

TEST(ResultsTeams, CsvWritesTheTeamTableBesideTheRanking) {
  ContestFolder f;
  Put(f, Crlf(Good()));
  // "anna" has to match the pilot Anna although the case differs. The line is split at its first
  // equals sign, so the team's name is "=Red", and the CSV must put an apostrophe before it as it
  // does for pilots.
  WriteFile(f.Path("teams.txt"), "anna = =Red\nBen = =Red\n");
  auto r = Results(f, "--teams=teams.txt csv");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ZOL0001.csv\nZOL0001-teams.csv\n");
  // In a contest of two, place 1 earns 2 points and place 2 earns 1, so the team has 3. The last
  // cell names the pilots who were counted; it holds a comma and is therefore quoted.
  EXPECT_EQ(ReadFile(f.Path("ZOL0001-teams.csv")),
            "place,team,total,counted\r\n1,'=Red,3,\"Anna (2), Ben (1)\"\r\n");
  // With a team size of 1 the best pilot alone counts, so the total falls from 3 to Anna's 2.
  r = Results(f, "--teams=teams.txt --team-size=1 season --csv");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(f.Path("Season-teams.csv")),
            "place,team,total,counted\r\n1,'=Red,2,Anna (2)\r\n");
  WriteFile(f.Path("teams.txt"), "anna = Red\nBen\n");
  r = Results(f, "--teams=teams.txt csv");
  EXPECT_EQ(r.exit_code, 65);
  EXPECT_NE(r.err.find("teams.txt:2: expected \"PILOT = TEAM\""), std::string::npos) << r.err;
}

}  // namespace
