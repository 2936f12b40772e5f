// CSV (RFC 4180: fields quoted when they hold a comma, a quote or a line end; lines end in
// CR LF; UTF-8; a header line) of a report, of its hits and of a season's standings.
#pragma once

#include <string>

#include "contest/results_report.h"
#include "contest/season.h"

namespace results {

// place,pilot,hits_made,hits_against,ammo_used
std::string ResultsCsv(const contest::ResultsReport& report);
// shooter,target,hits: one row per pair with hits, shooters in the order of the hit matrix.
std::string HitsCsv(const contest::ResultsReport& report);
// place,pilot,total, then one column per contest: the points, or empty where he did not fly.
std::string SeasonCsv(const contest::SeasonStandings& standings);
// The standings as a text table for a terminal, with the rule under it.
std::string SeasonTextTable(const contest::SeasonStandings& standings);

}  // namespace results
