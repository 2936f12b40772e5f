// The A4 results sheet and the season's standings as PDF: text laid out with pango on cairo's
// PDF surface in DejaVu Sans, in black and greys only, so that it prints well in black and
// white. Pages follow as the content needs them; a matrix of more than 12 pilots gets a
// landscape page of its own.
#pragma once

#include <string>

#include "contest/results_report.h"
#include "contest/season.h"
#include "results/report_view.h"

namespace results {

// The sheet's PDF: every page headed by the event, the contest and its date, and numbered
// "page N of M"; the document's title is the event's and the contest's. With the folder's board
// address, the first page carries its QR code. Empty with error set when it cannot be made.
std::string ResultsSheetPdf(const contest::ResultsReport& report, const std::string& name,
                            const FolderInfo& folder, std::string* error);
// For a notice board: the ranking alone on a landscape A4 page in 16-point type (two tables
// side by side when the pilots do not fit one), titled and headed as the sheet.
std::string LargeSheetPdf(const contest::ResultsReport& report, const std::string& name,
                          const FolderInfo& folder, std::string* error);
std::string SeasonSheetPdf(const contest::SeasonStandings& standings, const FolderInfo& folder,
                           std::string* error);

// Saves a sheet's bytes to path (whole or not at all); false with error set (an empty bytes:
// the error of making them).
bool SaveSheet(const std::string& bytes, const std::string& path, std::string* error);

// Writes the sheet without an event to path (whole or not at all); false with error set.
bool WriteResultsSheet(const contest::ResultsReport& report, const std::string& name,
                       const std::string& path, std::string* error);
bool WriteSeasonSheet(const contest::SeasonStandings& standings, const std::string& path,
                      std::string* error);

// Lets go of the fonts and the font configuration the sheets loaded, which the libraries keep
// for the rest of the process otherwise. Called once, when a program is done with sheets.
void ReleaseSheetFonts();

}  // namespace results
