// kstx-results as a director runs it: results files from whole-program contests on simulated
// units and hand-made ones in the report's byte layout, each giving its CSV byte for byte; the
// files it refuses; the season's standings; the PDF sheet's text and the page's escaping.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "contest/contest_record.h"
#include "contest/results_file.h"
#include "platform/cp437.h"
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

// The line at the top of each ranking CSV. The cases below give just the rows that follow it.
const std::string kHead = "place,pilot,hits_made,hits_against,ammo_used\r\n";

// --- CSV from contests kstx ran ----------------------------------------------------------

struct FlownCase {
  // A contest to be flown on simulated units and the rows its CSV must then hold.
  std::string what;
  // One entry for each unit, in the order of their idents, which start at 1. The hits in an entry
  // are those the pilot suffered, not those he made.
  std::vector<Flight> flights;
  std::vector<std::string> names;  // empty: "Pilot i"
  std::string csv;                 // after the header
};

TEST(ResultsCsv, ContestsFlownThroughKstxGiveTheirCsvByteForByte) {
  // In "two pilots" the first is hit 3 times by ident 2, so Pilot 2 has made 3 and leads. For
  // continuous fire, 32000 is still a number while 32001 and 0x8000, negative as a signed word,
  // are not; they rank after 32000, so the negative count is not taken for the smallest. In the
  // last case the 4 hits from ident 0 are counted against Smith but credited to nobody, and
  // omitted Cy gets no row although he hit Bo 7 twice.
  const FlownCase cases[] = {
      {"one pilot", {{{}, 12}}, {}, "1,Pilot 1,0,0,12\r\n"},
      {"two pilots",
       {{{{2, 3}}, 40}, {{{1, 1}}, 30}},
       {},
       "1,Pilot 2,3,1,30\r\n2,Pilot 1,1,3,40\r\n"},
      {"continuous fire (a negative count and one above 32000)",
       {{{}, 0x8000}, {{}, 32001}, {{}, 32000}},
       {},
       "1,Pilot 3,0,0,32000\r\n2,Pilot 2,0,0,continuous\r\n3,Pilot 1,0,0,continuous\r\n"},
      {"every pilot omitted", {{{}, 5, true}, {{}, 6, true}, {{}, 7, true}}, {}, ""},
      {"a tie broken by ammunition",
       {{{{2, 1}}, 50}, {{{1, 1}}, 20}},
       {},
       "1,Pilot 2,1,1,20\r\n2,Pilot 1,1,1,50\r\n"},
      {"names with a comma, quotes, blanks and digits; hits from ident 0; an omitted pilot",
       {{{{0, 4}, {2, 1}}, 11}, {{{3, 2}}, 10}, {{}, 9, true}},
       {"Smith, J \"Ace\" 2", "Bo 7", "Cy"},
       "1,Bo 7,1,2,10\r\n2,\"Smith, J \"\"Ace\"\" 2\",0,5,11\r\n"},
  };
  for (const FlownCase& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    FlyContest(f, c.flights, c.names);
    const auto r = Results(f, "csv");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "ZOL0001.csv\n");
    // Comparing the whole file also checks the CR LF endings and that no further row follows.
    EXPECT_EQ(ReadFile(f.Path("ZOL0001.csv")), kHead + c.csv);
  }
}

// 30 pilots with figures of every kind, worked out from the unit images without the program.
TEST(ResultsCsv, ThirtyPilotsAndTheirHitsAsKstxCollectedThem) {
  // Each pilot is described twice: as a flight for the program and as a unit image for
  // flow::WorkOut. The expected tables come from the images and the files from the flights, so the
  // two are compared without the program having a say in both.
  std::vector<Flight> flights;
  // Element 0 of names and images is left empty, so that a pilot's number can be used directly as
  // the index.
  std::vector<std::string> names = {""};
  std::vector<flow::Image> images = {""};
  for (int p = 1; p <= 30; ++p) {
    Flight fl;
    for (int s = 1; s <= 30; ++s) {
      // A fixed pattern, so each run gives the same contest. The remainder picks the pairs, nobody
      // hits himself, and a count is from 1 to 3: pilot 1 and shooter 2 give 13 % 11 = 2 and no
      // hit, while pilot 1 and shooter 5 give 22 % 11 = 0 and (1 + 5) % 3 + 1 = 1 hit.
      const int hits = (p * 7 + s * 3) % 11 < 2 && s != p ? (p + s) % 3 + 1 : 0;
      if (hits) fl.hit_by.push_back({s, hits});
    }
    // 0x9000 is 36864, above 32000, so pilot 17 is the one with continuous fire. The others fire
    // between 100 and 149 shots.
    fl.shots = p == 17 ? 0x9000 : 100 + (p * 37) % 50;
    flights.push_back(fl);
    names.push_back("Pilot " + std::to_string(p));
    // In the image, byte s holds the hits from ident s, and the word at offset 32 holds the shots.
    // The idents end at 30, so the two do not overlap.
    flow::Image image(256, '\0');
    for (const auto& [s, h] : fl.hit_by) image[static_cast<size_t>(s)] = static_cast<char>(h);
    flow::SetWord(image, 32, fl.shots);
    images.push_back(image);
  }
  const flow::Expected e = flow::WorkOut(names, images);
  std::string csv = kHead, hits = "shooter,target,hits\r\n";
  for (int k = 1; k <= 30; ++k) {
    // by_place leads from a place to the pilot's number, and the names and figures are then looked
    // up by that number.
    const auto p = static_cast<size_t>(e.by_place[static_cast<size_t>(k)]);
    csv += std::to_string(k) + "," + names[p] + "," + std::to_string(e.made[p]) + "," +
           std::to_string(e.against[p]) + "," +
           (e.ammo[p] > 32000 ? std::string("continuous") : std::to_string(e.ammo[p])) + "\r\n";
    // The hits go out by the shooter's place and then by the target's place, with pairs without a
    // hit left out. In down the target is the first index and the shooter the second.
    for (int k2 = 1; k2 <= 30; ++k2) {
      const auto t = static_cast<size_t>(e.by_place[static_cast<size_t>(k2)]);
      if (e.down[t][p] != 0) {
        hits += names[p] + "," + names[t] + "," + std::to_string(e.down[t][p]) + "\r\n";
      }
    }
  }
  ContestFolder f;
  // No names are passed, so the units get "Pilot 1" to "Pilot 30", the names used in the expected
  // tables.
  FlyContest(f, flights);
  auto r = Results(f, "csv ZOL0001.txt");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(f.Path("ZOL0001.csv")), csv);
  r = Results(f, "csv --hits");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ZOL0001-hits.csv\n");
  EXPECT_EQ(ReadFile(f.Path("ZOL0001-hits.csv")), hits);
}

// --- Hand-made files in the report's byte layout --------------------------------------------

// Two pilots with names in the PC character set (0x82 e acute, 0x8A e grave, 0x81 u umlaut),
// a name of digits and blanks, continuous fire.
std::vector<std::string> HandMadeLines() {
  // The report has 29 lines, and the refusal tests below change it by position, so a line added
  // here would shift the numbers they expect. "Hit by M\x81ller 2 Team 9 1 time" is the difficult
  // line: the name holds digits, and the count is the last number, not the first. The second
  // pilot's continuous fire is written in two ways, as CONTINUOUS in his row and as a line of its
  // own in his block.
  return {"Combat Session file ZOL0005.txt",
          "Session marked on 3 July 1999 at 0:07",
          "",
          "RESULTS IN ORDER OF MERIT",
          "",
          "RANKING  NAME                  HITS    HITS      AMMO",
          "                               MADE   AGAINST    USED",
          "    1   Ren\x82 Lef\x8avre             3       2        17",
          "    2   M\x81ller 2 Team 9          1       3    CONTINUOUS",
          "*******************************************",
          "DETAILS FOR: Ren\x82 Lef\x8avre",
          "RANKED:       1st",
          "HITS MADE: 3",
          "           3 hits on M\x81ller 2 Team 9",
          "",
          "HITS SUFFERED: 2",
          "           Hit by M\x81ller 2 Team 9 1 time",
          "AMMO USED: 17",
          "",
          "*******************************************",
          "DETAILS FOR: M\x81ller 2 Team 9",
          "RANKED:       2nd",
          "HITS MADE: 1",
          "           1 hit on Ren\x82 Lef\x8avre",
          "",
          "HITS SUFFERED: 3",
          "           Hit by Ren\x82 Lef\x8avre 3 times",
          "CONTINUOUS FIRE USED",
          ""};
}

TEST(ResultsCsv, HandMadeFilesOfTheOlderInstallationBecomeUtf8) {
  struct Case {
    std::string what;
    std::string report;
    std::string csv, hits;
  };
  // In the first case both outputs must turn the single PC bytes into UTF-8, for example 0x82 into
  // C3 A9. In the second the row pads Ann with blanks, so her two trailing blanks can be told just
  // from "DETAILS FOR: Ann  ". Her 4 hits suffered are 3 from a pilot who has no row and 1 that no
  // line accounts for; the hits table shows the 3. The literals around "dith" are split because
  // "d" is a hexadecimal digit and would join the escape before it.
  const Case cases[] = {
      {"accented names, digits in a name, continuous fire", Crlf(HandMadeLines()),
       kHead + "1,Ren\xc3\xa9 Lef\xc3\xa8vre,3,2,17\r\n2,M\xc3\xbcller 2 Team 9,1,3,continuous\r\n",
       "shooter,target,hits\r\nRen\xc3\xa9 Lef\xc3\xa8vre,M\xc3\xbcller 2 Team 9,3\r\n"
       "M\xc3\xbcller 2 Team 9,Ren\xc3\xa9 Lef\xc3\xa8vre,1\r\n"},
      {"a name ending in blanks keeps them; an omitted pilot's hit shows by his name",
       Crlf({"Combat Session file ZOL0005.txt", "Session marked on 31 December 2004 at 23:59", "",
             "RESULTS IN ORDER OF MERIT", "",
             "RANKING  NAME                  HITS    HITS      AMMO",
             "                               MADE   AGAINST    USED",
             "    1   Ann                      0       4         5",
             "*******************************************", "DETAILS FOR: Ann  ",
             "RANKED:       1st", "HITS MADE: 0", "", "HITS SUFFERED: 4",
             "           Hit by \x8e"
             "dith 3 times",
             "AMMO USED: 5", ""}),
       kHead + "1,Ann  ,0,4,5\r\n",
       "shooter,target,hits\r\n\xc3\x84"
       "dith,Ann  ,3\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    WriteFile(f.Path("ZOL0005.txt"), c.report);
    // The report is named, so no counter file has to point to it.
    auto r = Results(f, "csv ZOL0005.txt");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(f.Path("ZOL0005.csv")), c.csv);
    // A value given to an option that takes none is an error of the command line, with exit code
    // 64, and is not passed over.
    r = Results(f, "csv --hits=yes ZOL0005.txt");
    EXPECT_EQ(r.exit_code, 64) << "--hits takes no value";
    // The option is accepted before the command as well as after it.
    r = Results(f, "--hits csv ZOL0005.txt");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(f.Path("ZOL0005-hits.csv")), c.hits);
  }
}

// --- Refusals -----------------------------------------------------------------------------

TEST(ResultsRefusal, FilesThatAreNotWholeReportsAreRefusedWithTheirLine) {
  const std::vector<std::string> good = HandMadeLines();
  const std::string whole = Crlf(good);
  std::vector<std::string> shuffled = good;
  std::rotate(shuffled.begin() + 9, shuffled.begin() + 19, shuffled.end());  // block 2 first
  std::vector<std::string> contradicted = good;
  contradicted[12] = "HITS MADE: 4";
  std::vector<std::string> other_ammo = good;
  other_ammo[17] = "AMMO USED: 18";
  std::vector<std::string> other_name = good;
  other_name[10] = "DETAILS FOR: Rene Lefevre";
  std::string big = whole;
  while (big.size() < 10u << 20) big += "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ\r\n";
  std::string lf_only = whole;
  // Takes out the carriage returns one by one until none is found, which leaves the same text with
  // bare line feeds.
  for (size_t at; (at = lf_only.find('\r')) != std::string::npos;) lf_only.erase(at, 1);
  struct Case {
    std::string what;
    std::string bytes;  // "<folder>": a folder of that name
    int line;
  };
  const Case cases[] = {
      {"cut in the middle of a line", whole.substr(0, whole.find("3 hits on") + 4), 14},
      {"cut after a whole line", Crlf({good.begin(), good.begin() + 23}), 24},
      {"the details blocks in the wrong order", Crlf(shuffled), 11},
      {"a ranking row its details contradict (hits made)", Crlf(contradicted), 13},
      {"a ranking row its details contradict (ammunition)", Crlf(other_ammo), 18},
      {"a ranking row its details contradict (name)", Crlf(other_name), 11},
      {"a text file that is no report", "Dear pilots,\r\nthe next contest is on Sunday.\r\n", 1},
      {"a report with bare line feeds", lf_only, 1},
      {"an empty file", "", 1},
      {"a folder", "<folder>", 1},
      {"a report followed by 10 MB more", big, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    // The marker stands for a folder with the name of a report. It can be opened like a file on
    // some systems but not read as one, and it must give a refusal with a line like the others.
    if (c.bytes == "<folder>") {
      ASSERT_EQ(::mkdir(f.Path("ZOL0009.txt").c_str(), 0755), 0);
    } else {
      WriteFile(f.Path("ZOL0009.txt"), c.bytes);
    }
    WriteFile(f.Path("ZOL0005.txt"), whole);
    for (const std::string command : {"csv", "html", "sheet", "season --csv"}) {
      // The good file is named first. A program that wrote each output as soon as it had read its
      // file would leave ZOL0005.csv behind, so this order shows that the files are all read
      // before the first one is written.
      const auto r = Results(f, command + " ZOL0005.txt ZOL0009.txt");
      EXPECT_EQ(r.exit_code, 65) << command << ": " << r.err;
      EXPECT_NE(r.err.find("ZOL0009.txt:" + std::to_string(c.line) + ": "), std::string::npos)
          << command << ": " << r.err;
      EXPECT_EQ(r.out, "") << "nothing written, not even for the good file";
    }
    // The names cover outputs of both reports and of the season, in the formats the commands above
    // would have made.
    for (const char* out : {"ZOL0009.csv", "ZOL0005.csv", "ZOL0005.html", "ZOL0005.pdf",
                            "ZOL0009.pdf", "Season.csv"}) {
      struct stat st;
      EXPECT_NE(::stat(f.Path(out).c_str(), &st), 0) << out << " was written";
    }
  }
}

TEST(ResultsUsage, CommandLineFollowsTheOtherPrograms) {
  ContestFolder f;
  struct Case {
    std::string args;
    int code;
    std::string err;
  };
  // Exit code 64 goes with a mistake in the command line, 65 with a named file that cannot be
  // read, and 66 with a folder that holds no results file. An option that belongs to another
  // command, such as --best with sheet, is a mistake as well and is not ignored.
  const Case cases[] = {
      {"", 64, "kstx-results: no command"},
      {"print", 64, "unknown command 'print'"},
      {"--bogus csv", 64, "unknown option '--bogus'"},
      {"season --points", 64, "option '--points' needs a value"},
      {"season --points=10,x", 64, "--points"},
      {"season --best=0", 64, "--best"},
      {"sheet --best 2", 64, "season and serve only"},
      {"html --hits", 64, "csv only"},
      {"csv ZOL0042.txt", 65, "ZOL0042.txt:1: cannot be read"},
      {"season", 66, "no results file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const auto r = Results(f, c.args);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  const auto help = Results(f, "-h");
  EXPECT_EQ(help.exit_code, 0);
  // rfind with position 0 looks at the start of the text alone, so this asks whether the help
  // begins with these words.
  EXPECT_EQ(help.out.rfind("Usage: kstx-results", 0), 0u);
  const auto version = Results(f, "--version");
  EXPECT_EQ(version.out, std::string("kstx-results ") + KSTX_VERSION + "\n");
}

// --- The season -----------------------------------------------------------------------------

struct Standing {
  std::string name;
  int against;
};

// A report of pilots in place order, written by the report writer itself.
std::string ReportOf(const std::vector<Standing>& ranked, const std::string& file) {
  // No hits made are set, and each pilot gets the same ammunition, so hits against are what the
  // order rests on. The figures in a list must therefore not fall from one pilot to the next, or
  // the reader would refuse the report as out of the order of merit. Equal figures are accepted in
  // either order.
  contest::ContestRecord r;
  r.PilotCount = static_cast<int16_t>(ranked.size());
  for (size_t i = 0; i < ranked.size(); ++i) {
    // The record's arrays are used from 1, so the first pilot of the list goes into slot 1.
    const size_t p = i + 1;
    r.PilotNames[p].Assign(ranked[i].name);
    r.Places[p] = static_cast<uint8_t>(p);
    r.HitsAgainst[p] = static_cast<int16_t>(ranked[i].against);
    r.AmmoUsed[p] = 10;
  }
  // The reports share one date, which is why each contest column in the expected tables is headed
  // 2026-06-01.
  return contest::ResultsReportText(r, file, platform::DateTime{2026, 6, 1, 0, 10, 30, 0, 0});
}

TEST(Season, StandingsFollowTheRule) {
  using Contests = std::vector<std::vector<Standing>>;
  // With three pilots the places earn 3, 2 and 1 points, with two 2 and 1. Ann has 3 + 1 and Bob 2
  // + 2, each with one first and one second place, so hits against decide: 1 for Ann and 4 for
  // Bob.
  const Contests missed_and_case = {{{"Ann", 0}, {"Bob", 4}, {"Cy", 5}}, {{"bob", 0}, {"ANN", 1}}};
  // Zed wins the contest of four for 4 points and flies no other. Abe is second of three twice,
  // also 4 points. Zed's first place puts him ahead, although Abe flew more contests.
  const Contests countback = {{{"Zed", 0}, {"X", 0}, {"Y", 0}, {"W", 0}},
                              {{"X", 0}, {"Abe", 0}, {"Y", 0}},
                              {{"Y", 0}, {"Abe", 0}, {"X", 0}}};
  struct Case {
    std::string what;
    Contests contests;
    std::string options;
    std::string aliases;
    std::string csv;
  };
  // With --best=1, X and Y both count 3 points. Y's come from a first place. X's two results of 3
  // are equal, the earlier one is kept, and that is a second place, so Y goes ahead; the countback
  // looks at the counted results. An empty cell is a contest not flown, and brackets mark a result
  // that was dropped. In the last case both pilots have 3 points, a first, a second and 2 hits
  // against, so both are given place 1.
  const Case cases[] = {
      {"a pilot who missed a contest; names differing in case; countback to hits against",
       missed_and_case, "", "",
       "place,pilot,total,ZOL0001 (2026-06-01),ZOL0002 "
       "(2026-06-01)\r\n1,Ann,4,3,1\r\n2,Bob,4,2,2\r\n3,Cy,1,1,\r\n"},
      {"countback: a first place beats two seconds", countback, "", "",
       "place,pilot,total,ZOL0001 (2026-06-01),ZOL0002 (2026-06-01),ZOL0003 "
       "(2026-06-01)\r\n1,X,7,3,3,1\r\n2,Y,6,2,1,3\r\n"
       "3,Zed,4,4,,\r\n4,Abe,4,,2,2\r\n5,W,1,1,,\r\n"},
      {"drop scores: the best contest only", countback, "--best=1", "",
       "place,pilot,total,ZOL0001 (2026-06-01),ZOL0002 (2026-06-01),ZOL0003 "
       "(2026-06-01)\r\n1,Zed,4,4,,\r\n2,Y,3,(2),(1),3\r\n"
       "3,X,3,3,(3),(1)\r\n4,Abe,2,,2,(2)\r\n5,W,1,1,,\r\n"},
      {"a fixed points list; places past it score 0", missed_and_case, "--points=10,8", "",
       "place,pilot,total,ZOL0001 (2026-06-01),ZOL0002 "
       "(2026-06-01)\r\n1,Ann,18,10,8\r\n2,Bob,18,8,10\r\n3,Cy,0,0,\r\n"},
      {"an alias, and a name with trailing blanks",
       {{{"Jon Smith", 0}, {"Kim", 0}}, {{"J. Smith", 0}, {"Kim  ", 0}}},
       "--alias=names.txt",
       "# other spellings\r\nj. smith = Jon Smith\r\n",
       "place,pilot,total,ZOL0001 (2026-06-01),ZOL0002 (2026-06-01)\r\n1,Jon "
       "Smith,4,2,2\r\n2,Kim,2,1,1\r\n"},
      {"a tie in everything shares the place",
       {{{"P", 1}, {"Q", 1}}, {{"Q", 1}, {"P", 1}}},
       "",
       "",
       "place,pilot,total,ZOL0001 (2026-06-01),ZOL0002 (2026-06-01)\r\n1,P,3,2,1\r\n1,Q,3,1,2\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    for (size_t i = 0; i < c.contests.size(); ++i) {
      // The number in the file name starts at 1, and the same name goes into the report, so each
      // contest is a different one to the season.
      const std::string name = contest::ResultsFileNameFor(static_cast<int16_t>(i + 1));
      WriteFile(f.Path(name), ReportOf(c.contests[i], name));
    }
    if (!c.aliases.empty()) WriteFile(f.Path("names.txt"), c.aliases);
    // The table is printed as well when --csv and --html are given, so one run gives all three
    // forms to check.
    const auto r = Results(f, "season --csv --html " + c.options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(f.Path("Season.csv")), c.csv);
    EXPECT_NE(r.out.find("Place  Pilot"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fewer hits against"), std::string::npos) << "the rule under the table";
    const std::string html = ReadFile(f.Path("Season.html"));
    EXPECT_NE(html.find("fewer hits against"), std::string::npos);
    // Both sides are true or false: the page must hold a dropped result in brackets when --best=1
    // is given, and must not hold one in the other cases.
    EXPECT_EQ(html.find("dropped\">(") != std::string::npos, c.options == "--best=1") << html;
  }
}

TEST(Season, AnAliasFileWithABadLineIsRefused) {
  ContestFolder f;
  WriteFile(f.Path("ZOL0001.txt"), ReportOf({{"Ann", 0}}, "ZOL0001.txt"));
  WriteFile(f.Path("names.txt"), "A = B\nno equals sign here\n");
  const auto r = Results(f, "season --csv --alias names.txt");
  EXPECT_EQ(r.exit_code, 65);
  EXPECT_NE(r.err.find("names.txt:2: expected \"OLD = NEW\""), std::string::npos) << r.err;
}

// --- The sheet's text and the page's escaping -----------------------------------------------

bool Have(const std::string& tool) {
  // The shell's "command -v" ends with 0 when it finds the tool, and its output is thrown away.
  return RunCommand("command -v " + tool + " >/dev/null").exit_code == 0;
}

TEST(ResultsSheet, PdfTextHoldsEveryNameAndFigureInOrder) {
  if (!Have("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  ContestFolder f;
  // Twenty wide letters in the PC character set, and a name that looks like markup.
  const std::string wide = std::string(20, '\x90');  // E acute
  // Bold makes 3 hits on the wide name and leads. Pilot & Co and the wide name make 2 hits each,
  // but Pilot & Co has none against him and the other has 3, so he is second in spite of his
  // continuous fire. Mo 3 made no hit and is last.
  FlyContest(f, {{{{2, 3}}, 40}, {{{1, 1}, {3, 2}}, 30}, {{}, 0x8000}, {{{1, 1}}, 25}},
             {wide, "<b>Bold</b>", "Pilot & Co", "Mo 3"});
  auto r = Results(f, "sheet");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "ZOL0001.pdf\n");
  r = RunCommand("pdftotext -layout " + Quote(f.Path("ZOL0001.pdf")) + " -");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string wide_utf8;
  for (int i = 0; i < 20; ++i) wide_utf8 += "\xc3\x89";
  // The ranking table, row by row, as the CSV has it.
  const std::vector<std::string> order = {"Results of ZOL0001",
                                          "1 May 2026 at 14:07",
                                          "Place",
                                          "Pilot",
                                          "Hits made",
                                          "Hits against",
                                          "Ammunition used",
                                          "1",
                                          "<b>Bold</b>",
                                          "3",
                                          "3",
                                          "30",
                                          "2",
                                          "Pilot & Co",
                                          "2",
                                          "0",
                                          "continuous",
                                          "3",
                                          wide_utf8,
                                          "2",
                                          "3",
                                          "40",
                                          "4",
                                          "Mo 3",
                                          "0",
                                          "1",
                                          "25",
                                          "Who hit whom",
                                          "Hits made and hits suffered"};
  // Each search starts where the last text found ended, so the list is checked for its order and
  // not just for its presence. This matters for the short figures, which occur in many places.
  size_t at = 0;
  for (const std::string& text : order) {
    const size_t found = r.out.find(text, at);
    ASSERT_NE(found, std::string::npos) << "\"" << text << "\" after offset " << at << " in\n"
                                        << r.out;
    at = found + text.size();
  }
  // The longest name ends before the next column begins (pdftotext's box of each word).
  r = RunCommand("pdftotext -bbox " + Quote(f.Path("ZOL0001.pdf")) + " -");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // In the -bbox output each word stands in a tag with its edges as attributes. The function finds
  // the word, goes back to the start of its tag and reads the number behind the attribute's name,
  // skipping the two characters =". It gives -1 for a word that is not there, which the two
  // assertions below catch.
  auto x_of = [&r](const std::string& word, const char* edge) {
    const size_t found = r.out.find(">" + word + "</word>");
    if (found == std::string::npos) return -1.0;
    const size_t tag = r.out.rfind("<word", found);
    const size_t x = r.out.find(edge, tag);
    return std::stod(r.out.substr(x + std::strlen(edge) + 2));
  };
  // The long name has no blank, so it is one word with one box. The first "Hits" of the sheet
  // belongs to the heading of the column beside the names.
  const double name_end = x_of(wide_utf8, "xMax"), column = x_of("Hits", "xMin");
  ASSERT_GT(name_end, 0) << r.out;
  ASSERT_GT(column, 0) << r.out;
  EXPECT_LT(name_end, column) << "the long name runs into the hits column";
}

TEST(ResultsPage, NamesAreEscapedAndThePageNeedsNoScript) {
  ContestFolder f;
  FlyContest(f, {{{{2, 1}}, 40}, {{}, 30}}, {"<script>x", "A&B \"q\""});
  const auto r = Results(f, "html");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string page = ReadFile(f.Path("ZOL0001.html"));
  // This covers both the pilot's name, had it been written as it is, and a script of the page's
  // own.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;x"), std::string::npos);
  EXPECT_NE(page.find("A&amp;B &quot;q&quot;"), std::string::npos);
  EXPECT_EQ(page.find("http://"), page.find("http://www.w3.org/2000/svg")) << "nothing fetched";
}

}  // namespace

// --- Pictures to look at: the sheet through pdftoppm, the page through headless Chromium -----

namespace render {

// A tool the pictures need: a failure in CI, where the set-up script installs it; else a skip.
bool Need(const std::string& tool) {
  // With the tool missing, the caller gets false in both cases and leaves out the pictures that
  // need it. In CI the failure has by then been recorded.
  if (Have(tool)) return true;
  if (std::getenv("CI") != nullptr) ADD_FAILURE() << tool << " is not installed";
  return false;
}

std::string ShotsDir() {
  // The pictures go to the build folder and not to the test's temporary one, so they can be looked
  // at afterwards. If the folder is already there, mkdir changes nothing and its result is not
  // needed.
  const std::string dir = kstx_test::BuildDir() + "/results-shots";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

// The contest depends on n alone, so pictures from two runs can be compared. Nobody hits himself,
// a count is from 1 to 4, and pilot 3 fires continuously, which brings the word into the
// ammunition column.
std::vector<Flight> Flights(int n) {
  std::vector<Flight> flights;
  for (int p = 1; p <= n; ++p) {
    Flight fl;
    for (int s = 1; s <= n; ++s) {
      const int hits = (p * 5 + s * 3) % 7 < 2 && s != p ? (p * s) % 4 + 1 : 0;
      if (hits) fl.hit_by.push_back({s, hits});
    }
    fl.shots = p == 3 ? 0x8000 : 60 + (p * 29) % 70;
    flights.push_back(fl);
  }
  return flights;
}

std::vector<std::string> Names(int n) {
  // The first four names are the hard ones for the layout: accented letters, the full twenty
  // characters in a wide letter, markup, and digits with blanks. They are in the PC character set,
  // as a unit holds them.
  std::vector<std::string> names = {"Ren\x82 Lef\x8avre", std::string(20, 'W'), "<script>x",
                                    "M\x81ller 2 Team 9"};
  for (int p = 5; p <= n; ++p) names.push_back("Pilot " + std::to_string(p));
  // Cuts the list for fewer than four pilots. From four on it has the right length already.
  names.resize(static_cast<size_t>(n));
  return names;
}

}  // namespace render

TEST(ResultsPictures, SheetAndPageFor4And30Pilots) {
  // Each of the two tool sets is optional by itself, so with one of them missing the other's
  // pictures are still made.
  const bool poppler = render::Need("pdftoppm") && render::Need("pdfinfo");
  const bool chromium = render::Need("chromium");
  if (!poppler && !chromium) GTEST_SKIP() << "neither poppler-utils nor chromium is installed";
  const std::string shots = render::ShotsDir();
  for (const int n : {4, 30}) {
    SCOPED_TRACE(std::to_string(n) + " pilots");
    ContestFolder f;
    FlyContest(f, render::Flights(n), render::Names(n));
    ASSERT_EQ(Results(f, "sheet").exit_code, 0);
    ASSERT_EQ(Results(f, "html").exit_code, 0);
    const std::string tag = "results" + std::to_string(n);
    if (poppler) {
      const auto info = RunCommand("pdfinfo " + Quote(f.Path("ZOL0001.pdf")));
      EXPECT_NE(info.out.find("A4"), std::string::npos) << info.out;
      // pdftoppm adds the page number and the ending to the name it is given, so one call writes a
      // picture for each page.
      EXPECT_EQ(RunCommand("pdftoppm -r 70 -png " + Quote(f.Path("ZOL0001.pdf")) + " " +
                           Quote(shots + "/" + tag + "_sheet"))
                    .exit_code,
                0);
      // Six characters are the length of "Pages:", and stoul skips the blanks that pdfinfo puts
      // before the number.
      const size_t pages = std::stoul(info.out.substr(info.out.find("Pages:") + 6));
      EXPECT_LE(pages, n == 4 ? 1u : 3u) << "30 pilots go on to further pages, 4 fit on one";
    }
    if (chromium) {
      // Chromium makes a socket in $TMPDIR, and a socket's path has at most 107 bytes: the
      // test's own temporary folder, deep in the build folder, may be longer. It gets a short
      // folder of its own in /tmp, removed afterwards.
      std::string socket_dir = "/tmp/kstx-chromium-XXXXXX";
      // mkdtemp replaces the six X in place with letters of its own, so it needs the string's own
      // buffer, and the name can be used afterwards.
      ASSERT_NE(::mkdtemp(socket_dir.data()), nullptr);
      // One width for a desk screen and one for a phone.
      for (const int width : {1280, 390}) {
        const std::string profile = f.Path("chromium-profile");
        const std::string png = shots + "/" + tag + "_page_" + std::to_string(width) + ".png";
        // The socket goes to the short folder and the profile to the contest's folder, so the
        // user's own browser profile is not touched. Chromium will not start its sandbox as root,
        // as in many containers, so it is switched off for that user alone.
        const auto r = RunCommand(
            "TMPDIR=" + Quote(socket_dir) +
            " chromium --headless --disable-gpu --no-first-run "
            "--disable-background-networking --disable-component-update "
            "--disable-sync --hide-scrollbars " +
            (::geteuid() == 0 ? "--no-sandbox " : "") + "--user-data-dir=" + Quote(profile) +
            " --window-size=" + std::to_string(width) + ",1600 --screenshot=" + Quote(png) + " " +
            Quote("file://" + f.Path("ZOL0001.html")) + " 2>&1");
        EXPECT_EQ(r.exit_code, 0) << r.out;
        struct stat st;
        // The picture itself is looked for as well, since an exit code of 0 does not say that one
        // was written.
        EXPECT_EQ(::stat(png.c_str(), &st), 0) << r.out;
      }
      std::error_code ec;
      // With the error code passed in, a file that cannot be removed does not throw and does not
      // fail the test.
      std::filesystem::remove_all(socket_dir, ec);
    }
  }
}

namespace render {

// Chromium with a short socket folder of its own; args are added to the usual ones.
kstx_test::RunResult Chromium(const ContestFolder& f, const std::string& args) {
  std::string socket_dir = "/tmp/kstx-chromium-XXXXXX";
  // Without the folder Chromium is not started, and the caller gets an empty result.
  if (::mkdtemp(socket_dir.data()) == nullptr) return {};
  // The error output is dropped, unlike in the test above, because a caller may read the page's
  // text from the standard output, and Chromium's own messages would get in between.
  const auto r = RunCommand(
      "TMPDIR=" + Quote(socket_dir) +
      " chromium --headless --disable-gpu --no-first-run --disable-background-networking "
      "--disable-component-update --disable-sync --hide-scrollbars " +
      (::geteuid() == 0 ? "--no-sandbox " : "") +
      "--user-data-dir=" + Quote(f.Path("chromium-profile")) + " " + args + " 2>/dev/null");
  std::error_code ec;
  std::filesystem::remove_all(socket_dir, ec);
  return r;
}

}  // namespace render

// A season of two 30-pilot contests with an event, omitted pilots and --best: the sheets, the
// pages, the index and Season.pdf as pictures in build/results-shots, and the pages' widths at
// 390 pixels measured by a page that holds each in a frame of a phone's width.
TEST(ResultsPictures, ASeasonWithAnEventOmittedPilotsAndDroppedResults) {
  const bool poppler = render::Need("pdftoppm") && render::Need("pdfinfo");
  const bool chromium = render::Need("chromium");
  if (!poppler && !chromium) GTEST_SKIP() << "neither poppler-utils nor chromium is installed";
  const std::string shots = render::ShotsDir();
  ContestFolder f;
  std::vector<Flight> flights = render::Flights(30);
  // These are pilots 7 and 21, as the vector counts from 0. Their omission is what the sheet's
  // words on omitted pilots are checked with later.
  flights[6].omitted = flights[20].omitted = true;
  FlyContest(f, flights, render::Names(30));
  {
    ContestFolder second;
    // The same names get other flights: pilot 1 now has what pilot 8 had. The two omitted flights
    // move along, to pilots 30 and 14, so the pilots missing from the two contests are different
    // ones.
    std::rotate(flights.begin(), flights.begin() + 7, flights.end());
    FlyContest(second, flights, render::Names(30));
    std::string report = ReadFile(second.Path("ZOL0001.txt"));
    // A new folder starts its numbering again, so this report calls itself ZOL0001.txt too. Its
    // first line has to be changed along with the file name, or the season would refuse the two
    // files as one contest. Both names have 11 characters.
    report.replace(report.find("ZOL0001.txt"), 11, "ZOL0002.txt");
    WriteFile(f.Path("ZOL0002.txt"), report);
  }
  WriteFile(f.Path("TFile.num"), "2");
  WriteFile(f.Path("Event.txt"),
            "# the club's spring meeting\ntitle = Spring Cup 2026\nvenue = Long Field\n"
            "director = Jo Bloggs\nclass = Open\n");
  std::string teams = "# clubs\n";
  const std::vector<std::string> names = render::Names(30);
  for (size_t p = 0; p < names.size(); ++p) {
    // The names are in the PC character set and the teams file is written in UTF-8, so they are
    // converted. The remainder by 5 deals the 30 pilots out to clubs A to E, six to each, which is
    // more than a team counts.
    teams += platform::Cp437ToUtf8(names[p]) + " = Club " + std::string(1, 'A' + p % 5) + "\n";
  }
  WriteFile(f.Path("teams.txt"), teams);
  // The season runs before the last command, so Season.html is there when the index is checked.
  // The last command also writes the contest pages with teams, and as it gives no team size, they
  // say best 3, while the season's page says best 4.
  for (const std::string args :
       {"--teams=teams.txt sheet ZOL0001.txt ZOL0002.txt", "sheet --large ZOL0001.txt",
        "--teams=teams.txt --team-size=4 season --best=1 --pdf --html",
        "--teams=teams.txt html ZOL0001.txt ZOL0002.txt"}) {
    const auto r = Results(f, args);
    ASSERT_EQ(r.exit_code, 0) << args << ": " << r.err;
  }
  const std::string index = ReadFile(f.Path("index.html"));
  EXPECT_NE(index.find("<title>Spring Cup 2026: Results</title>"), std::string::npos) << index;
  // The position in the text stands for the order of the links.
  EXPECT_LT(index.find("ZOL0002.html"), index.find("ZOL0001.html")) << "newest first";
  EXPECT_NE(index.find("Season.html"), std::string::npos);
  const std::string page = ReadFile(f.Path("ZOL0001.html"));
  EXPECT_NE(page.find("<title>Spring Cup 2026: Results of ZOL0001</title>"), std::string::npos);
  EXPECT_NE(page.find("Spring Cup 2026, Long Field, director Jo Bloggs, class Open"),
            std::string::npos);
  EXPECT_NE(page.find("<h2>Teams (best 3 pilots)</h2>"), std::string::npos);
  EXPECT_NE(ReadFile(f.Path("Season.html")).find("<h2>Teams (best 4 pilots)</h2>"),
            std::string::npos);
  if (poppler) {
    for (const char* pdf : {"ZOL0001", "Season", "ZOL0001-large"}) {
      const auto info = RunCommand("pdfinfo " + Quote(f.Path(std::string(pdf) + ".pdf")));
      // pdfinfo prints the title set in the file's properties, which is separate from the heading
      // on the page. The blanks are those of its column layout.
      EXPECT_NE(info.out.find("Title:           Spring Cup 2026: "), std::string::npos) << info.out;
      EXPECT_EQ(RunCommand("pdftoppm -r 70 -png " + Quote(f.Path(std::string(pdf) + ".pdf")) + " " +
                           Quote(shots + "/season_" + pdf))
                    .exit_code,
                0);
      // Every page carries the event, the contest or the season, and its number.
      const auto text =
          RunCommand("pdftotext -layout " + Quote(f.Path(std::string(pdf) + ".pdf")) + " -");
      const size_t pages = std::stoul(info.out.substr(info.out.find("Pages:") + 6));
      size_t at = 0;
      // The search for a page starts behind the number of the page before. So the event's line has
      // to appear again after each page number, and "page 2 of 3" has to follow "page 1 of 3".
      for (size_t p = 1; p <= pages; ++p) {
        const size_t head = text.out.find("Spring Cup 2026, Long Field", at);
        const size_t number =
            text.out.find("page " + std::to_string(p) + " of " + std::to_string(pages), at);
        EXPECT_NE(head, std::string::npos) << pdf << " page " << p;
        ASSERT_NE(number, std::string::npos) << pdf << " page " << p << "\n" << text.out;
        at = number + 1;
      }
      if (std::string(pdf) == "ZOL0001-large") {
        EXPECT_NE(info.out.find("841.89 x 595.276"), std::string::npos) << "landscape A4";
        EXPECT_EQ(pages, 1u);
        // The ranking's type: pdffonts cannot tell sizes, pdftotext -bbox gives each word's box.
        const auto boxes =
            RunCommand("pdftotext -bbox " + Quote(f.Path("ZOL0001-large.pdf")) + " -");
        // The first "Pilot" is the heading of the column, so the second one is taken, which
        // belongs to a name such as "Pilot 9".
        const size_t word = boxes.out.find(">Pilot</word>", boxes.out.find(">Pilot</word>") + 1);
        ASSERT_NE(word, std::string::npos) << boxes.out;
        const size_t tag = boxes.out.rfind("<word", word);
        double y0 = 0, y1 = 0;
        // The %*f reads the xMax value in between without storing it, and sscanf does not count
        // it, so success is 2 and not 3.
        ASSERT_EQ(std::sscanf(boxes.out.c_str() + boxes.out.find("yMin=", tag),
                              "yMin=\"%lf\" xMax=\"%*f\" yMax=\"%lf\"", &y0, &y1),
                  2);
        // The box runs from yMin to yMax in points. It has to be at least 14.4 high, which leaves
        // a little room below the type size of 16.
        EXPECT_GE(y1 - y0, 16 * 0.9) << "a name of the ranking in type of at least 16 points";
      } else if (std::string(pdf) == "Season") {
        EXPECT_NE(text.out.find("best 1 contest count"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("1 May 2026"), std::string::npos) << "columns by date";
        EXPECT_NE(text.out.find("("), std::string::npos) << "a dropped result in brackets";
      } else {
        // The plain contest sheet must say who was left out of the ranking; pilots 7 and 21 are in
        // no row of it.
        EXPECT_NE(text.out.find("omitted"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("not collected"), std::string::npos) << text.out;
      }
    }
  }
  if (chromium) {
    for (const char* html : {"ZOL0001", "Season", "index"}) {
      for (const int width : {1280, 390}) {
        const std::string png =
            shots + "/season_" + html + "_page_" + std::to_string(width) + ".png";
        // Here the exit code is checked alone; the pictures are for looking at.
        const auto r = render::Chromium(
            f, "--window-size=" + std::to_string(width) + ",1600 --screenshot=" + Quote(png) + " " +
                   Quote("file://" + f.Path(std::string(html) + ".html")));
        EXPECT_EQ(r.exit_code, 0) << r.out;
      }
    }
    // At 390 pixels the ranking fits, and the season's place, pilot and total end inside it.
    WriteFile(f.Path("measure.html"),
              "<!DOCTYPE html><html><body style=\"margin:0\">"
              "<iframe id=\"c\" src=\"ZOL0001.html\" width=\"390\" height=\"800\"></iframe>"
              "<iframe id=\"s\" src=\"Season.html\" width=\"390\" height=\"800\"></iframe>"
              "<pre id=\"out\"></pre><script>"
              "window.onload=function(){"
              "var c=document.getElementById('c').contentDocument,"
              "s=document.getElementById('s').contentDocument;"
              "var t=c.querySelector('table.ranking'),h=s.querySelector('table.season tr');"
              "document.getElementById('out').textContent='ranking='+t.getBoundingClientRect()"
              ".right+' total='+h.children[2].getBoundingClientRect().right+' page='+"
              "c.documentElement.scrollWidth;};</script></body></html>");
    // The measuring page lies beside the two pages, so its frames find them by name. The script
    // reads into the frames, which Chromium refuses between file pages unless
    // --allow-file-access-from-files is given. The time budget lets the frames load and the script
    // write its result before --dump-dom prints the page.
    const auto r = render::Chromium(f,
                                    "--allow-file-access-from-files --virtual-time-budget=3000"
                                    " --dump-dom " +
                                        Quote("file://" + f.Path("measure.html")));
    // The script's own text also holds "ranking=", but the element with the result stands before
    // the script in the page, so the first one found is followed by the numbers.
    const size_t at = r.out.find("ranking=");
    ASSERT_NE(at, std::string::npos) << r.out;
    double ranking = 0, total = 0, width = 0;
    ASSERT_EQ(
        std::sscanf(r.out.c_str() + at, "ranking=%lf total=%lf page=%lf", &ranking, &total, &width),
        3)
        << r.out.substr(at, 80);
    // The right edge is measured inside a frame 390 pixels wide, so a larger number means the
    // table goes past the screen. For the season the third heading cell, the total, is measured,
    // since the contest columns behind it may go further.
    EXPECT_LE(ranking, 390) << "the ranking table needs a sideways scroll";
    EXPECT_LE(total, 390) << "the season's total is off the screen";
    EXPECT_LE(width, 390) << "the contest page scrolls sideways";
  }
}
