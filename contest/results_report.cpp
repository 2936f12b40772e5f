/*
 * Reads a results report back into pilots, figures and hit lines, accepting it when its layout and
 * its figures agree. ParseResultsReport gives the bytes to a Reader, whose constructor splits them
 * into lines; Read walks the header, the ranking table and the details blocks, and Check then
 * compares the blocks with one another. A fault is thrown as a Refusal with its line number and
 * becomes a ReportProblem at the public functions. Many lines are rebuilt with the results_layout
 * functions and compared whole, so writer and reader must keep one layout.
 */
#include "contest/results_report.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "contest/results_layout.h"
#include "files/files.h"
#include "platform/cp437.h"
#include "records/unit_map.h"  // kContinuousFire

namespace contest {

namespace layout = results_layout;

namespace {

// Counted in bytes of the name as it stands in the file, before conversion to UTF-8, which can
// make it longer.
constexpr size_t kMaxNameBytes = 20;
constexpr size_t kMaxRankedPilots = kMaxReportPilots;
// A block names each other pilot at most once in its "hits on" lines and once in its "Hit by".
constexpr size_t kMaxHitLines = kMaxReportPilots - 1;

// Thrown by Reader and caught in ParseResultsReport, so callers outside see a return value and no
// exception.
struct Refusal {
  int line;
  std::string what;
};

// A string shorter than the prefix compares unequal, so no length test is needed first.
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// A whole decimal integer of 16 bits ("-" allowed), nothing around it.
bool ParseInt16(const std::string& text, int* value) {
  // A lone "-" is not taken as a sign and fails the digit test; an empty text fails on the next
  // line. The limit of five digits keeps v at 99999 or less before the range test.
  size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (i == text.size() || text.size() - i > 5) return false;
  long v = 0;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
    v = v * 10 + (text[j] - '0');
  }
  if (i == 1) v = -v;
  if (v < -32768 || v > 32767) return false;
  *value = static_cast<int>(v);
  return true;
}

// A text of the report (perhaps a name in the PC character set) as a message quotes it.
std::string Quoted(const std::string& s) {
  return "\"" + platform::Cp437ToUtf8(s) + "\"";
}

class Reader {
 public:
  // A faulty line end is noted here, not thrown, so that the lines before it are judged first and
  // the message can say what was expected in its place. If the third line ends in LF alone, lines_
  // holds two lines and bad_end_ is 3.
  explicit Reader(const std::string& bytes) {
    size_t start = 0;
    while (start < bytes.size()) {
      const size_t lf = bytes.find('\n', start);
      if (lf == std::string::npos) {
        cut_line_ = static_cast<int>(lines_.size()) + 1;
        break;
      }
      // The test for an empty line comes first because bytes[lf - 1] would otherwise lie before
      // this line, or before the string itself.
      if (lf == start || bytes[lf - 1] != '\r') {
        bad_end_ = static_cast<int>(lines_.size()) + 1;
        break;
      }
      // The CR is left out as well: for "AB" with its line end, lf is 3 and two characters are
      // kept.
      lines_.push_back(bytes.substr(start, lf - 1 - start));
      start = lf + 1;
    }
  }

  // Reads strictly in file order. Next moves pos_ on, so a Fail straight after it names the line
  // just read.
  ResultsReport Read() {
    ResultsReport report;
    // The reference stays valid because lines_ does not change after construction.
    const std::string& first = Next("the session file line");
    if (!StartsWith(first, layout::kSessionFilePrefix)) {
      Fail("not a results file: it does not begin with \"Combat Session file\"");
    }
    report.session_file = first.substr(std::string(layout::kSessionFilePrefix).size());
    ReadDate(Next("the date line"), &report);
    for (const char* heading : layout::kTableHeading) {
      if (Next("the table heading") != heading) Fail("expected " + Quoted(heading));
    }

    std::vector<int> row_lines;
    // The table ends at the first rule of asterisks or with the last line, so a report without
    // ranked pilots is accepted.
    while (pos_ < lines_.size() && lines_[pos_] != layout::kDetailsRule) {
      if (report.pilots.size() == kMaxRankedPilots) Fail("more than 30 ranked pilots");
      // The expected place is the number of rows so far plus one, so places must run 1, 2, 3
      // without a gap.
      report.pilots.push_back(
          ReadRow(Next("a ranking row"), static_cast<int>(report.pilots.size()) + 1));
      row_lines.push_back(static_cast<int>(pos_));
      report.pilots.back().line = static_cast<int>(pos_);
    }
    // One block is read for each row, in the same order; a block out of rank order fails on its
    // name or place.
    for (size_t i = 0; i < report.pilots.size(); ++i) {
      ReadDetails(&report.pilots[i], row_lines[i]);
    }
    if (pos_ < lines_.size()) {
      // Steps onto the first surplus line so that Fail names it.
      ++pos_;
      Fail(report.pilots.empty() ? "expected the end of the file after the table heading"
                                 : "expected the end of the file after the last details block");
    }
    // Nothing asked for a line beyond the last block, so a trailing piece with a faulty end shows
    // up only here. It is line lines_.size() + 1, which the step of pos_ reaches.
    if (cut_line_ != 0 || bad_end_ != 0) {
      ++pos_;
      Fail("expected the end of the file after the last details block");
    }
    // Needs all blocks read, since it matches shooters with targets across them; it also fills in
    // the omitted pilots.
    Check(&report);
    return report;
  }

  int LineCount() const { return static_cast<int>(lines_.size()); }

  [[noreturn]] void Fail(const std::string& what) const {
    throw Refusal{static_cast<int>(pos_), what};
  }

 private:
  // The next line; the file ending first is a refusal saying what was expected.
  const std::string& Next(const std::string& expected) {
    // Comes first because a faulty line end explains more than the general message below, which
    // would also apply.
    Ended(expected);
    if (pos_ == lines_.size()) {
      // Moves to the number of the line that should have been there; that is 1 only if no line was
      // read before it.
      ++pos_;
      Fail(pos_ == 1 ? "empty file, not a results file"
                     : "the file ends before " + expected + ": it is cut short");
    }
    return lines_[pos_++];
  }

  // A line that does not end in CR LF before the lines run out.
  void Ended(const std::string& expected) const {
    // pos_ counts the lines read, so the line about to be read has the next number.
    const int next = static_cast<int>(pos_) + 1;
    if (bad_end_ == next) {
      throw Refusal{next, "the line does not end in CR LF: not a results file"};
    }
    if (cut_line_ == next) {
      throw Refusal{next, "the file is cut short in the middle of " + expected};
    }
  }

  void ReadDate(const std::string& line, ResultsReport* r) {
    bool ok = StartsWith(line, layout::kMarkedPrefix);
    if (ok) {
      const std::string rest = line.substr(std::string(layout::kMarkedPrefix).size());
      char month[16] = {0};
      int n = 0;
      // %15s leaves room for the terminator in month. %n stores how much was consumed and is not
      // counted in the result, so 5 means all fields were read, and the comparison with the length
      // rejects text after the minute.
      ok = std::sscanf(rest.c_str(), "%d %15s %d at %d:%d%n", &r->day, month, &r->year, &r->hour,
                       &r->minute, &n) == 5 &&
           static_cast<size_t>(n) == rest.size();
      // Stays 0 for an unknown month name, which the next test refuses.
      r->month = 0;
      for (size_t m = 0; ok && m < layout::kMonthNames.size(); ++m) {
        if (month == std::string(layout::kMonthNames[m])) r->month = static_cast<int>(m) + 1;
      }
      // sscanf forgives extra blanks and leading zeros; rebuilding the line and comparing it does
      // not. The range tests stand before it so that MarkedLine gets a month from 1 to 12.
      ok = ok && r->month != 0 && r->day >= 1 && r->day <= 31 && r->hour >= 0 && r->hour <= 23 &&
           r->minute >= 0 && r->minute <= 59 && r->year >= 0 && r->year <= 9999 &&
           layout::MarkedLine(r->day, r->month, r->year, r->hour, r->minute) == line;
    }
    if (!ok) Fail("expected \"Session marked on DAY MONTH YEAR at HOUR:MINUTE\"");
  }

  // "    1   NAME   ...   3       1        43": the figures are taken from the right, as a
  // number may be wider than its column; the name (with the blanks after it) is what is left.
  ReportPilot ReadRow(const std::string& row, int place) {
    ReportPilot p;
    p.place = place;
    const std::string lead = std::to_string(place);
    std::string rest = row;
    // Cuts the last blank-separated word off rest. From "3       1        43" it takes "43" and
    // leaves the blanks before it, which the next call skips to find "1". A word with no blank
    // before it is refused.
    auto take_last = [&rest](std::string* token) {
      const size_t end = rest.find_last_not_of(' ');
      if (end == std::string::npos) return false;
      const size_t start = rest.find_last_of(' ', end);
      if (start == std::string::npos || start == end) return false;
      *token = rest.substr(start + 1, end - start);
      rest.erase(start + 1);
      return true;
    };
    std::string ammo, against, hits;
    const std::string cell = layout::kContinuousCell;
    if (rest.size() > cell.size() &&
        rest.compare(rest.size() - cell.size(), cell.size(), cell) == 0) {
      p.continuous = true;
      // The row gives no figure for continuous fire, so the lowest value that counts as such
      // stands in; RankingRow then writes the same word when the row is rebuilt.
      p.ammo_used = records::kContinuousFire + 1;
      rest.erase(rest.size() - cell.size());
    } else if (!take_last(&ammo) || !ParseInt16(ammo, &p.ammo_used)) {
      Fail("ranking row " + lead + ": expected the ammunition used at its end");
    } else if (p.ammo_used > records::kContinuousFire) {
      Fail("ranking row " + lead + ": ammunition above 32000 is written as CONTINUOUS");
    }
    // Hits against stand to the right of hits made, so they are taken first.
    if (!take_last(&against) || !ParseInt16(against, &p.hits_against) || !take_last(&hits) ||
        !ParseInt16(hits, &p.hits_made)) {
      Fail("ranking row " + lead + ": expected the hits made and hits against");
    }
    // Read allows at most 30 rows, so the place has one or two digits and the width cannot go
    // below zero. Place 7 gives four blanks, "7" and the gap.
    const std::string place_text =
        std::string(layout::kPlaceWidth - lead.size(), ' ') + lead + layout::kNameGap;
    if (!StartsWith(rest, place_text)) {
      Fail("ranking row " + lead + ": expected place " + lead + " at its start");
    }
    // Blanks after the name fill its field; the details block gives any the name ends in.
    p.name = rest.substr(place_text.size());
    // For a name of blanks alone the search gives npos, and npos + 1 wraps to 0, which empties the
    // name.
    p.name.erase(p.name.find_last_not_of(' ') + 1);
    return p;
  }

  // The caller has already matched the prefix; only its length is used here.
  std::string NameAfter(const std::string& line, const std::string& prefix) {
    std::string name = line.substr(prefix.size());
    if (name.size() > kMaxNameBytes) Fail("a pilot name is longer than 20 characters");
    return name;
  }

  int NumberAfter(const std::string& line, const std::string& prefix, const std::string& what) {
    int value = 0;
    if (!StartsWith(line, prefix) || !ParseInt16(line.substr(prefix.size()), &value)) {
      Fail("expected " + Quoted(prefix + "N") + " (" + what + ")");
    }
    return value;
  }

  void ReadDetails(ReportPilot* p, int row_line) {
    // Keeps the ranking row's values for comparison, as p->name is replaced below.
    const ReportPilot row = *p;
    const std::string who =
        "pilot ranked " + std::to_string(p->place) + " (" + platform::Cp437ToUtf8(row.name) + ")";
    const std::string block = "the details of the " + who;
    if (Next(block) != layout::kDetailsRule) {
      Fail("expected the rule of asterisks before " + block);
    }
    const std::string& for_line = Next(block);
    if (!StartsWith(for_line, layout::kDetailsFor)) Fail("expected \"DETAILS FOR: NAME\"");
    // This line gives the name in full, including blanks at its end that cannot be told from
    // filler in the table. The trimmed copy has to equal the row's name.
    p->name = NameAfter(for_line, layout::kDetailsFor);
    std::string trimmed = p->name;
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    if (trimmed != row.name) {
      Fail("the details name " + Quoted(p->name) + " but the ranking table's place " +
           std::to_string(p->place) + " is " + Quoted(row.name) + " (line " +
           std::to_string(row_line) + ")");
    }
    const std::string& ranked = Next(block);
    if (ranked != layout::RankedLine(p->place)) {
      Fail("expected " + Quoted(layout::RankedLine(p->place)) + ": the ranking table has " +
           Quoted(row.name) + " in place " + std::to_string(p->place) + " (line " +
           std::to_string(row_line) + ")");
    }
    auto disagree = [&](const std::string& what) {
      Fail("the details of " + Quoted(p->name) + " give other " + what + " than its ranking row" +
           " (line " + std::to_string(row_line) + ")");
    };
    if (NumberAfter(Next(block), layout::kHitsMade, "hits made") != row.hits_made) {
      disagree("hits made");
    }
    // Entry place - 1 belongs to this pilot. The second number is filled in at the HITS SUFFERED
    // line, and Check uses both to point at a total that does not fit.
    block_lines_.push_back({static_cast<int>(pos_), 0});
    while (pos_ < lines_.size() && StartsWith(lines_[pos_], layout::kDetailIndent)) {
      const std::string line = Next(block);
      if (p->hits_on.size() == kMaxHitLines) {
        Fail("more than " + std::to_string(kMaxHitLines) + " \"hits on\" lines in " + block +
             ": a contest has at most 30 pilots");
      }
      const std::string text = line.substr(std::string(layout::kDetailIndent).size());
      // In "3 hits on ANNA" the first blank is at 1, the word after it is nine characters long,
      // and the name starts at 10.
      const size_t space = text.find(' ');
      ReportHit hit;
      // Zero counts are not written and the hit tables hold single bytes, hence 1 to 255.
      const bool counted = space != std::string::npos &&
                           ParseInt16(text.substr(0, space), &hit.hits) && hit.hits >= 1 &&
                           hit.hits <= 255;
      const std::string word = counted && hit.hits == 1 ? layout::kHitOn : layout::kHitsOn;
      if (!counted || text.compare(space, word.size(), word) != 0) {
        Fail("expected \"N hits on NAME\" in " + block);
      }
      // Passes the start of the text itself as prefix, so the name begins right after the word.
      hit.pilot = NameAfter(text, text.substr(0, space + word.size()));
      // "3" and "03" parse alike; comparing with the rebuilt line admits just the writer's
      // spelling.
      if (layout::HitOnLine(hit.hits, hit.pilot) != line) {
        Fail("expected \"N hits on NAME\" in " + block);
      }
      hit.line = static_cast<int>(pos_);
      p->hits_on.push_back(hit);
    }
    if (Next(block) != "") Fail("expected an empty line after the hits made in " + block);
    if (NumberAfter(Next(block), layout::kHitsSuffered, "hits suffered") != row.hits_against) {
      disagree("hits against");
    }
    block_lines_.back().second = static_cast<int>(pos_);
    const std::string hit_by = std::string(layout::kDetailIndent) + layout::kHitBy;
    // No empty line separates these lines from the ammunition line; the longer prefix ends the
    // loop there.
    while (pos_ < lines_.size() && StartsWith(lines_[pos_], hit_by)) {
      // "Hit by NAME N time(s)": the count is the last word but one, so the name may hold
      // blanks and digits.
      const std::string line = Next(block);
      if (p->hit_by.size() == kMaxHitLines) {
        Fail("more than " + std::to_string(kMaxHitLines) + " \"Hit by\" lines in " + block +
             ": a contest has at most 30 pilots");
      }
      std::string text = line.substr(hit_by.size());
      const bool plural = text.size() > 6 && text.compare(text.size() - 6, 6, " times") == 0;
      const bool single = text.size() > 5 && text.compare(text.size() - 5, 5, " time") == 0;
      ReportHit hit;
      bool ok = plural || single;
      if (ok) {
        // "JO 2 4 times" becomes "JO 2 4"; the last blank then splits it into the name "JO 2" and
        // the count 4.
        text.erase(text.size() - (plural ? 6 : 5));
        const size_t space = text.find_last_of(' ');
        ok = space != std::string::npos && ParseInt16(text.substr(space + 1), &hit.hits) &&
             hit.hits >= 1 && hit.hits <= 255;
        if (ok) hit.pilot = NameAfter(text.substr(0, space), "");
        // Also catches a count that does not agree with "time" or "times".
        ok = ok && layout::HitByLine(hit.pilot, hit.hits) == line;
      }
      if (!ok) Fail("expected \"Hit by NAME N times\" in " + block);
      hit.line = static_cast<int>(pos_);
      p->hit_by.push_back(hit);
    }
    const std::string& ammo = Next(block);
    const bool continuous = ammo == layout::kContinuousFireUsed;
    int used = 0;
    if (!continuous) used = NumberAfter(ammo, layout::kAmmoUsed, "ammunition used");
    // With continuous fire neither place gives a figure, so just the two flags are compared.
    if (continuous != row.continuous || (!continuous && used != row.ammo_used)) {
      disagree("ammunition used");
    }
    if (Next(block) != "") Fail("expected an empty line at the end of " + block);
    // The name is now known with its closing blanks, so the row can be rebuilt and its column
    // widths tested. pos_ already stands at the end of the block, hence the explicit row_line,
    // which counts from 1.
    const std::string expected =
        layout::RankingRow(p->place, p->name, p->hits_made, p->hits_against, p->ammo_used);
    if (lines_[static_cast<size_t>(row_line - 1)] != expected) {
      throw Refusal{row_line, "the ranking row of " + Quoted(p->name) +
                                  " is not laid out as a results file's rows are"};
    }
  }

  // Used once the whole file has been read, when pos_ no longer tells where the fault lies.
  [[noreturn]] static void FailAt(int line, const std::string& what) { throw Refusal{line, what}; }

  // The rules between the blocks (the header comment lists them); names are matched by their
  // bytes, so two pilots of one name are checked as a group.
  void Check(ResultsReport* report) const {
    const std::vector<ReportPilot>& ranked = report->pilots;
    std::map<std::string, int> ranked_named;  // name -> ranked pilots of that name
    for (const ReportPilot& p : ranked) ++ranked_named[p.name];
    // Ranked pilots of that name apart from self: with two named JO, either of them has one other
    // JO.
    auto others_named = [&](const std::string& name, const ReportPilot& self) {
      const auto it = ranked_named.find(name);
      const int n = it == ranked_named.end() ? 0 : it->second;
      return n - (self.name == name ? 1 : 0);
    };

    // Writing i + 1 < size keeps an empty table from wrapping the unsigned size. Comparing
    // neighbours is enough because the order is transitive.
    for (size_t i = 0; i + 1 < ranked.size(); ++i) {
      const ReportPilot& a = ranked[i];
      const ReportPilot& b = ranked[i + 1];
      // Equal figures pass either way round, since the pilot number that breaks a tie is not in
      // the report.
      const bool in_order = a.hits_made != b.hits_made         ? a.hits_made > b.hits_made
                            : a.hits_against != b.hits_against ? a.hits_against < b.hits_against
                                                               : a.ammo_used <= b.ammo_used;
      if (!in_order) {
        FailAt(b.line, "the ranking is not in the order of merit: " + Quoted(b.name) +
                           " in place " + std::to_string(b.place) + " has better figures than " +
                           Quoted(a.name) + " in place " + std::to_string(a.place) +
                           " (more hits made, then fewer hits against, then less ammunition)");
      }
    }

    // (shooter name, target name) -> the counts of the shooters' "hits on" lines, and of the
    // targets' "Hit by" lines, with their line numbers.
    using Counts = std::vector<std::pair<int, int>>;  // (hits, line)
    std::map<std::pair<std::string, std::string>, Counts> on, by;
    std::map<std::string, int> omitted_named;  // name -> omitted pilots of that name
    std::vector<std::string> omitted_order;
    for (const ReportPilot& p : ranked) {
      int sum = 0;
      std::map<std::string, int> lines_naming;
      for (const ReportHit& h : p.hits_on) {
        if (ranked_named.count(h.pilot) == 0) {
          FailAt(h.line, Quoted(p.name) + "'s hits on " + Quoted(h.pilot) +
                             ": no pilot of that name is in the ranking");
        }
        // Counts this line first: with one other JO in the ranking, the first line gives 1 > 1 and
        // passes, the second gives 2 > 1 and is refused. For a pilot's own unique name the limit
        // is 0.
        if (++lines_naming[h.pilot] > others_named(h.pilot, p)) {
          FailAt(h.line, h.pilot == p.name && ranked_named[h.pilot] == 1
                             ? Quoted(p.name) + " hits himself"
                             : "a second \"hits on\" line for " + Quoted(h.pilot) +
                                   " in the details of " + Quoted(p.name));
        }
        sum += h.hits;
        on[{p.name, h.pilot}].push_back({h.hits, h.line});
      }
      // Hits made must match their lines exactly, while hits suffered may exceed theirs further
      // down.
      if (sum != p.hits_made) {
        FailAt(block_lines_[static_cast<size_t>(p.place - 1)].first,
               "HITS MADE " + std::to_string(p.hits_made) + " of " + Quoted(p.name) +
                   " but its \"hits on\" lines add up to " + std::to_string(sum));
      }
      int suffered = 0;
      std::map<std::string, int> shooters_named;
      for (const ReportHit& h : p.hit_by) {
        suffered += h.hits;
        by[{h.pilot, p.name}].push_back({h.hits, h.line});
        // Lines beyond the ranked namesakes must come from omitted pilots. With one other ranked
        // JO, two "Hit by JO" lines in a block leave an extra of 1.
        const int extra = ++shooters_named[h.pilot] - others_named(h.pilot, p);
        if (extra > 0) {
          int& known = omitted_named[h.pilot];
          // The same omitted pilot can appear in several blocks, so the largest extra counts, not
          // the sum: 1 in one block and 2 in a later one make two omitted pilots, and the loop
          // adds just the difference.
          if (known == 0 || extra > known) {
            for (int k = known; k < extra; ++k) omitted_order.push_back(h.pilot);
            known = extra;
          }
        }
      }
      if (suffered > p.hits_against) {
        FailAt(block_lines_[static_cast<size_t>(p.place - 1)].second,
               "HITS SUFFERED " + std::to_string(p.hits_against) + " of " + Quoted(p.name) +
                   " but its \"Hit by\" lines add up to " + std::to_string(suffered));
      }
    }
    const size_t pilots = ranked.size() + omitted_order.size();
    if (pilots > kMaxRankedPilots) {
      FailAt(1, "more than 30 pilots: " + std::to_string(ranked.size()) + " ranked and " +
                    std::to_string(omitted_order.size()) + " omitted ones in \"Hit by\" lines");
    }

    // Every "hits on" line has its "Hit by" line in the target's block; a "Hit by" line with no
    // "hits on" line is an omitted pilot's, of whom there are as many of that name as found.
    for (auto& [pair, shots] : on) {
      // Creates an empty list if the target has no such line; the message below tells the two
      // cases apart by that.
      Counts& taken = by[pair];
      for (const auto& [hits, line] : shots) {
        // Namesakes share one key, so lines are paired by their count. Shots of 2 and 3 against
        // lines of 3, 2 and 5 leave the 5 over.
        const auto match = std::find_if(taken.begin(), taken.end(),
                                        [hits = hits](const auto& t) { return t.first == hits; });
        if (match == taken.end()) {
          FailAt(line,
                 Quoted(pair.first) + ": " + std::to_string(hits) + " hits on " +
                     Quoted(pair.second) + ", but " + Quoted(pair.second) + "'s details have " +
                     (taken.empty() ? "no \"Hit by " + platform::Cp437ToUtf8(pair.first) + "\" line"
                                    : "\"Hit by " + platform::Cp437ToUtf8(pair.first) + " " +
                                          std::to_string(taken.front().first) + " times\" (line " +
                                          std::to_string(taken.front().second) + ")"));
        }
        // Each target line can answer for one shot line; what stays in by is examined in the next
        // loop.
        taken.erase(match);
      }
    }
    for (const auto& [pair, left] : by) {
      // A shooter name absent from the ranking belongs to an omitted pilot, who has no block to
      // compare with.
      if (left.empty() || ranked_named.count(pair.first) == 0) continue;
      const auto omitted = omitted_named.find(pair.first);
      const size_t namesakes = omitted == omitted_named.end() ? 0 : omitted->second;
      // An omitted namesake may have one line in the block of each ranked pilot with the target's
      // name, so one omitted JO and two targets named ANN allow two unmatched lines.
      if (left.size() > namesakes * static_cast<size_t>(ranked_named[pair.second])) {
        FailAt(left.front().second, Quoted(pair.second) + " is hit by " + Quoted(pair.first) + " " +
                                        std::to_string(left.front().first) +
                                        (left.front().first == 1 ? " time, but " : " times, but ") +
                                        Quoted(pair.first) + "'s details have no such \"hits on " +
                                        platform::Cp437ToUtf8(pair.second) + "\" line");
      }
    }
    report->omitted = omitted_order;
  }

  std::vector<std::string> lines_;
  std::vector<std::pair<int, int>> block_lines_;  // per place: the HITS MADE and SUFFERED lines
  int cut_line_ = 0;                              // the line that lacks its end, if any
  int bad_end_ = 0;                               // the line that ends in LF alone, if any
  size_t pos_ = 0;  // lines read so far (the 1-based number of the last one)
};

}  // namespace

std::optional<ResultsReport> ParseResultsReport(const std::string& bytes, ReportProblem* problem) {
  try {
    if (bytes.size() > kMaxReportBytes) {
      // Read as far as the limit: where the text stops being a report is the line to name.
      Reader head(bytes.substr(0, kMaxReportBytes));
      try {
        // The result is dropped: even if the head reads as a complete report, the throw below
        // refuses the file.
        head.Read();
      } catch (const Refusal& r) {
        throw Refusal{r.line, r.what + "; the file is larger than any results file"};
      }
      throw Refusal{head.LineCount() + 1, "the file is larger than any results file"};
    }
    Reader reader(bytes);
    return reader.Read();
  } catch (const Refusal& r) {
    if (problem != nullptr) *problem = {r.line, r.what};
    return std::nullopt;
  }
}

std::optional<ResultsReport> ReadResultsReport(const std::string& path, ReportProblem* problem) {
  std::vector<uint8_t> bytes;
  int why = 0;
  // The limit is one byte above the parser's, so that a file over the parser's limit can still get
  // there and be refused with a line number.
  if (!files::ReadRegularFile(path, bytes, kMaxReportBytes + 1, &why)) {
    if (problem != nullptr) *problem = {1, "cannot be read: " + files::DescribeReadFailure(why)};
    return std::nullopt;
  }
  return ParseResultsReport(std::string(bytes.begin(), bytes.end()), problem);
}

std::string ReportStem(const std::string& path) {
  // Without a slash the search gives npos, and npos + 1 is 0, so the whole path is the name.
  std::string name = path.substr(path.find_last_of('/') + 1);
  // A name that is nothing but ".txt" is kept whole, so the stem does not become empty.
  if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".txt") == 0) {
    name.resize(name.size() - 4);
  }
  return name;
}

std::string NameText(const std::string& raw) {
  std::string out;
  size_t start = 0;
  // Converts the pieces between NUL bytes one by one and puts a visible sign for each NUL. The
  // piece after the last one, perhaps empty, is added at the return.
  for (size_t nul; (nul = raw.find('\0', start)) != std::string::npos; start = nul + 1) {
    out += platform::Cp437ToUtf8(raw.substr(start, nul - start)) + "\xe2\x90\x80";  // U+2400
  }
  return out + platform::Cp437ToUtf8(raw.substr(start));
}

}  // namespace contest
