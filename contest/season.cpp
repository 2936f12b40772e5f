#include "contest/season.h"

#include <algorithm>
#include <cstdint>

#include "platform/cp437.h"

namespace contest {

const std::vector<std::string> kSeasonRule = {
    "In each contest, the pilot ranked k of n ranked pilots scores n - k + 1 points, or the "
    "k-th figure of the points list when one is given (places past the list score 0). Omitted "
    "pilots score nothing.",
    "With --best=N only each pilot's best N contests count: the dropped ones are struck through "
    "(in brackets in the text table).",
    "Ties in total are broken by countback over the counted contests: more first places, then "
    "more second places, and so on, then fewer hits against in them.",
    "A pilot is the same pilot across contests when the names match, ignoring case and trailing "
    "blanks; an alias file maps other spellings."};

namespace {

std::vector<uint32_t> Decode(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t u = more == 3 ? c & 0x07u : more == 2 ? c & 0x0Fu : more == 1 ? c & 0x1Fu : c;
    ++i;
    while (more-- > 0 && i < s.size() && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80) {
      u = (u << 6) | (static_cast<uint8_t>(s[i]) & 0x3Fu);
      ++i;
    }
    out.push_back(u);
  }
  return out;
}

std::string Encode(const std::vector<uint32_t>& cps) {
  std::string out;
  for (const uint32_t u : cps) platform::AppendUtf8(out, u);
  return out;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

struct Tally {
  SeasonPilot pilot;
  std::vector<int> place_counts;  // [k]: counted contests in which he was ranked k
  int hits_against = 0;           // over the counted contests
};

// True when a ranks before b on total and countback.
int Compare(const Tally& a, const Tally& b) {
  if (a.pilot.total != b.pilot.total) return a.pilot.total > b.pilot.total ? -1 : 1;
  const size_t n = std::max(a.place_counts.size(), b.place_counts.size());
  for (size_t k = 1; k < n; ++k) {
    const int ca = k < a.place_counts.size() ? a.place_counts[k] : 0;
    const int cb = k < b.place_counts.size() ? b.place_counts[k] : 0;
    if (ca != cb) return ca > cb ? -1 : 1;
  }
  if (a.hits_against != b.hits_against) return a.hits_against < b.hits_against ? -1 : 1;
  return 0;
}

}  // namespace

std::string SeasonNameKey(const std::string& utf8_name) {
  std::vector<uint32_t> cps = Decode(utf8_name);
  while (!cps.empty() && (cps.back() == ' ' || cps.back() == 0xA0)) cps.pop_back();
  for (uint32_t& u : cps) {
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) u += 0x20;
  }
  return Encode(cps);
}

SeasonStandings ComputeSeason(const std::vector<SeasonContest>& contests,
                              const SeasonRules& rules) {
  SeasonStandings s;
  std::map<std::string, size_t> index_of;  // name key -> tallies index
  std::vector<Tally> tallies;
  for (size_t c = 0; c < contests.size(); ++c) {
    s.contests.push_back(contests[c].name);
    const std::vector<ReportPilot>& ranked = contests[c].report.pilots;
    const int n = static_cast<int>(ranked.size());
    for (const ReportPilot& rp : ranked) {
      std::string name = platform::Cp437ToUtf8(rp.name);
      const auto alias = rules.aliases.find(SeasonNameKey(name));
      if (alias != rules.aliases.end()) name = alias->second;
      const std::string key = SeasonNameKey(name);
      auto it = index_of.find(key);
      if (it == index_of.end()) {
        it = index_of.emplace(key, tallies.size()).first;
        Tally t;
        t.pilot.name = Trim(name).empty() ? name : name.substr(0, name.find_last_not_of(' ') + 1);
        t.pilot.results.resize(contests.size());
        tallies.push_back(t);
      }
      SeasonResult& r = tallies[it->second].pilot.results[c];
      if (r.flew) {
        s.warnings.push_back(contests[c].name + ": " + name + " is ranked twice; place " +
                             std::to_string(rp.place) + " is left out");
        continue;
      }
      r.flew = true;
      r.place = rp.place;
      r.hits_against = rp.hits_against;
      if (rules.points.empty()) {
        r.points = n - rp.place + 1;
      } else {
        r.points = static_cast<size_t>(rp.place) <= rules.points.size()
                       ? rules.points[static_cast<size_t>(rp.place - 1)]
                       : 0;
      }
    }
  }
  for (Tally& t : tallies) {
    std::vector<size_t> flown;
    for (size_t c = 0; c < t.pilot.results.size(); ++c) {
      if (t.pilot.results[c].flew) flown.push_back(c);
    }
    std::stable_sort(flown.begin(), flown.end(), [&t](size_t a, size_t b) {
      return t.pilot.results[a].points > t.pilot.results[b].points;
    });
    if (rules.best > 0 && flown.size() > static_cast<size_t>(rules.best)) {
      flown.resize(static_cast<size_t>(rules.best));
    }
    for (const size_t c : flown) {
      SeasonResult& r = t.pilot.results[c];
      r.counted = true;
      t.pilot.total += r.points;
      t.hits_against += r.hits_against;
      if (t.place_counts.size() <= static_cast<size_t>(r.place)) {
        t.place_counts.resize(static_cast<size_t>(r.place) + 1);
      }
      ++t.place_counts[static_cast<size_t>(r.place)];
    }
  }
  std::stable_sort(tallies.begin(), tallies.end(), [](const Tally& a, const Tally& b) {
    const int order = Compare(a, b);
    return order != 0 ? order < 0 : a.pilot.name < b.pilot.name;
  });
  for (size_t i = 0; i < tallies.size(); ++i) {
    tallies[i].pilot.place = i > 0 && Compare(tallies[i - 1], tallies[i]) == 0
                                 ? tallies[i - 1].pilot.place
                                 : static_cast<int>(i) + 1;
    s.pilots.push_back(tallies[i].pilot);
  }
  return s;
}

std::optional<std::vector<int>> ParsePointsList(const std::string& text) {
  std::vector<int> points;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item.empty() || item.size() > 5 ||
        item.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    points.push_back(std::stoi(item));
    if (points.size() > 100) return std::nullopt;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return points;
}

bool ParseAliases(const std::string& text, std::map<std::string, std::string>* aliases,
                  ReportProblem* problem) {
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    ++number;
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    const std::string from = eq == std::string::npos ? "" : Trim(line.substr(0, eq));
    const std::string to = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
    if (from.empty() || to.empty()) {
      *problem = {number, "expected \"OLD = NEW\""};
      return false;
    }
    (*aliases)[SeasonNameKey(from)] = to;
  }
  return true;
}

}  // namespace contest
