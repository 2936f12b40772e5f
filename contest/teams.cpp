/*
 * Turns pilots' results into ranked team standings. ParseTeams fills a map from normalised pilot
 * name to team; ContestTeams and SeasonTeams look pilots up in it, skip those without an entry and
 * pass the rest, paired with their team, to Rank. Rank groups them, keeps the best scorers, sums
 * and places the teams, and uses Compare both to sort and to detect ties.
 */
#include "contest/teams.h"

#include "contest/key_value_text.h"

#include <algorithm>

namespace contest {

namespace {

// -1 when a ranks before b, 1 after, 0 equal: total, then countback over the counted places.
int Compare(const TeamStanding& a, const TeamStanding& b) {
  if (a.total != b.total) return a.total > b.total ? -1 : 1;
  std::vector<int> pa, pb;
  for (const TeamMember& m : a.counted) pa.push_back(m.place);
  for (const TeamMember& m : b.counted) pb.push_back(m.place);
  const int most = std::max(pa.empty() ? 0 : *std::max_element(pa.begin(), pa.end()),
                            pb.empty() ? 0 : *std::max_element(pb.begin(), pb.end()));
  // With equal totals, places 1, 5, 6 beat 2, 2, 3: at k = 1 the counts are 1 and 0, so later
  // places are never looked at.
  for (int k = 1; k <= most; ++k) {
    const auto ca = std::count(pa.begin(), pa.end(), k);
    const auto cb = std::count(pb.begin(), pb.end(), k);
    if (ca != cb) return ca > cb ? -1 : 1;
  }
  return 0;
}

std::vector<TeamStanding> Rank(const std::vector<std::pair<std::string, TeamMember>>& members,
                               int size) {
  std::map<std::string, std::vector<TeamMember>> by_team;
  for (const auto& [team, member] : members) by_team[team].push_back(member);
  std::vector<TeamStanding> out;
  for (auto& [team, list] : by_team) {
    // Equal scores put the better place first, so the cut below keeps the pilot who helps more in
    // countback.
    std::stable_sort(list.begin(), list.end(), [](const TeamMember& a, const TeamMember& b) {
      return a.score != b.score ? a.score > b.score : a.place < b.place;
    });
    if (list.size() > static_cast<size_t>(size)) list.resize(static_cast<size_t>(size));
    TeamStanding t;
    t.team = team;
    t.counted = list;
    for (const TeamMember& m : list) t.total += m.score;
    out.push_back(t);
  }
  std::stable_sort(out.begin(), out.end(), [](const TeamStanding& a, const TeamStanding& b) {
    const int order = Compare(a, b);
    // The name only fixes the order of tied teams; Compare ignores it, so they still share a
    // place.
    return order != 0 ? order < 0 : a.team < b.team;
  });
  // Runs in order because a tied team copies the place just given to the one before: 1, 2, 2, 4.
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].place =
        i > 0 && Compare(out[i - 1], out[i]) == 0 ? out[i - 1].place : static_cast<int>(i) + 1;
  }
  return out;
}

}  // namespace

// Adds to the map without clearing it: a repeated pilot takes the later team, and entries stored
// before a bad line remain.
bool ParseTeams(const std::string& text, TeamOf* teams, ReportProblem* problem) {
  return ForEachKeyValueLine(text, [&](const KeyValueLine& line) {
    if (line.key.empty() || line.value.empty()) {
      *problem = {line.number, "expected \"PILOT = TEAM\""};
      return false;
    }
    (*teams)[SeasonNameKey(line.key)] = line.value;
    return true;
  });
}

std::vector<TeamStanding> ContestTeams(const ResultsReport& report, const SeasonRules& rules,
                                       const TeamOf& teams, int size) {
  std::vector<std::pair<std::string, TeamMember>> members;
  // Counts the whole field, teamless pilots included, since PlacePoints is given the contest's
  // size, not the team pilots' number.
  const int n = static_cast<int>(report.pilots.size());
  for (const ReportPilot& p : report.pilots) {
    const std::string name = NameText(p.name);
    const auto team = teams.find(SeasonNameKey(name));
    if (team == teams.end()) continue;
    members.push_back({team->second, {name, PlacePoints(rules, p.place, n), p.place}});
  }
  return Rank(members, size);
}

std::vector<TeamStanding> SeasonTeams(const SeasonStandings& standings, const TeamOf& teams,
                                      int size) {
  std::vector<std::pair<std::string, TeamMember>> members;
  for (const SeasonPilot& p : standings.pilots) {
    const auto team = teams.find(SeasonNameKey(p.name));
    if (team == teams.end()) continue;
    members.push_back({team->second, {p.name, p.total, p.place}});
  }
  return Rank(members, size);
}

}  // namespace contest
