// The A4 results sheet and the season's standings as PDF: text laid out with pango on cairo's
// PDF surface in DejaVu Sans, in black and greys only, so that it prints well in black and
// white. Pages follow as the content needs them.
#pragma once

#include <string>

#include "contest/results_report.h"
#include "contest/season.h"

namespace results {

// Writes the sheet to path (whole or not at all); false with error set when it cannot. With a
// board address, the first page carries its QR code.
bool WriteResultsSheet(const contest::ResultsReport& report, const std::string& name,
                       const std::string& path, std::string* error,
                       const std::string& board = std::string());
bool WriteSeasonSheet(const contest::SeasonStandings& standings, const std::string& path,
                      std::string* error);

// Lets go of the fonts and the font configuration the sheets loaded, which the libraries keep
// for the rest of the process otherwise. Called once, when a program is done with sheets.
void ReleaseSheetFonts();

}  // namespace results
