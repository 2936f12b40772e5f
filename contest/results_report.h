// A numbered results report read back into a value: the session file, the date, the ranking
// and each ranked pilot's details, exactly as the report writer lays them out. A file that is
// not such a report, is cut short, or whose ranking row and details disagree is refused whole
// with the line at fault; nothing of it is used.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace contest {

// The largest file taken as a report (a report of 30 pilots is under 100 KB).
constexpr size_t kMaxReportBytes = 1 << 20;

struct ReportHit {
  std::string pilot;  // the other pilot's name, bytes of the PC character set
  int hits = 0;       // 1 to 255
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
};

struct ResultsReport {
  std::string session_file;  // the name on the first line
  int day = 0, month = 0, year = 0, hour = 0, minute = 0;
  std::vector<ReportPilot> pilots;  // in place order; empty when every pilot was omitted
};

struct ReportProblem {
  int line = 0;  // 1-based
  std::string what;
};

// Reads a report from its bytes; on a refusal returns nothing and sets problem.
std::optional<ResultsReport> ParseResultsReport(const std::string& bytes, ReportProblem* problem);

// Reads the report file at path (a folder, a device or an unreadable file is refused at line 1).
std::optional<ResultsReport> ReadResultsReport(const std::string& path, ReportProblem* problem);

// "ZOL0003" for "some/folder/ZOL0003.txt": the file's name without its folder and ".txt".
std::string ReportStem(const std::string& path);

}  // namespace contest
