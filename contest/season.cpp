/*
 * Ranks pilots over several contests and reads the points lists and alias lines that steer the
 * ranking. ComputeSeason first refuses a contest given twice, then folds each ranked pilot into
 * one Tally per name key, and only after that chooses the counted results, sums them and sorts.
 * SeasonNameKey links the two halves: ParseAliases stores its keys folded the same way
 * ComputeSeason looks them up, so a change to the folding must serve both. Text is handled as
 * UTF-8 throughout, and report names pass through NameText first.
 */
#include "contest/season.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "contest/key_value_text.h"
#include "contest/results_layout.h"
#include "platform/cp437.h"

namespace contest {

namespace {

// Lenient: malformed input never fails. A stray continuation byte becomes a code of its own, and a
// sequence cut short yields the bits gathered so far.
std::vector<uint32_t> Decode(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    uint32_t u = more == 3 ? c & 0x07u : more == 2 ? c & 0x0Fu : more == 1 ? c & 0x1Fu : c;
    ++i;
    // Stopping at the first byte that is not a continuation keeps a broken sequence from
    // swallowing the character after it.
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
  // Slot 0 stays zero because places start at 1. The vector grows only to the pilot's worst
  // counted place, so two tallies can differ in length.
  std::vector<int> place_counts;  // [k]: counted contests in which he was ranked k
  int hits_against = 0;           // over the counted contests
};

// True when a ranks before b on total and countback.
int Compare(const Tally& a, const Tally& b) {
  // Negative puts a first, positive puts b first, and zero means a shared place; the name plays no
  // part here.
  if (a.pilot.total != b.pilot.total) return a.pilot.total > b.pilot.total ? -1 : 1;
  const size_t n = std::max(a.place_counts.size(), b.place_counts.size());
  for (size_t k = 1; k < n; ++k) {
    // A missing slot reads as zero: at equal totals, counts {0,2} against {0,2,1} tie on first
    // places, and the second pilot wins on his one second place.
    const int ca = k < a.place_counts.size() ? a.place_counts[k] : 0;
    const int cb = k < b.place_counts.size() ? b.place_counts[k] : 0;
    if (ca != cb) return ca > cb ? -1 : 1;
  }
  if (a.hits_against != b.hits_against) return a.hits_against < b.hits_against ? -1 : 1;
  return 0;
}

}  // namespace

// The wording repeats what PlacePoints, Compare and the best-results cut in ComputeSeason do, so a
// change to any of them needs a change here.
std::vector<std::string> SeasonRuleText(const SeasonRules& rules) {
  std::vector<std::string> rule;
  if (rules.points.empty()) {
    rule.push_back(
        "In each contest, the pilot ranked k of n ranked pilots scores n - k + 1 points. Omitted "
        "pilots score nothing.");
  } else {
    std::string list;
    for (size_t k = 0; k < rules.points.size(); ++k) {
      list += (k ? ", " : "") + std::to_string(rules.points[k]);
    }
    rule.push_back("In each contest, places 1 to " + std::to_string(rules.points.size()) +
                   " score " + list + " points; places past the list score 0. Omitted pilots " +
                   "score nothing.");
  }
  if (rules.best > 0) {
    rule.push_back("Only each pilot's best " + std::to_string(rules.best) +
                   (rules.best == 1 ? " contest counts" : " contests count") +
                   ": the results dropped are shown in brackets (of equal results the "
                   "earlier contest counts).");
  } else {
    rule.push_back("Every contest counts.");
  }
  rule.push_back(
      "Ties in total are broken by countback over the counted contests: more first places, then "
      "more second places, and so on, then fewer hits against in them. Pilots equal in all of "
      "it share the place.");
  rule.push_back(
      "A pilot is the same pilot across contests when the names match, ignoring case and "
      "trailing blanks" +
      std::string(rules.aliases.empty() && rules.place_aliases.empty()
                      ? "."
                      : "; an alias file maps other spellings."));
  return rule;
}

// With 5 ranked, place 2 scores 5 - 2 + 1 = 4; with the list 10,8,6 it scores 8 and place 4 scores
// 0. Without a list the place is not range-checked, so callers must pass 1 to ranked.
int PlacePoints(const SeasonRules& rules, int place, int ranked) {
  if (rules.points.empty()) return ranked - place + 1;
  return place >= 1 && static_cast<size_t>(place) <= rules.points.size()
             ? rules.points[static_cast<size_t>(place - 1)]
             : 0;
}

// Hit lines and omitted pilots are not compared. The size test comes first, which keeps the index
// into b.pilots in range below.
bool SameContest(const ResultsReport& a, const ResultsReport& b) {
  if (a.session_file != b.session_file || a.day != b.day || a.month != b.month ||
      a.year != b.year || a.hour != b.hour || a.minute != b.minute ||
      a.pilots.size() != b.pilots.size()) {
    return false;
  }
  for (size_t i = 0; i < a.pilots.size(); ++i) {
    const ReportPilot& p = a.pilots[i];
    const ReportPilot& q = b.pilots[i];
    if (p.name != q.name || p.hits_made != q.hits_made || p.hits_against != q.hits_against ||
        p.ammo_used != q.ammo_used || p.continuous != q.continuous) {
      return false;
    }
  }
  return true;
}

// Works on code points, since a Latin-1 capital takes two bytes in UTF-8. Leading blanks are kept
// and so still tell names apart.
std::string SeasonNameKey(const std::string& utf8_name) {
  std::vector<uint32_t> cps = Decode(utf8_name);
  while (!cps.empty() && (cps.back() == ' ' || cps.back() == 0xA0)) cps.pop_back();
  for (uint32_t& u : cps) {
    // Adding 0x20 turns U+00C9 into U+00E9. U+00D7 is left out because it is the multiplication
    // sign, which would otherwise become the division sign.
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7)) u += 0x20;
  }
  return Encode(cps);
}

SeasonStandings ComputeSeason(const std::vector<SeasonContest>& contests,
                              const SeasonRules& rules) {
  SeasonStandings s;
  s.rule = SeasonRuleText(rules);
  for (size_t c = 0; c < contests.size(); ++c) {
    // Looks only at earlier contests, so each pair is compared once and the refusal names the
    // earlier one first.
    for (size_t d = 0; d < c; ++d) {
      if (SameContest(contests[d].report, contests[c].report)) {
        s.refusal = contests[d].name + " and " + contests[c].name + " hold the same contest (" +
                    NameText(contests[c].report.session_file) + "): a contest counts once";
        return s;
      }
    }
  }
  // Holds indexes, not pointers, because tallies moves its elements as it grows.
  std::map<std::string, size_t> index_of;  // name key -> tallies index
  std::vector<Tally> tallies;
  for (size_t c = 0; c < contests.size(); ++c) {
    const ResultsReport& report = contests[c].report;
    const std::string marked = results_layout::MarkedLine(report.day, report.month, report.year,
                                                          report.hour, report.minute);
    const std::string when = marked.substr(std::string(results_layout::kMarkedPrefix).size());
    char iso[16];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", report.year % 10000, report.month % 100,
                  report.day % 100);
    s.contests.push_back({contests[c].name, when.substr(0, when.find(" at ")), iso});
    const std::vector<ReportPilot>& ranked = report.pilots;
    const int n = static_cast<int>(ranked.size());
    const std::string contest_key = SeasonNameKey(contests[c].name);
    for (const ReportPilot& rp : ranked) {
      std::string name = NameText(rp.name);
      // A place alias wins over a spelling alias. Only one replacement is made: with A = B and B =
      // C, a pilot named A is entered as B.
      const auto by_place = rules.place_aliases.find({contest_key, rp.place});
      const auto alias = rules.aliases.find(SeasonNameKey(name));
      if (by_place != rules.place_aliases.end()) {
        name = by_place->second;
      } else if (alias != rules.aliases.end()) {
        name = alias->second;
      }
      const std::string key = SeasonNameKey(name);
      auto it = index_of.find(key);
      if (it == index_of.end()) {
        it = index_of.emplace(key, tallies.size()).first;
        Tally t;
        // A name made only of blanks is kept whole, as cutting its trailing blanks would leave
        // nothing to show.
        t.pilot.name = Trim(name).empty() ? name : name.substr(0, name.find_last_not_of(' ') + 1);
        t.pilot.results.resize(contests.size());
        tallies.push_back(t);
      }
      // Taken after the push_back above, which could move the tallies and leave an earlier
      // reference dangling.
      SeasonResult& r = tallies[it->second].pilot.results[c];
      // The slot is already filled when two pilots of this contest end in one key, whether by
      // equal names or through aliases.
      if (r.flew) {
        s.refusal = contests[c].name + ": two pilots are named " + Trim(name) + " (places " +
                    std::to_string(r.place) + " and " + std::to_string(rp.place) +
                    "); an alias line such as \"" + contests[c].name + ":" +
                    std::to_string(rp.place) + " = OTHER NAME\" tells them apart";
        s.contests.clear();
        return s;
      }
      r.flew = true;
      r.place = rp.place;
      r.hits_against = rp.hits_against;
      r.points = PlacePoints(rules, rp.place, n);
    }
  }
  for (Tally& t : tallies) {
    std::vector<size_t> flown;
    for (size_t c = 0; c < t.pilot.results.size(); ++c) {
      if (t.pilot.results[c].flew) flown.push_back(c);
    }
    // flown is in contest order and the sort is stable, so equal points leave the earlier contest
    // in front. Points 5, 7, 5 with best 2 keep the second contest and then the first.
    std::stable_sort(flown.begin(), flown.end(), [&t](size_t a, size_t b) {
      return t.pilot.results[a].points > t.pilot.results[b].points;
    });
    if (rules.best > 0 && flown.size() > static_cast<size_t>(rules.best)) {
      flown.resize(static_cast<size_t>(rules.best));
    }
    // Only the kept contests reach the total, the hits and the place counts, so countback never
    // sees a dropped result.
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
    // The name only fixes the printing order of pilots who are equal; it does not separate their
    // places.
    return order != 0 ? order < 0 : a.pilot.name < b.pilot.name;
  });
  for (size_t i = 0; i < tallies.size(); ++i) {
    // The sort puts equals side by side, so comparing with the previous tally is enough. Four
    // pilots of whom the middle two are equal get places 1, 2, 2, 4.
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
    // Empty text, a doubled or trailing comma, a sign or a blank all refuse the whole list. Five
    // digits at most keeps std::stoi within int.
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

// Entries go into rules as lines are accepted, and nothing here takes them back when a later line
// is bad.
bool ParseAliases(const std::string& text, SeasonRules* rules, ReportProblem* problem) {
  return ForEachKeyValueLine(text, [&](const KeyValueLine& line) {
    const std::string& from = line.key;
    const std::string& to = line.value;
    if (from.empty() || to.empty()) {
      *problem = {line.number, "expected \"OLD = NEW\" or \"CONTEST:PLACE = NEW\""};
      return false;
    }
    // "ZOL0003:2": a contest's name (no blank in it), a colon and a place.
    const size_t colon = from.find_last_of(':');
    const std::string place = colon == std::string::npos ? "" : from.substr(colon + 1);
    const std::string contest = colon == std::string::npos ? "" : from.substr(0, colon);
    // A key that misses this shape is taken as a spelling, not an error: "A B:2" has a blank
    // before the colon and "X:100" has three digits. "X:31" does fit and is refused below for its
    // range.
    if (!place.empty() && place.size() <= 2 &&
        place.find_first_not_of("0123456789") == std::string::npos && !contest.empty() &&
        contest.find(' ') == std::string::npos) {
      const int k = std::stoi(place);
      if (k < 1 || k > kMaxReportPilots) {
        *problem = {line.number, "a place runs from 1 to 30"};
        return false;
      }
      // ReportStem drops a folder and ".txt", so "ZOL0003.TXT:2" and "zol0003:2" give the same
      // key; the later of two such lines wins.
      rules->place_aliases[{SeasonNameKey(ReportStem(contest)), k}] = to;
    } else {
      rules->aliases[SeasonNameKey(from)] = to;
    }
    return true;
  });
}

}  // namespace contest
