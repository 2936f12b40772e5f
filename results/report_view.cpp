/*
 * Turns a results report into the values its writers show, above all a square matrix of hits by
 * shooter and target that grows as the report names pilots.
 */
#include "results/report_view.h"

#include <map>

#include "contest/results_layout.h"
#include "platform/cp437.h"

namespace results {

HitGrid HitGridOf(const contest::ResultsReport& report) {
  HitGrid g;
  std::map<std::string, size_t> index;  // by the name's bytes
  auto index_of = [&](const std::string& raw) {
    auto it = index.find(raw);
    if (it != index.end()) return it->second;
    index.emplace(raw, g.names.size());
    g.names.push_back(platform::Cp437ToUtf8(raw));
    // A new pilot adds a zero column to the old rows and then a full row, so the matrix stays
    // square.
    for (auto& row : g.hits) row.push_back(0);
    g.hits.emplace_back(g.names.size(), 0);
    return g.names.size() - 1;
  };
  for (const contest::ReportPilot& p : report.pilots) index_of(p.name);
  g.ranked = static_cast<int>(g.names.size());
  for (const contest::ReportPilot& p : report.pilots) {
    for (const contest::ReportHit& h : p.hits_on) {
      // Both indexes are taken before hits is subscripted, because index_of may add a row and move
      // the others.
      const size_t s = index_of(p.name), t = index_of(h.pilot);
      g.hits[s][t] = h.hits;
    }
  }
  for (const contest::ReportPilot& p : report.pilots) {
    for (const contest::ReportHit& h : p.hit_by) {
      const size_t s = index_of(h.pilot), t = index_of(p.name);
      // Only shooters outside the ranking are taken from here, so a ranked pilot's own lines
      // stand.
      if (static_cast<int>(s) >= g.ranked) g.hits[s][t] = h.hits;
    }
  }
  return g;
}

std::string MarkedText(const contest::ResultsReport& r) {
  const std::string line =
      contest::results_layout::MarkedLine(r.day, r.month, r.year, r.hour, r.minute);
  return line.substr(std::string(contest::results_layout::kMarkedPrefix).size());
}

std::string AmmoText(const contest::ReportPilot& pilot) {
  return pilot.continuous ? "continuous" : std::to_string(pilot.ammo_used);
}

}  // namespace results
