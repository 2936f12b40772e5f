/*
 * Builds complete HTML pages as strings: one contest's results, the season's standings and the
 * index. Each public function puts together a body from headings, tables and, for a contest, an
 * SVG chart, then hands it to Page, which adds the head and the shared style. Page escapes the
 * title but inserts the body as it is, so names have to go through HtmlEscape where they enter the
 * markup. MatrixTable reads the hit grid, while Chart reads the report's pilots directly. No state
 * is kept between calls.
 */
#include "results/html_page.h"

#include <algorithm>

#include "platform/cp437.h"
#include "results/report_view.h"

namespace results {

namespace {

// The class names here are a contract with the markup built below. Headings carry both a "long"
// and a "short" text, and the narrow-screen rule swaps which one is shown, so no script is needed.
// The "scroll" box lets a wide table scroll on a screen; the print rule lifts that, as paper
// cannot scroll.
const char* const kStyle = R"(<style>
body{font-family:"DejaVu Sans",Verdana,sans-serif;margin:1.5em auto;max-width:75em;padding:0 1em;color:#000;background:#fff}
h1{font-size:1.6em;margin:0 0 .2em}h2{font-size:1.2em;margin:1.6em 0 .5em}
p.when{margin:0 0 1em;color:#333}
.scroll{overflow-x:auto}
table{border-collapse:collapse}
th,td{border:1px solid #777;padding:.3em .6em;text-align:right}
th{background:#eee}
td.name,th.name{text-align:left;white-space:nowrap}
table.matrix{font-size:.85em}table.matrix td,table.matrix th{padding:.15em .25em;min-width:1.5em;text-align:center}
table.matrix td.name{text-align:left}
td.self{background:repeating-linear-gradient(45deg,#fff,#fff 3px,#bbb 3px,#bbb 4px)}
s{color:#555}
p.rule{font-size:.9em;color:#333;max-width:45em}
svg text{font-size:11px;font-family:inherit}
td.counted{text-align:left;font-size:.9em}td.omitted{color:#555;font-style:italic}td.nc{background:#ddd;color:#555}
.short{display:none}
p.event{margin:0 0 .3em;font-weight:bold}p.rules{font-size:.9em;color:#333;max-width:50em}
@media (max-width:40em){body{margin:.5em auto;padding:0 .4em;font-size:.85em}th,td{padding:.2em .25em}h1{font-size:1.3em}.long{display:none}.short{display:inline}td.name{max-width:7.5em;overflow:hidden;text-overflow:ellipsis}}
@media print{body{max-width:none;margin:0}.scroll{overflow:visible}h2{break-after:avoid}table,svg{break-inside:avoid}}
</style>)";

// The title has to arrive unescaped, as it is escaped here, and the body has to be finished
// markup.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         HtmlEscape(title) + "</title>\n" + kStyle + "\n</head>\n<body>\n" + body +
         "</body>\n</html>\n";
}

// A grey for hits out of the most: white for none, darker for more (legible in black and white
// by the number in it).
std::string Shade(int hits, int most) {
  // Leaves early for a grid without hits, which would otherwise divide by zero below.
  if (hits == 0 || most == 0) return "#fff";
  // Runs from nearly 235 down to 65, so it fits two hex digits. With most 10, one hit gives 235 -
  // 17 = 218 (#dadada) and ten give 65 (#414141). Multiplying before dividing keeps the integer
  // division from losing the steps.
  const int level = 235 - (hits * 170) / most;
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", level, level, level);
  return buf;
}

std::string MatrixTable(const HitGrid& g) {
  int most = 0;
  // Every row needs at least one entry, because max_element of an empty row gives an iterator that
  // must not be dereferenced.
  for (const auto& row : g.hits) most = std::max(most, *std::max_element(row.begin(), row.end()));
  std::string out =
      "<div class=\"scroll\"><table class=\"matrix\">\n<tr><th class=\"name\">"
      "shooter \\ target</th>";
  for (size_t t = 0; t < g.names.size(); ++t) {
    // The column shows just a number to stay narrow; the full name is in the tooltip, and the
    // number is the one before the name in the shooter's row.
    out += "<th title=\"" + HtmlEscape(g.names[t]) + "\">" +
           (g.Omitted(t) ? std::string("om.") : std::to_string(t + 1)) + "</th>";
  }
  out += "</tr>\n";
  for (size_t s = 0; s < g.names.size(); ++s) {
    out += g.Omitted(s) ? "<tr><td class=\"name omitted\">" + std::string(kOmittedText) + " " +
                              HtmlEscape(g.names[s]) + "</td>"
                        : "<tr><td class=\"name\">" + std::to_string(s + 1) + " " +
                              HtmlEscape(g.names[s]) + "</td>";
    for (size_t t = 0; t < g.names.size(); ++t) {
      // Tested before the omitted case, so an omitted pilot's own cell is hatched like the others
      // on the diagonal.
      if (s == t) {
        out += "<td class=\"self\"></td>";
        continue;
      }
      // A dash rather than a blank: blank means no hits, while these hits are unknown.
      if (g.Omitted(t)) {
        out += "<td class=\"nc\" title=\"" + std::string(kNotCollectedText) + "\">&ndash;</td>";
        continue;
      }
      const int h = g.hits[s][t];
      // The digits turn white above half of the most, where the background gets dark. With most
      // 10, five hits are black on level 150 and six are white on level 133.
      const std::string colour = h * 2 > most ? "#fff" : "#000";
      out += "<td style=\"background:" + Shade(h, most) + ";color:" + colour + "\">" +
             (h ? std::to_string(h) : "") + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table></div>\n";
  // Fewer ranked pilots than names means that the grid holds omitted ones, and then "om." needs
  // its explanation.
  if (g.ranked < static_cast<int>(g.names.size())) {
    out +=
        "<p class=\"rule\">om.: an omitted pilot; his column is grey, as his unit was not "
        "collected.</p>\n";
  }
  return out;
}

// A name cut with an ellipsis to about width pixels of 11-pixel DejaVu Sans (an estimate by
// the letters' usual widths: SVG text cannot shorten itself).
std::string Shortened(const std::string& utf8, double width) {
  // Widths as fractions of the type size. The caller passes a character's first byte, so each one
  // outside ASCII lands in the last case and counts as 0.78.
  auto em = [](uint32_t c) {
    if (c == 'W' || c == 'M' || c == 'm' || c == 'w') return 0.95;
    if (c == 'i' || c == 'l' || c == 'j' || c == '.' || c == 'I' || c == '\'') return 0.32;
    if (c == ' ') return 0.34;
    if (c >= 'A' && c <= 'Z') return 0.74;
    return c < 0x80 ? 0.62 : 0.78;
  };
  double used = 0;
  size_t i = 0, cut = 0;
  const double ellipsis = 11 * 1.0;
  while (i < utf8.size()) {
    const uint8_t b = static_cast<uint8_t>(utf8[i]);
    // The first byte of a UTF-8 character tells its length. Stepping by whole characters keeps the
    // cut from splitting one, provided the text is valid UTF-8.
    const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    used += 11 * em(b);
    // Remembers the last end at which an ellipsis would still fit, since whether one is needed
    // shows up later. At width 140 and 6.82 pixels a letter, 20 lowercase letters (136.4) stay
    // whole; the 21st (143.22) overflows, and the name is cut back to 18 letters (122.76 + 11 =
    // 133.76).
    if (used + ellipsis <= width) cut = i + len;
    if (used > width) return utf8.substr(0, cut) + "\u2026";
    i += len;
  }
  return utf8;
}

// Hits made (solid) and hits suffered (hatched) side by side for each pilot.
std::string Chart(const contest::ResultsReport& r) {
  // Starts at 1 so that a report without hits does not divide by zero when the bars are scaled.
  int most = 1;
  for (const contest::ReportPilot& p : r.pilots)
    most = std::max({most, p.hits_made, p.hits_against});
  // In SVG units: the names' width, the longest bar and the height of one pilot's row. The 40
  // added to the total width leaves room for the number after a full bar.
  const int label = 150, bar = 300, row = 26;
  // The 30 above the rows holds the legend, so ten pilots make 30 + 26 * 10 = 290.
  const int height = 30 + row * static_cast<int>(r.pilots.size());
  std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    std::to_string(label + bar + 40) + " " + std::to_string(height) +
                    "\" width=\"100%\" style=\"max-width:" + std::to_string(label + bar + 40) +
                    "px\" role=\"img\" aria-label=\"hits made and hits suffered\">\n"
                    "<defs><pattern id=\"hatch\" width=\"4\" height=\"4\" "
                    "patternUnits=\"userSpaceOnUse\"><rect width=\"4\" height=\"4\" "
                    "fill=\"#fff\"/><path d=\"M0 4L4 0\" stroke=\"#000\"/></pattern></defs>\n"
                    "<rect x=\"0\" y=\"4\" width=\"10\" height=\"10\" fill=\"#000\"/>"
                    "<text x=\"14\" y=\"13\">hits made</text>"
                    "<rect x=\"100\" y=\"4\" width=\"10\" height=\"10\" fill=\"url(#hatch)\" "
                    "stroke=\"#000\"/><text x=\"114\" y=\"13\">hits suffered</text>\n";
  int y = 30;
  for (const contest::ReportPilot& p : r.pilots) {
    // Bars are scaled to the largest count of either kind, so both kinds can be compared: 5 hits
    // out of a most of 20 give 5 * 300 / 20 = 75.
    const int made = p.hits_made * bar / most, against = p.hits_against * bar / most;
    out += "<text x=\"" + std::to_string(label - 6) + "\" y=\"" + std::to_string(y + 15) +
           "\" text-anchor=\"end\">" +
           HtmlEscape(Shortened(contest::NameText(p.name), label - 10)) + "</text>";
    // A width below zero is an error in SVG, so a negative count draws no bar; the number beside
    // it is still printed as it stands.
    out += "<rect x=\"" + std::to_string(label) + "\" y=\"" + std::to_string(y + 2) +
           "\" width=\"" + std::to_string(std::max(made, 0)) +
           "\" height=\"10\" fill=\"#000\"/><text x=\"" +
           std::to_string(label + std::max(made, 0) + 4) + "\" y=\"" + std::to_string(y + 11) +
           "\">" + std::to_string(p.hits_made) + "</text>";
    out += "<rect x=\"" + std::to_string(label) + "\" y=\"" + std::to_string(y + 13) +
           "\" width=\"" + std::to_string(std::max(against, 0)) +
           "\" height=\"10\" fill=\"url(#hatch)\" stroke=\"#000\"/><text x=\"" +
           std::to_string(label + std::max(against, 0) + 4) + "\" y=\"" + std::to_string(y + 22) +
           "\">" + std::to_string(p.hits_against) + "</text>\n";
    y += row;
  }
  return out + "</svg>\n";
}

}  // namespace

// One pass over the input, so the ampersands it adds are not escaped again. Text that is already
// escaped would be escaped twice, so call it once, where the text enters the markup. The bytes of
// UTF-8 letters pass through unchanged.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// An empty event line gives no paragraph at all, so a page without an event has no gap under its
// heading.
std::string EventPart(const contest::EventInfo& event) {
  const std::string line = contest::EventLine(event);
  return line.empty() ? "" : "<p class=\"event\">" + HtmlEscape(line) + "</p>\n";
}

// Returns plain text: the callers escape it for the heading and Page escapes it for the title
// element.
std::string Titled(const contest::EventInfo& event, const std::string& what) {
  return event.title.empty() ? what : event.title + ": " + what;
}

// The size appears just in the heading; who counts was settled when the standings were worked out.
// Without teams nothing is added, not even the heading.
std::string TeamTable(const std::vector<contest::TeamStanding>& teams, int size) {
  if (teams.empty()) return "";
  std::string out = "<h2>Teams (best " + std::to_string(size) +
                    " pilots)</h2>\n<div class=\"scroll\"><table class=\"teams\">\n<tr><th>Place"
                    "</th><th class=\"name\">Team</th><th>Total</th><th class=\"name\">Counted"
                    "</th></tr>\n";
  for (const contest::TeamStanding& t : teams) {
    out += "<tr><td>" + std::to_string(t.place) + "</td><td class=\"name\">" + HtmlEscape(t.team) +
           "</td><td><b>" + std::to_string(t.total) + "</b></td><td class=\"counted\">" +
           HtmlEscape(CountedText(t)) + "</td></tr>\n";
  }
  return out + "</table></div>\n";
}

}  // namespace

std::string ResultsHtml(const contest::ResultsReport& r, const std::string& name,
                        const FolderInfo& folder) {
  const contest::EventInfo& event = folder.event;
  // Kept unescaped, as it is used twice: in the heading below and in Page.
  const std::string title = Titled(event, "Results of " + name);
  std::string body = "<h1>" + HtmlEscape(title) + "</h1>\n" + EventPart(event) +
                     "<p class=\"when\">" + "Combat Session file " +
                     HtmlEscape(contest::NameText(r.session_file)) + ", marked on " +
                     HtmlEscape(MarkedText(r)) + "</p>\n";
  // The rules are optional, and the paragraph is left out when the folder has none.
  if (folder.rules) {
    body += "<p class=\"rules\"><b>Rules in force (Rules.dat):</b> ";
    const std::vector<std::string> lines = RulesLines(*folder.rules);
    for (size_t i = 0; i < lines.size(); ++i) body += (i ? "; " : "") + HtmlEscape(lines[i]);
    body += "</p>\n";
  }
  body += "<h2>Ranking</h2>\n";
  // The page ends here when nobody is ranked, so the tables, the matrix and the chart are left
  // out, and omitted pilots are not listed either.
  if (r.pilots.empty()) {
    body += "<p>No pilot was ranked: every unit was omitted from the collection.</p>\n";
    return Page(title, body);
  }
  body +=
      "<div class=\"scroll\"><table class=\"ranking\">\n<tr><th><span class=\"long\">Place"
      "</span><span class=\"short\">#</span></th>"
      "<th class=\"name\">Pilot</th><th><span class=\"long\">Hits made</span>"
      "<span class=\"short\">Made</span></th><th><span class=\"long\">Hits against</span>"
      "<span class=\"short\">Against</span></th><th><span class=\"long\">Ammunition used"
      "</span><span class=\"short\">Ammo</span></th></tr>\n";
  for (const contest::ReportPilot& p : r.pilots) {
    // Continuous fire has a text too long for a phone's column, so it gets a short form as well;
    // other ammunition texts are the same at both widths.
    body += "<tr><td>" + std::to_string(p.place) + "</td><td class=\"name\">" +
            HtmlEscape(contest::NameText(p.name)) + "</td><td>" + std::to_string(p.hits_made) +
            "</td><td>" + std::to_string(p.hits_against) + "</td><td>" +
            (p.continuous ? "<span class=\"long\">" + AmmoText(p) +
                                "</span><span class=\"short\">cont.</span>"
                          : AmmoText(p)) +
            "</td></tr>\n";
  }
  // Omitted pilots follow the ranked ones; one cell spans the three columns of figures, since none
  // of them is known.
  for (const std::string& o : r.omitted) {
    body += "<tr><td class=\"omitted\">" + std::string(kOmittedText) +
            "</td><td class=\"name omitted\">" + HtmlEscape(contest::NameText(o)) +
            "</td><td class=\"nc\" colspan=\"3\">" + kNotCollectedText + "</td></tr>\n";
  }
  body += "</table></div>\n<h2>Who hit whom</h2>\n" + MatrixTable(HitGridOf(r));
  if (!folder.teams.empty()) {
    // The team standings are worked out from this report on each call, under the folder's scoring
    // and team size.
    body += TeamTable(contest::ContestTeams(r, folder.scoring, folder.teams, folder.team_size),
                      folder.team_size);
  }
  body += "<h2>Hits made and suffered</h2>\n" + Chart(r);
  return Page(title, body);
}

std::string SeasonHtml(const contest::SeasonStandings& s, const FolderInfo& folder) {
  const contest::EventInfo& event = folder.event;
  const std::string title = Titled(event, "Season standings");
  std::string body = "<h1>" + HtmlEscape(title) + "</h1>\n" + EventPart(event) +
                     "<div class=\"scroll\"><table class=\"season\">\n<tr><th>Place"
                     "</th><th class=\"name\">Pilot</th><th>Total</th>";
  for (const contest::SeasonColumn& c : s.contests) {
    body += "<th class=\"contest\">" + HtmlEscape(c.date) + "<br>" + HtmlEscape(c.name) + "</th>";
  }
  body += "</tr>\n";
  for (const contest::SeasonPilot& p : s.pilots) {
    body += "<tr><td>" + std::to_string(p.place) + "</td><td class=\"name\">" + HtmlEscape(p.name) +
            "</td><td><b>" + std::to_string(p.total) + "</b></td>";
    // One cell per result, in the results' own order, which therefore has to match the order of
    // the headings above.
    for (const contest::SeasonResult& r : p.results) {
      const std::string points = std::to_string(r.points);
      // A contest not flown leaves an empty cell, a counted result shows "12" and a dropped one
      // "(12)", as in the CSV.
      body += !r.flew     ? std::string("<td class=\"contest\"></td>")
              : r.counted ? "<td class=\"contest\">" + points + "</td>"
                          : "<td class=\"contest dropped\">(" + points + ")</td>";
    }
    body += "</tr>\n";
  }
  body += "</table></div>\n";
  if (!folder.teams.empty()) {
    body += TeamTable(contest::SeasonTeams(s, folder.teams, folder.team_size), folder.team_size);
  }
  for (const std::string& line : s.rule) body += "<p class=\"rule\">" + HtmlEscape(line) + "</p>\n";
  return Page(title, body);
}

std::string IndexHtml(const std::vector<IndexEntry>& contests, bool season,
                      const contest::EventInfo& event) {
  const std::string title = Titled(event, "Results");
  std::string body = "<h1>" + HtmlEscape(title) + "</h1>\n" + EventPart(event);
  // The link is relative, so the season's page has to lie in the same folder as the index under
  // this very name.
  if (season) body += "<p><a href=\"Season.html\">Season standings</a></p>\n";
  body += "<h2>Contests, newest first</h2>\n<ul class=\"index\">\n";
  for (const IndexEntry& e : contests) {
    // The comma belongs to the date and goes with it when the date is empty.
    body += "<li><a href=\"" + HtmlEscape(e.page) + "\">" + HtmlEscape(e.name) + "</a>" +
            (e.date.empty() ? "" : ", " + HtmlEscape(e.date)) + "</li>\n";
  }
  return Page(title, body + "</ul>\n");
}

}  // namespace results
