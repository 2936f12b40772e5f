// The results of a contest, and a season's standings, as one self-contained HTML page: inline
// CSS and SVG, no script, readable on a phone and printable from a browser. Every name is
// escaped.
#pragma once

#include <string>

#include "contest/results_report.h"
#include "contest/season.h"

namespace results {

std::string ResultsHtml(const contest::ResultsReport& report, const std::string& name);
std::string SeasonHtml(const contest::SeasonStandings& standings);

// Text as HTML text or attribute value: & < > " ' escaped.
std::string HtmlEscape(const std::string& text);

}  // namespace results
