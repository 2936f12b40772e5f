// The results screen: the order of merit of the last collection as a ruled table, and the name
// of the results file that holds the details.
#pragma once

namespace contest {
struct ContestRecord;
}

namespace contest_screens {

// Draws the screen from CurrentContest and ResultsFileName, waits for Esc and gives the
// acknowledge signal. Changes nothing.
//
// When the record no longer matches its results (a pilot list was created or extended since
// the last collection, or the counts are out of range), the rows that can be found are shown
// and the box says so; a place nobody holds is left as an empty row.
void ShowResults();

// Main-menu choice "View results of last contest": reloads the contest file, then ShowResults.
void ViewLastResults();

// What the results screen says about a record beside its table.
enum class ResultsNotice {
  None,         // the table is the last collection's order of merit
  ListChanged,  // a pilot list was created or extended since these results were collected
  FileDamaged,  // PilotCount or OmittedCount lies outside 0 to 30
};
ResultsNotice ResultsNoticeFor(const contest::ContestRecord& record);

}  // namespace contest_screens
