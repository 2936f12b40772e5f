/*
 * Prepares what the outputs show of a results report: short texts and the shooter-by-target hit
 * matrix. The matrix is built in two passes that share a record of used "Hit by" lines: ranked
 * shooters claim theirs first, and the lines left over are then given to omitted pilots. The
 * second pass therefore depends on the first having finished for every ranked shooter.
 */
#include "results/report_view.h"

#include <map>

#include "contest/results_layout.h"
#include "records/rules_display.h"

namespace results {

HitGrid HitGridOf(const contest::ResultsReport& report) {
  HitGrid g;
  const std::vector<contest::ReportPilot>& ranked = report.pilots;
  const size_t n = ranked.size() + report.omitted.size();
  for (const contest::ReportPilot& p : ranked) g.names.push_back(contest::NameText(p.name));
  for (const std::string& name : report.omitted) g.names.push_back(contest::NameText(name));
  g.ranked = static_cast<int>(ranked.size());
  g.hits.assign(n, std::vector<int>(n, 0));

  // taken[t][k]: target t's k-th "Hit by" line is accounted for by a ranked shooter.
  std::vector<std::vector<bool>> taken(ranked.size());
  for (size_t t = 0; t < ranked.size(); ++t) taken[t].assign(ranked[t].hit_by.size(), false);
  for (size_t s = 0; s < ranked.size(); ++s) {
    for (const contest::ReportHit& h : ranked[s].hits_on) {
      for (size_t t = 0; t < ranked.size(); ++t) {
        // A cell already filled is passed over, so a shooter's second line naming the same pilot
        // goes to a namesake of that target.
        if (t == s || ranked[t].name != h.pilot || g.hits[s][t] != 0) continue;
        const std::vector<contest::ReportHit>& by = ranked[t].hit_by;
        size_t k = 0;
        // Takes the first free line with this shooter's name and count. With two shooters named
        // Ann who each hit Bob twice, the first claims one "Ann 2" line and the second the other.
        while (k < by.size() &&
               (taken[t][k] || by[k].pilot != ranked[s].name || by[k].hits != h.hits)) {
          ++k;
        }
        if (k == by.size()) continue;
        taken[t][k] = true;
        g.hits[s][t] = h.hits;
        break;
      }
    }
  }
  // What is left of each target's "Hit by" lines came from omitted pilots: the j-th such line
  // naming X in a block is the j-th omitted pilot named X.
  for (size_t t = 0; t < ranked.size(); ++t) {
    std::map<std::string, size_t> seen;
    for (size_t k = 0; k < ranked[t].hit_by.size(); ++k) {
      if (taken[t][k]) continue;
      const contest::ReportHit& h = ranked[t].hit_by[k];
      size_t j = seen[h.pilot]++;
      for (size_t o = 0; o < report.omitted.size(); ++o) {
        if (report.omitted[o] != h.pilot) continue;
        // For the second line left naming Ann, j is 1: the first omitted Ann lowers it to 0 and
        // the next one gets the row.
        if (j-- == 0) {
          g.hits[ranked.size() + o][t] = h.hits;
          break;
        }
      }
    }
  }
  return g;
}

std::vector<std::string> RulesLines(const records::RulesRecord& rules) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < records::kRulesFieldCount; ++i) {
    lines.push_back(std::string(records::kRulesFields[i].label) + " " +
                    records::RulesFieldText(rules, i));
  }
  return lines;
}

std::string CountedText(const contest::TeamStanding& team) {
  std::string out;
  for (const contest::TeamMember& m : team.counted) {
    out += (out.empty() ? "" : ", ") + m.pilot + " (" + std::to_string(m.score) + ")";
  }
  return out;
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
