// The results of a contest, and a season's standings, as one self-contained HTML page: inline
// CSS and SVG, no script, readable on a phone and printable from a browser. Every name is
// escaped.
#pragma once

#include <string>
#include <vector>

#include "contest/event_file.h"
#include "contest/results_report.h"
#include "contest/season.h"
#include "results/report_view.h"

namespace results {

// The page's <title> and heading carry the event's title when there is one, and its line
// (title, venue, director, class) stands under the heading.
std::string ResultsHtml(const contest::ResultsReport& report, const std::string& name,
                        const FolderInfo& folder = {});
std::string SeasonHtml(const contest::SeasonStandings& standings, const FolderInfo& folder = {});

// One entry of the index: a contest's page, its name and its date.
struct IndexEntry {
  std::string page;  // "ZOL0003.html"
  std::string name;  // "ZOL0003"
  std::string date;  // "1 May 2026 at 14:07", or empty when the report cannot be read
};
// index.html: the event's title, the season's page when there is one, then the contests'
// pages in the order given (newest first).
std::string IndexHtml(const std::vector<IndexEntry>& contests, bool season,
                      const contest::EventInfo& event);

// Text as HTML text or attribute value: & < > " ' escaped.
std::string HtmlEscape(const std::string& text);

}  // namespace results
