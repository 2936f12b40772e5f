// A numbered results report read back into a value: the session file, the date, the ranking
// and each ranked pilot's details, exactly as the report writer lays them out. A file that is
// not such a report, is cut short, or contradicts itself is refused whole with the line at
// fault; nothing of it is used. What a collection makes always holds:
// - at most 30 pilots, ranked and omitted together, and at most one hit line a block for each
//   other pilot (so no line can make the report larger than a contest of 30 pilots);
// - every pilot a "hits on" line names is in the ranking (an omitted pilot's unit was never
//   read, so nobody's hits on him are known); a pilot named only in "Hit by" lines is omitted;
// - the ranking in the order of merit: more hits made, then fewer hits against, then less
//   ammunition (continuous fire counting as the most); equal figures in either order;
// - HITS MADE is the sum of its "hits on" lines, HITS SUFFERED at least the sum of its "Hit by"
//   lines (the rest came from ident 0);
// - "N hits on B" in A's block is "Hit by A N times" in B's, and the other way round.
// Two pilots may share a name: they are told apart by place.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace contest {

// The largest file taken as a report (a report of 30 pilots is under 100 KB).
constexpr size_t kMaxReportBytes = 1 << 20;

// The most pilots a contest holds.
constexpr int kMaxReportPilots = 30;

struct ReportHit {
  std::string pilot;  // the other pilot's name, bytes of the PC character set
  int hits = 0;       // 1 to 255
  int line = 0;       // the report's line (1-based)
};

struct ReportPilot {
  int place = 0;     // 1, 2, ... in the order of the ranking table
  std::string name;  // bytes of the PC character set, at most 20
  int hits_made = 0;
  int hits_against = 0;     // may exceed the sum of hit_by (hits from ident 0)
  bool continuous = false;  // continuous fire: ammo_used is then unknown (above 32000)
  int ammo_used = 0;
  std::vector<ReportHit> hits_on;  // "N hits on NAME", in the report's order
  std::vector<ReportHit> hit_by;   // "Hit by NAME N times", in the report's order
  int line = 0;                    // the ranking row's line
};

struct ResultsReport {
  std::string session_file;  // the name on the first line
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  std::vector<ReportPilot> pilots;  // in place order; empty when every pilot was omitted
  // The omitted pilots the report names (in "Hit by" lines only), in the order first named; a
  // name twice when two omitted pilots share it. Omitted pilots who hit nobody are not known.
  std::vector<std::string> omitted;
};

struct ReportProblem {
  int line = 0;  // 1-based
  std::string what;
};

// Reads a report from its bytes; on a refusal returns nothing and sets problem.
std::optional<ResultsReport> ParseResultsReport(const std::string& bytes, ReportProblem* problem);

// Reads the report file at path (a folder, a device or an unreadable file is refused at line 1).
std::optional<ResultsReport> ReadResultsReport(const std::string& path, ReportProblem* problem);

// "ZOL0003" for "some/folder/ZOL0003.txt" or "ZOL0003.TXT": the file's name without its folder
// and its ".txt" in any letter case.
std::string ReportStem(const std::string& path);

// A name of the report (bytes of the PC character set) as UTF-8 for every output: a NUL byte,
// which a unit's name can hold, becomes the visible U+2400 (a symbol for NUL) and never ends
// the text; the other codes below 32 are the PC's graphic characters.
std::string NameText(const std::string& raw);

}  // namespace contest
