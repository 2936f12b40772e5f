// A results report as the writers show it: names in UTF-8 and the hit matrix of every pilot the
// report names.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "contest/event_file.h"
#include "contest/results_report.h"
#include "contest/teams.h"
#include "records/rules_record.h"

namespace results {

// What a contest folder says besides its reports: the event, the rules of its Rules.dat, and
// the teams with how their pilots score.
struct FolderInfo {
  contest::EventInfo event;
  std::optional<records::RulesRecord> rules;
  contest::TeamOf teams;  // empty: no team table
  int team_size = contest::kDefaultTeamSize;
  contest::SeasonRules scoring;  // the points a contest's places give its teams' pilots
  std::string board;  // the results board's address: its QR code on the sheet; empty for none
};

// "Ann (10), Bob (8)": a team's counted pilots and their scores.
std::string CountedText(const contest::TeamStanding& team);

// "Length of a fire burst 2.00 seconds", ...: the rules as the rules editor shows them.
std::vector<std::string> RulesLines(const records::RulesRecord& rules);

struct HitGrid {
  // UTF-8: the ranked pilots in place order (row k - 1 is place k), then the omitted ones.
  std::vector<std::string> names;
  std::vector<std::vector<int>> hits;  // [shooter][target]; an omitted target's column is unknown
  int ranked = 0;                      // the first `ranked` names are the ranking's

  bool Omitted(size_t pilot) const { return pilot >= static_cast<size_t>(ranked); }
};

// The matrix from the ranked shooters' "hits on" lines, each put in the column of the target
// whose "Hit by" line it matches (two pilots of one name are told apart so); hits by omitted
// pilots from their targets' "Hit by" lines that no ranked shooter's line accounts for.
HitGrid HitGridOf(const contest::ResultsReport& report);

// "9 March 2024 at 9:05".
std::string MarkedText(const contest::ResultsReport& report);

// The ammunition as the outputs write it: the number or "continuous".
std::string AmmoText(const contest::ReportPilot& pilot);

// What the outputs say in place of a place number, and in an omitted pilot's column.
constexpr const char* kOmittedText = "omitted";
constexpr const char* kNotCollectedText = "not collected";

}  // namespace results
