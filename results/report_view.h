// A results report as the writers show it: names in UTF-8 and the hit matrix of every pilot the
// report names.
#pragma once

#include <string>
#include <vector>

#include "contest/results_report.h"

namespace results {

struct HitGrid {
  std::vector<std::string> names;      // UTF-8: the ranked pilots in place order, then the others
  std::vector<std::vector<int>> hits;  // [shooter][target]
  int ranked = 0;                      // the first `ranked` names are the ranking's
};

// The matrix from the ranked shooters' "hits on" lines; hits by pilots without details
// (omitted ones) from their targets' "Hit by" lines.
HitGrid HitGridOf(const contest::ResultsReport& report);

// "9 March 2024 at 9:05".
std::string MarkedText(const contest::ResultsReport& report);

// The ammunition as the outputs write it: the number or "continuous".
std::string AmmoText(const contest::ReportPilot& pilot);

}  // namespace results
