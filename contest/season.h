// The standings of a season of contests, from their results reports:
// - In each contest the pilot ranked k of n ranked pilots scores n - k + 1 points, or the k-th
//   figure of a fixed points list (places past the list score 0). Omitted pilots score nothing.
// - With best N, each pilot's best N contests count; the others are dropped (of equal scores
//   the earlier contest counts).
// - Ties in total are broken by countback over the counted contests: more first places, then
//   more second places, and so on, then fewer hits against in them. Pilots equal in all of it
//   share the place.
// - A pilot is the same pilot across contests when the names match, ignoring case and trailing
//   blanks; aliases map other spellings onto one name, and a place alias names the pilot of one
//   place of one contest (so two pilots of one name in a contest, otherwise refused, are told
//   apart).
// - A contest counts once: the same contest twice (same session line, date and figures) is
//   refused naming both.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "contest/results_report.h"

namespace contest {

struct SeasonRules {
  std::vector<int> points;                     // empty: n - k + 1
  int best = 0;                                // 0: every contest counts
  std::map<std::string, std::string> aliases;  // SeasonNameKey(old spelling) -> new name (UTF-8)
  // (SeasonNameKey of the contest's name, place) -> the name of the pilot ranked there (UTF-8).
  std::map<std::pair<std::string, int>, std::string> place_aliases;
};

// The rule as the standings print it under every table, one line each: the rule in force,
// with the options given.
std::vector<std::string> SeasonRuleText(const SeasonRules& rules);

struct SeasonResult {  // one pilot in one contest
  bool flew = false;
  int place = 0;
  int points = 0;
  int hits_against = 0;
  bool counted = false;  // false for a dropped contest (and one not flown)
};

struct SeasonPilot {
  std::string name;  // UTF-8: the alias's name, or the spelling of his first contest
  int place = 0;     // pilots equal in total and countback share a place
  int total = 0;
  std::vector<SeasonResult> results;  // one per contest, in the contests' order
};

struct SeasonContest {
  std::string name;  // "ZOL0003"
  ResultsReport report;
};

struct SeasonColumn {
  std::string name;      // "ZOL0003"
  std::string date;      // "1 May 2026", the day the contest was marked
  std::string iso_date;  // "2026-05-01"
};

struct SeasonStandings {
  std::vector<SeasonColumn> contests;  // in the order given
  std::vector<SeasonPilot> pilots;     // in order of the standings
  std::vector<std::string> rule;       // SeasonRuleText of the rules in force
  // Not empty when the season cannot be ranked (two pilots of one name in a contest, one
  // contest twice): what to tell the director. Nothing else is then filled in.
  std::string refusal;
};

SeasonStandings ComputeSeason(const std::vector<SeasonContest>& contests, const SeasonRules& rules);

// The points of place k of n ranked pilots under the rules.
int PlacePoints(const SeasonRules& rules, int place, int ranked);

// Whether a and b hold one contest: the same session line, date and ranking.
bool SameContest(const ResultsReport& a, const ResultsReport& b);

// The name as pilots are matched: UTF-8, case folded (ASCII and Latin-1 letters), trailing blanks
// removed.
std::string SeasonNameKey(const std::string& utf8_name);

// "10,8,6,5": positive or zero whole numbers; nothing for anything else.
std::optional<std::vector<int>> ParsePointsList(const std::string& text);

// Lines "OLD = NEW" (UTF-8), or "CONTEST:PLACE = NEW" for the pilot ranked PLACE in CONTEST
// ("ZOL0003:2 = Ann Smith"); empty lines and lines starting with '#' are skipped. On a bad line
// returns false with its number and what is wrong.
bool ParseAliases(const std::string& text, SeasonRules* rules, ReportProblem* problem);

}  // namespace contest
