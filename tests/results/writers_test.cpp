// The results writers and the season's ranking called directly on values, without a process:
// each case a row with its name, so that a failing one names itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contest/results_report.h"
#include "contest/season.h"
#include "contest/teams.h"
#include "results/csv_export.h"
#include "results/html_page.h"
#include "results/report_view.h"

namespace {

using contest::ReportHit;
using contest::ReportPilot;
using contest::ResultsReport;

// The totals are taken as given and never summed from the two lists, so a row that tests hits must
// keep them in step itself: Ann with 2 made and 3 against lists Bob 2 under on, and Bob 1 and Cy 2
// under by.
ReportPilot Pilot(int place, const std::string& name, int made, int against, int ammo,
                  std::vector<ReportHit> on = {}, std::vector<ReportHit> by = {}) {
  ReportPilot p;
  p.place = place;
  p.name = name;
  p.hits_made = made;
  p.hits_against = against;
  // Above 32000 the pilot counts as firing continuously, while the raw number stays in ammo_used:
  // 32001 is expected in the CSV as the word continuous, 10 as the number.
  p.continuous = ammo > 32000;
  p.ammo_used = ammo;
  p.hits_on = std::move(on);
  p.hit_by = std::move(by);
  return p;
}

// The date and time are fixed at 2026-05-01 14:07 so that expected texts can spell them out.
// Places come from the pilots as passed; nothing here sorts or numbers them.
ResultsReport Report(std::vector<ReportPilot> pilots, std::vector<std::string> omitted = {}) {
  ResultsReport r;
  r.session_file = "ZOL0001.txt";
  r.day = 1;
  r.month = 5;
  r.year = 2026;
  r.hour = 14;
  r.minute = 7;
  r.pilots = std::move(pilots);
  r.omitted = std::move(omitted);
  return r;
}

// --- ResultsCsv and HitsCsv --------------------------------------------------------------

struct CsvCase {
  // The struct does not own this text, so rows pass string literals, which outlive the test run.
  const char* name;
  ResultsReport report;
  // Each expected row carries its own CR LF, so an empty string means that the header stands
  // alone.
  std::string results;  // after the header
  std::string hits;     // after the header
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CsvCase. Without it a failing parameter would be dumped as raw bytes.
void PrintTo(const CsvCase& c, std::ostream* os) {
  *os << c.name;
}

class ReportCsv : public testing::TestWithParam<CsvCase> {};

// Both exports are made from one report and compared whole, so row order, quoting and line ends
// all count, not only the values.
TEST_P(ReportCsv, RowsAsTheReportHasThem) {
  const CsvCase& c = GetParam();
  EXPECT_EQ(results::ResultsCsv(c.report),
            "place,pilot,hits_made,hits_against,ammo_used\r\n" + c.results);
  EXPECT_EQ(results::HitsCsv(c.report), "shooter,target,hits\r\n" + c.hits);
}

// The NUL case passes a length of 3, since a plain literal would end at the NUL, and its expected
// text is split before B because B would be read as a further hex digit of \x80. Cy is not ranked,
// so the row Cy,Ann,2 can only come from Ann's list of who hit her. With two pilots named Ana, the
// 2 hits on Bo belong to the first and the 1 hit to the third place, so their rows stay apart and
// are not added up.
INSTANTIATE_TEST_SUITE_P(
    Writers, ReportCsv,
    testing::Values(
        CsvCase{"nobody ranked", Report({}), "", ""},
        CsvCase{"continuous fire and a name in the PC character set",
                Report({Pilot(1, "Ren\x82", 0, 0, 10), Pilot(2, "Bo", 0, 0, 32001)}),
                "1,Ren\xc3\xa9,0,0,10\r\n2,Bo,0,0,continuous\r\n", ""},
        CsvCase{"formulas are text",
                Report({Pilot(1, "=1+1", 0, 0, 1), Pilot(2, "@A1", 0, 0, 2),
                        Pilot(3, "-2", 0, 0, 3), Pilot(4, "+3", 0, 0, 4)}),
                "1,'=1+1,0,0,1\r\n2,'@A1,0,0,2\r\n3,'-2,0,0,3\r\n4,'+3,0,0,4\r\n", ""},
        CsvCase{"a formula with a comma is quoted after its apostrophe",
                Report({Pilot(1, "=A1,B1", 0, 0, 1)}), "1,\"'=A1,B1\",0,0,1\r\n", ""},
        CsvCase{"a NUL in a name", Report({Pilot(1, std::string("A\0B", 3), 0, 0, 1)}),
                "1,A\xe2\x90\x80"
                "B,0,0,1\r\n",
                ""},
        CsvCase{"hits both ways and an omitted pilot's hits",
                Report({Pilot(1, "Ann", 2, 3, 5, {{"Bob", 2}}, {{"Bob", 1}, {"Cy", 2}}),
                        Pilot(2, "Bob", 1, 2, 6, {{"Ann", 1}}, {{"Ann", 2}})},
                       {"Cy"}),
                "1,Ann,2,3,5\r\n2,Bob,1,2,6\r\n", "Ann,Bob,2\r\nBob,Ann,1\r\nCy,Ann,2\r\n"},
        CsvCase{"two pilots of one name are told apart by their Hit by lines",
                Report({Pilot(1, "Ana", 2, 1, 5, {{"Bo", 2}}, {{"Bo", 1}}),
                        Pilot(2, "Bo", 2, 3, 6, {{"Ana", 1}, {"Ana", 1}}, {{"Ana", 2}, {"Ana", 1}}),
                        Pilot(3, "Ana", 1, 1, 7, {{"Bo", 1}}, {{"Bo", 1}})}),
                "1,Ana,2,1,5\r\n2,Bo,2,3,6\r\n3,Ana,1,1,7\r\n",
                "Ana,Bo,2\r\nBo,Ana,1\r\nBo,Ana,1\r\nAna,Bo,1\r\n"}));

// --- HitGridOf --------------------------------------------------------------------------

TEST(HitGrid, RowsFollowPlacesAndOmittedPilotsComeLastWithColumnsUnknown) {
  // Two omitted pilots share the name Cy, and Bob is hit once by each. Ann lists Cy only once, so
  // that entry has to go to one of them.
  const ResultsReport r =
      Report({Pilot(1, "Ann", 2, 3, 5, {{"Bob", 2}}, {{"Bob", 1}, {"Cy", 2}}),
              Pilot(2, "Bob", 1, 4, 6, {{"Ann", 1}}, {{"Ann", 2}, {"Cy", 1}, {"Cy", 1}})},
             {"Cy", "Cy"});
  const results::HitGrid g = results::HitGridOf(r);
  // The names fix the meaning of each index below, so a mismatch ends the test here.
  ASSERT_EQ(g.names, (std::vector<std::string>{"Ann", "Bob", "Cy", "Cy"}));
  EXPECT_EQ(g.ranked, 2);
  // Indices count from 0 with the ranked pilots first: 1 is Bob in second place, 2 is the first
  // Cy.
  EXPECT_FALSE(g.Omitted(1));
  EXPECT_TRUE(g.Omitted(2));
  // Rows are shooters and columns are targets, both in the order of names. Row 0 is Ann's 2 hits
  // on Bob. Row 2 is the first Cy with 2 on Ann and 1 on Bob, row 3 the second Cy with the
  // remaining 1 on Bob. The last two columns stay 0 because no hits against an omitted pilot were
  // collected, not because none were scored.
  const std::vector<std::vector<int>> expected = {
      {0, 2, 0, 0}, {1, 0, 0, 0}, {2, 1, 0, 0}, {0, 1, 0, 0}};
  EXPECT_EQ(g.hits, expected) << "the second Cy's hit on Bob is the second omitted Cy's";
}

// --- ResultsHtml -------------------------------------------------------------------------

struct PageCase {
  const char* name;
  ResultsReport report;
  results::FolderInfo folder;
  // Texts that must occur somewhere in the page, markup included, so a change of tag or class in
  // the writer has to be followed here.
  std::vector<std::string> holds;
  // Texts that must occur nowhere in the page. Each needs enough context not to match a legitimate
  // use elsewhere.
  std::vector<std::string> lacks;
};

void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.name;
}

class ReportPage : public testing::TestWithParam<PageCase> {};

// EXPECT is used throughout, so one run reports each missing or unwanted text of a case instead of
// stopping at the first.
TEST_P(ReportPage, SaysWhatTheReportAndTheFolderSay) {
  const PageCase& c = GetParam();
  const std::string page = results::ResultsHtml(c.report, "ZOL0001", c.folder);
  for (const std::string& text : c.holds) EXPECT_NE(page.find(text), std::string::npos) << text;
  for (const std::string& text : c.lacks) EXPECT_EQ(page.find(text), std::string::npos) << text;
}

// The stored units differ from those shown. Times are in steps of 0.02 seconds, so 100 reads 2.00,
// 25 reads 0.50 and 1 reads 0.02. Servo positions are doubled into percent, so -50 reads -100 %
// and 25 reads 50 %. The supply and the number of wags appear unchanged.
records::RulesRecord SomeRules() {
  records::RulesRecord r;
  r.BurstLength = 100;
  r.AmmunitionSupply = 200;
  r.FirstServoPosition = -50;
  r.SecondServoPosition = 25;
  r.ServoWags = 3;
  r.FirstHoldTime = 25;
  r.SecondHoldTime = 50;
  r.NormalControlTime = 1;
  return r;
}

// With nullopt for the rules the folder has none to show, which differs from a record full of
// zeros.
results::FolderInfo Folder(const contest::EventInfo& event,
                           const std::optional<records::RulesRecord>& rules) {
  results::FolderInfo f;
  f.event = event;
  f.rules = rules;
  return f;
}

// The event is given as name, place, director and class, in the order the page prints them, and
// its name holds angle brackets to prove the escaping in both the title and the heading paragraph.
// Cy is second in the grid but has no place, hence the ban on "2 Cy". The full run of 20 letters
// is banned only directly before the closing text tag, as the chart alone shortens names.
INSTANTIATE_TEST_SUITE_P(
    Writers, ReportPage,
    testing::Values(PageCase{"no event: the page says what it always said",
                             Report({Pilot(1, "Ann", 0, 0, 5)}),
                             {},
                             {"<title>Results of ZOL0001</title>", "<h1>Results of ZOL0001</h1>"},
                             {"class=\"event\"", "Rules in force"}},
                    PageCase{"an event names the page",
                             Report({Pilot(1, "Ann", 0, 0, 5)}),
                             Folder({"Cup <1>", "Field", "Jo", "F2"}, std::nullopt),
                             {"<title>Cup &lt;1&gt;: Results of ZOL0001</title>",
                              "<p class=\"event\">Cup &lt;1&gt;, Field, director Jo, class F2</p>"},
                             {"Cup <1>"}},
                    PageCase{"the rules as the rules editor shows them",
                             Report({Pilot(1, "Ann", 0, 0, 5)}),
                             Folder({}, SomeRules()),
                             {"Length of a fire burst 2.00 seconds", "Ammunition supply 200 bursts",
                              "First servo position -100 %", "Second servo position 50 %",
                              "Number of servo wags 3", "Servo holds 1st position for 0.50 seconds",
                              "Servo holds 2nd position for 1.00 seconds",
                              "Normal control between wags for 0.02 seconds"},
                             {}},
                    PageCase{
                        "an omitted pilot is marked, with no place and nothing collected",
                        Report({Pilot(1, "Ann", 0, 2, 5, {}, {{"Cy", 2}})}, {"Cy"}),
                        {},
                        {"<td class=\"omitted\">omitted</td><td class=\"name omitted\">Cy</td>",
                         "not collected", "<td class=\"name omitted\">omitted Cy</td>"},
                        {"<td class=\"name\">2 Cy"}},
                    PageCase{"a long name in the chart ends in an ellipsis",
                             Report({Pilot(1, std::string(20, 'W'), 0, 0, 5)}),
                             {},
                             {"WWWWWWWWW\xe2\x80\xa6</text>"},
                             {std::string(20, 'W') + "</text>"}}));

// --- ComputeSeason and SeasonCsv ------------------------------------------------------------

contest::SeasonContest Contest(const std::string& name, int day,
                               const std::vector<std::pair<std::string, int>>& ranked) {
  // The order of ranked gives the places, and the number beside each name is the hits against,
  // which matters only for breaking ties. Hits made stay 0.
  std::vector<ReportPilot> pilots;
  for (size_t i = 0; i < ranked.size(); ++i) {
    pilots.push_back(Pilot(static_cast<int>(i) + 1, ranked[i].first, 0, ranked[i].second, 10));
  }
  ResultsReport r = Report(pilots);
  // Each contest needs its own session file, as the season refuses the same contest entered twice.
  // The month and year stay those of Report, so day 8 gives the column ZOL0002 (2026-05-08).
  r.session_file = name + ".txt";
  r.day = day;
  return {name, r};
}

struct SeasonCase {
  const char* name;
  std::vector<contest::SeasonContest> contests;
  contest::SeasonRules rules;
  // This field also selects the branch of the test: with text in it the refusal must be empty and
  // the CSV must match exactly.
  std::string csv;      // empty: refused
  std::string refusal;  // part of it
};

void PrintTo(const SeasonCase& c, std::ostream* os) {
  *os << c.name;
}

class Season : public testing::TestWithParam<SeasonCase> {};

TEST_P(Season, StandingsAsTheRuleGivesThem) {
  const SeasonCase& c = GetParam();
  const contest::SeasonStandings s = contest::ComputeSeason(c.contests, c.rules);
  if (c.csv.empty()) {
    // Only a part of the message is compared. A refused case must supply some text, because
    // searching for an empty string succeeds in any message.
    EXPECT_NE(s.refusal.find(c.refusal), std::string::npos) << s.refusal;
    return;
  }
  ASSERT_EQ(s.refusal, "");
  EXPECT_EQ(results::SeasonCsv(s), c.csv);
}

// Only the best n results of a pilot count. With n = 1, results of 2 and 1 total 2, and the
// dropped one is written as (1).
contest::SeasonRules Best(int n) {
  contest::SeasonRules r;
  r.best = n;
  return r;
}

// The first entry is for place 1. With 10 and 8, third place scores 0 but the pilot is still
// ranked.
contest::SeasonRules Points(std::vector<int> points) {
  contest::SeasonRules r;
  r.points = std::move(points);
  return r;
}

// The contest name goes through SeasonNameKey because the map is keyed by that form; a raw name
// could miss the entry.
contest::SeasonRules PlaceAlias(const std::string& contest, int place, const std::string& name) {
  contest::SeasonRules r;
  r.place_aliases[{contest::SeasonNameKey(contest), place}] = name;
  return r;
}

// In the first case Ann wins a field of two for 2 - 1 + 1 = 2 points, and Bob gets 1 there and 1
// for winning a field of one. Both total 2 with one first place each, and Bob's extra second place
// puts him ahead. In the hits-against case both have 3 points and the same places, so Ann's 0 + 1
// hits beat Bob's 5 + 0. In the best 1 case nothing separates the two, so they share place 1. The
// name "ann " matches "Ann" despite its case and trailing space.
INSTANTIATE_TEST_SUITE_P(
    Writers, Season,
    testing::Values(
        SeasonCase{
            "n - k + 1 points; a missed contest is empty",
            {Contest("ZOL0001", 1, {{"Ann", 0}, {"Bob", 0}}), Contest("ZOL0002", 8, {{"Bob", 0}})},
            {},
            "place,pilot,total,ZOL0001 (2026-05-01),ZOL0002 (2026-05-08)\r\n"
            "1,Bob,2,1,1\r\n2,Ann,2,2,\r\n",
            ""},
        SeasonCase{"countback: more first places",
                   {Contest("ZOL0001", 1, {{"Ann", 0}, {"Bob", 0}, {"Cy", 0}}),
                    Contest("ZOL0002", 2, {{"Cy", 0}, {"Bob", 0}, {"Ann", 0}}),
                    Contest("ZOL0003", 3, {{"Bob", 0}, {"Ann", 0}, {"Cy", 0}})},
                   {},
                   "place,pilot,total,ZOL0001 (2026-05-01),ZOL0002 (2026-05-02),ZOL0003 "
                   "(2026-05-03)\r\n1,Bob,7,2,2,3\r\n2,Ann,6,3,1,2\r\n3,Cy,5,1,3,1\r\n",
                   ""},
        SeasonCase{"best 1: the dropped results in brackets",
                   {Contest("ZOL0001", 1, {{"Ann", 0}, {"Bob", 0}}),
                    Contest("ZOL0002", 2, {{"Bob", 0}, {"Ann", 0}})},
                   Best(1),
                   "place,pilot,total,ZOL0001 (2026-05-01),ZOL0002 (2026-05-02)\r\n"
                   "1,Ann,2,2,(1)\r\n1,Bob,2,(1),2\r\n",
                   ""},
        SeasonCase{"a points list; places past it score 0",
                   {Contest("ZOL0001", 1, {{"Ann", 0}, {"Bob", 0}, {"Cy", 0}})},
                   Points({10, 8}),
                   "place,pilot,total,ZOL0001 (2026-05-01)\r\n1,Ann,10,10\r\n2,Bob,8,8\r\n"
                   "3,Cy,0,0\r\n",
                   ""},
        SeasonCase{"ties on countback go to fewer hits against",
                   {Contest("ZOL0001", 1, {{"Ann", 0}, {"Bob", 5}}),
                    Contest("ZOL0002", 2, {{"Bob", 0}, {"Ann", 1}})},
                   {},
                   "place,pilot,total,ZOL0001 (2026-05-01),ZOL0002 (2026-05-02)\r\n"
                   "1,Ann,3,2,1\r\n2,Bob,3,1,2\r\n",
                   ""},
        SeasonCase{"one contest twice is refused naming both",
                   {Contest("ZOL0001", 1, {{"Ann", 0}}), Contest("ZOL0002", 2, {{"Bob", 0}}),
                    [] {
                      contest::SeasonContest copy = Contest("ZOL0001", 1, {{"Ann", 0}});
                      // Only the name changes, so the copy still carries the session file
                      // ZOL0001.txt that the refusal quotes. ZOL0002 stands between the two, so
                      // the repeat is not merely found among neighbours.
                      copy.name = "ZOL0003";
                      return copy;
                    }()},
                   {},
                   "",
                   "ZOL0001 and ZOL0003 hold the same contest (ZOL0001.txt)"},
        SeasonCase{"two pilots of one name in a contest are refused",
                   {Contest("ZOL0001", 1, {{"Ann", 0}, {"ann ", 0}})},
                   {},
                   "",
                   "ZOL0001: two pilots are named ann (places 1 and 2)"},
        SeasonCase{"a place alias tells them apart",
                   {Contest("ZOL0001", 1, {{"Ann", 0}, {"Ann", 0}})},
                   PlaceAlias("ZOL0001", 2, "Ann B"),
                   "place,pilot,total,ZOL0001 (2026-05-01)\r\n1,Ann,2,2\r\n2,Ann B,1,1\r\n",
                   ""}));

// --- Teams ------------------------------------------------------------------------------

TEST(Teams, BestPilotsCountAndTiesGoByCountbackAsInTheSeason) {
  contest::TeamOf teams;
  contest::ReportProblem problem;
  // The text mixes in a comment line and a lower-case bob, which must still match the pilot Bob.
  ASSERT_TRUE(
      contest::ParseTeams("# clubs\nAnn = Red\nbob = Blue\nCy = Green\nDi = Blue\n"
                          "Ed = Red\n",
                          &teams, &problem));
  // Places 1 Ann, 2 Bob, 3 Cy, 4 Di, 5 Ed, 6 Fay (of no team): 6 points down to 1.
  const ResultsReport r =
      Report({Pilot(1, "Ann", 0, 0, 1), Pilot(2, "Bob", 0, 0, 2), Pilot(3, "Cy", 0, 0, 3),
              Pilot(4, "Di", 0, 0, 4), Pilot(5, "Ed", 0, 0, 5), Pilot(6, "Fay", 0, 0, 6)});
  // The size is how many of a team's pilots may count. A team with fewer is still ranked, as Green
  // is with Cy alone.
  struct Case {
    const char* name;
    int size;
    std::string expected;  // place team total counted; ...
  };
  // Fay has no team but still counts in the field of six, so Ed in fifth place gets 6 - 5 + 1 = 2
  // and Di in fourth gets 3. That makes 8 points for both Red and Blue.
  const Case cases[] = {
      {"best 2: Red 6 + 2 ties Blue 5 + 3 and wins on its first place", 2,
       "1 Red 8 Ann (6), Ed (2); 2 Blue 8 Bob (5), Di (3); 3 Green 4 Cy (4); "},
      {"best 1", 1, "1 Red 6 Ann (6); 2 Blue 5 Bob (5); 3 Green 4 Cy (4); "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    // Each standing ends in a semicolon and a space, the last one included, so the expected
    // strings end that way too.
    for (const contest::TeamStanding& t : contest::ContestTeams(r, {}, teams, c.size)) {
      got += std::to_string(t.place) + " " + t.team + " " + std::to_string(t.total) + " " +
             results::CountedText(t) + "; ";
    }
    EXPECT_EQ(got, c.expected);
  }
  // Equal totals and equal places share the place.
  contest::TeamOf pairs;
  ASSERT_TRUE(contest::ParseTeams("Ann = X\nBob = Y\n", &pairs, &problem));
  const ResultsReport tie = Report({Pilot(1, "Ann", 0, 0, 1)});
  contest::SeasonStandings s;
  // The standings are filled in by hand with place 1 and total 5 for both pilots, leaving
  // countback nothing to separate their teams by.
  s.pilots = {{"Ann", 1, 5, {}}, {"Bob", 1, 5, {}}};
  const auto standing = contest::SeasonTeams(s, pairs, 3);
  // Guards the two index accesses that follow.
  ASSERT_EQ(standing.size(), 2u);
  EXPECT_EQ(standing[0].place, 1);
  EXPECT_EQ(standing[1].place, 1);
  // A line without an equals sign is refused. This comes last because it reuses pairs, whose
  // content no longer matters.
  EXPECT_FALSE(contest::ParseTeams("no team here\n", &pairs, &problem));
}

TEST(SeasonRule, TheRuleTextFollowsTheOptions) {
  contest::SeasonRules rules;
  // Three entries, so the text must say places 1 to 3.
  rules.points = {10, 8, 6};
  rules.best = 2;
  const std::vector<std::string> rule = contest::SeasonRuleText(rules);
  ASSERT_GE(rule.size(), 2u);
  EXPECT_EQ(rule[0],
            "In each contest, places 1 to 3 score 10, 8, 6 points; places past the list score 0. "
            "Omitted pilots score nothing.");
  EXPECT_NE(rule[1].find("best 2 contests count"), std::string::npos) << rule[1];
  // With no points list the text falls back to the formula, where n is the size of the field and k
  // the place.
  EXPECT_NE(contest::SeasonRuleText({})[0].find("n - k + 1"), std::string::npos);
  EXPECT_EQ(contest::SeasonRuleText({})[1], "Every contest counts.");
}

TEST(SeasonAliases, LinesOfNamesAndOfPlaces) {
  contest::SeasonRules rules;
  contest::ReportProblem problem;
  // Two forms share one file: a name on the left renames that pilot in the whole season, a contest
  // with a colon and a place renames one entry only.
  ASSERT_TRUE(contest::ParseAliases("# names\nJ. Smith = Jon Smith\nZOL0003.txt:2 = Ann B\n",
                                    &rules, &problem))
      << problem.what;
  // The key ignores case, while the name on the right keeps its spelling.
  EXPECT_EQ(rules.aliases.at(contest::SeasonNameKey("j. smith")), "Jon Smith");
  // The line was written with .txt, yet it is found under the bare contest name, so either form
  // reaches the same contest.
  EXPECT_EQ(rules.place_aliases.at({contest::SeasonNameKey("ZOL0003"), 2}), "Ann B");
  // Place 31 is refused although the line is otherwise well formed. The problem's line number
  // counts from 1.
  EXPECT_FALSE(contest::ParseAliases("ZOL0003:31 = X\n", &rules, &problem));
  EXPECT_EQ(problem.line, 1);
}

}  // namespace
