// Team scores: a file of lines "PILOT = TEAM" (UTF-8; empty lines and lines starting with '#'
// skipped; pilots matched as the season matches them, ignoring case and trailing blanks). A
// team scores the sum of its best N pilots' scores: in a contest the points the season gives
// their places, in a season their totals. Ties go as the pilot season breaks them: countback
// over the counted pilots' places (more first places, then more second places, ...); teams equal
// in all of it share the place. Pilots of no team count for none.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "contest/results_report.h"
#include "contest/season.h"

namespace contest {

constexpr int kDefaultTeamSize = 3;

using TeamOf = std::map<std::string, std::string>;  // SeasonNameKey(pilot) -> team (UTF-8)

bool ParseTeams(const std::string& text, TeamOf* teams, ReportProblem* problem);

struct TeamMember {
  std::string pilot;  // UTF-8
  int score = 0;
  int place = 0;
};

struct TeamStanding {
  std::string team;
  int place = 0;
  int total = 0;
  std::vector<TeamMember> counted;  // best first
};

// The teams of one contest's ranked pilots, scored with the season's points.
std::vector<TeamStanding> ContestTeams(const ResultsReport& report, const SeasonRules& rules,
                                       const TeamOf& teams, int size);
// The teams of a season's standings, scored with the pilots' totals.
std::vector<TeamStanding> SeasonTeams(const SeasonStandings& standings, const TeamOf& teams,
                                      int size);

}  // namespace contest
