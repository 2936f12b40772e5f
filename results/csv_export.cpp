/*
 * Turns a contest report, its hits, season standings and team standings into CSV text, and the
 * season standings also into a text table. The CSV functions build their output row by row through
 * Row, which sends headings and values alike through CsvField, so quoting and the formula guard
 * sit in one place. SeasonTextTable works differently: it measures its columns first, then pads
 * the cells with Pad and applies no CSV quoting. No state is kept between calls; each function
 * returns the finished text.
 */
#include "results/csv_export.h"

#include <algorithm>

#include "platform/cp437.h"
#include "results/report_view.h"

namespace results {

namespace {

// The comma goes before each field except the first, so a row has no trailing comma.
std::string Row(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) out += (i ? "," : "") + CsvField(fields[i]);
  return out + "\r\n";
}

// Display width of UTF-8 text: one column per code point.
size_t Columns(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: a two-byte "é" counts as one
  // column.
  return static_cast<size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string Pad(const std::string& s, size_t width, bool right) {
  const size_t w = Columns(s);
  // Text that is already wide enough is returned whole, never cut; this also keeps the unsigned
  // width - w below from wrapping.
  if (w >= width) return s;
  return right ? std::string(width - w, ' ') + s : s + std::string(width - w, ' ');
}

// 12 points give "12" when counted and "(12)" when dropped.
std::string PointsCell(const contest::SeasonResult& r) {
  if (!r.flew) return "";
  return r.counted ? std::to_string(r.points) : "(" + std::to_string(r.points) + ")";
}

}  // namespace

std::string CsvField(const std::string& text) {
  // The first character alone decides: "=A1" becomes "'=A1", while "A=1" stays as it is.
  const bool formula = !text.empty() && std::string("=+-@\t\r").find(text[0]) != std::string::npos;
  const std::string cell = formula ? "'" + text : text;
  if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
  std::string out = "\"";
  for (const char c : cell) {
    // A quote inside the field is doubled: 5" gun is written as "5"" gun".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string ResultsCsv(const contest::ResultsReport& report) {
  std::string out = Row({"place", "pilot", "hits_made", "hits_against", "ammo_used"});
  for (const contest::ReportPilot& p : report.pilots) {
    out += Row({std::to_string(p.place), contest::NameText(p.name), std::to_string(p.hits_made),
                std::to_string(p.hits_against), AmmoText(p)});
  }
  return out;
}

std::string HitsCsv(const contest::ResultsReport& report) {
  const HitGrid g = HitGridOf(report);
  std::string out = Row({"shooter", "target", "hits"});
  for (size_t s = 0; s < g.names.size(); ++s) {
    for (size_t t = 0; t < g.names.size(); ++t) {
      // Pairs without hits get no row, so a grid without hits gives the heading alone.
      if (g.hits[s][t] != 0) out += Row({g.names[s], g.names[t], std::to_string(g.hits[s][t])});
    }
  }
  return out;
}

std::string SeasonCsv(const contest::SeasonStandings& s) {
  std::vector<std::string> head = {"place", "pilot", "total"};
  for (const contest::SeasonColumn& c : s.contests)
    head.push_back(c.name + " (" + c.iso_date + ")");
  std::string out = Row(head);
  for (const contest::SeasonPilot& p : s.pilots) {
    std::vector<std::string> row = {std::to_string(p.place), p.name, std::to_string(p.total)};
    // Results are appended in their own order, so they must follow the order of s.contests to
    // stand under the right headings.
    for (const contest::SeasonResult& r : p.results) row.push_back(PointsCell(r));
    out += Row(row);
  }
  return out;
}

std::string TeamsCsv(const std::vector<contest::TeamStanding>& teams) {
  std::string out = Row({"place", "team", "total", "counted"});
  for (const contest::TeamStanding& t : teams) {
    out += Row({std::to_string(t.place), t.team, std::to_string(t.total), CountedText(t)});
  }
  return out;
}

std::string SeasonTextTable(const contest::SeasonStandings& s,
                            const std::vector<contest::TeamStanding>& teams, int team_size) {
  // 5 is the width of the heading "Pilot", the least this column may have.
  size_t name_width = 5;
  for (const contest::SeasonPilot& p : s.pilots) name_width = std::max(name_width, Columns(p.name));
  std::vector<size_t> widths;
  for (const contest::SeasonColumn& c : s.contests) {
    widths.push_back(std::max({c.name.size(), Columns(c.date), size_t{5}}));
  }
  // Two heading lines: the contests' dates over their names.
  std::string out = std::string(5 + 2 + name_width + 2 + 5, ' ');
  for (size_t c = 0; c < s.contests.size(); ++c)
    out += "  " + Pad(s.contests[c].date, widths[c], true);
  // Without contests the line is all blanks: find_last_not_of gives npos, npos + 1 wraps to 0, and
  // the whole line is erased.
  out.erase(out.find_last_not_of(' ') + 1);
  out += "\n" + Pad("Place", 5, true) + "  " + Pad("Pilot", name_width, false) + "  " +
         Pad("Total", 5, true);
  for (size_t c = 0; c < s.contests.size(); ++c)
    out += "  " + Pad(s.contests[c].name, widths[c], true);
  out += "\n";
  for (const contest::SeasonPilot& p : s.pilots) {
    out += Pad(std::to_string(p.place), 5, true) + "  " + Pad(p.name, name_width, false) + "  " +
           Pad(std::to_string(p.total), 5, true);
    for (size_t c = 0; c < p.results.size(); ++c) {
      // A contest not flown shows a dash here, where PointsCell alone would give an empty cell.
      const std::string cell = p.results[c].flew ? PointsCell(p.results[c]) : "-";
      out += "  " + Pad(cell, widths[c], true);
    }
    out += "\n";
  }
  if (!teams.empty()) {
    // 4 is the width of the heading "Team"; the last column, "Counted", needs no padding.
    size_t team_width = 4;
    for (const contest::TeamStanding& t : teams) team_width = std::max(team_width, Columns(t.team));
    out += "\nTeams (best " + std::to_string(team_size) + " pilots)\n" + Pad("Place", 5, true) +
           "  " + Pad("Team", team_width, false) + "  " + Pad("Total", 5, true) + "  Counted\n";
    for (const contest::TeamStanding& t : teams) {
      out += Pad(std::to_string(t.place), 5, true) + "  " + Pad(t.team, team_width, false) + "  " +
             Pad(std::to_string(t.total), 5, true) + "  " + CountedText(t) + "\n";
    }
  }
  out += "\n";
  for (const std::string& line : s.rule) out += line + "\n";
  return out;
}

}  // namespace results
