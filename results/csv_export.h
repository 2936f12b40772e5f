// CSV (RFC 4180: fields quoted when they hold a comma, a quote or a line end; lines end in
// CR LF; UTF-8; a header line) of a report, of its hits and of a season's standings. A field
// that a spreadsheet would take for a formula (one starting with =, +, -, @, a tab or a carriage
// return) is written with a leading apostrophe, as OWASP's guidance on CSV injection gives, so
// that it is shown as the text it is.
#pragma once

#include <string>
#include <vector>

#include "contest/results_report.h"
#include "contest/season.h"
#include "contest/teams.h"

namespace results {

// place,pilot,hits_made,hits_against,ammo_used
std::string ResultsCsv(const contest::ResultsReport& report);
// shooter,target,hits: one row per pair with hits, shooters in the order of the hit matrix.
std::string HitsCsv(const contest::ResultsReport& report);
// place,pilot,total, then one column per contest headed "ZOL0003 (2026-05-01)": the points,
// in brackets when dropped, or empty where he did not fly.
std::string SeasonCsv(const contest::SeasonStandings& standings);
// place,team,total,counted: "counted" holds the counted pilots and their scores, "Ann (10), Bob
// (8)".
std::string TeamsCsv(const std::vector<contest::TeamStanding>& teams);

// One CSV field, quoted and guarded as above.
std::string CsvField(const std::string& text);

// The standings as a text table for a terminal, with the rule under it; the teams' table after
// the pilots' when teams are given.
std::string SeasonTextTable(const contest::SeasonStandings& standings,
                            const std::vector<contest::TeamStanding>& teams = {},
                            int team_size = 0);

}  // namespace results
