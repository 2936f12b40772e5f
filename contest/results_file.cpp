/*
 * Names, numbers and composes the results reports. WriteResultsFile takes the next free number,
 * records it in the counter file, then builds the text from CurrentContest and writes it. The
 * lines come from the results_layout functions that the report reader also compares against, so a
 * change of wording there affects both sides.
 */
#include "contest/results_file.h"

#include <strings.h>

#include "contest/order_of_merit.h"
#include "contest/results_layout.h"
#include "files/files.h"

namespace contest {

std::string ResultsFileName;

std::string ResultsFileNameFor(int16_t n) {
  const std::string digits = std::to_string(n);
  std::string name = "ZOL";
  // The sign counts as one of the four characters: 12 gives ZOL0012.txt and -5 gives ZOL00-5.txt.
  if (digits.size() < 4) name.append(4 - digits.size(), '0');
  return name + digits + ".txt";
}

long ResultsFileNumber(const std::string& name) {
  // Eight characters is the shortest possible name: the prefix, one digit and the extension.
  if (name.size() < 8 || ::strncasecmp(name.c_str(), "ZOL", 3) != 0 ||
      ::strcasecmp(name.c_str() + name.size() - 4, ".txt") != 0) {
    return -1;
  }
  // Takes what lies between prefix and extension: ZOL0012.txt has 11 characters, so 4 are taken.
  // Nine digits at most keep std::stol in range even where long has 32 bits, and a minus sign
  // makes the name no report name.
  const std::string digits = name.substr(3, name.size() - 7);
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return -1;
  }
  return std::stol(digits);
}

void RestoreResultsFileName() {
  const int16_t counter = files::ReadTextInteger(kCounterFileName);
  ResultsFileName = ResultsFileNameFor(counter);
}

std::string ResultsReportText(const ContestRecord& r, const std::string& name,
                              const platform::DateTime& when) {
  namespace layout = results_layout;
  const int pilots = ListedPilotCount(r);
  const int ranked = RankedPilotCount(r);
  std::string out;
  auto line = [&out](const std::string& text) { out += text + layout::kLineEnd; };

  line(layout::SessionFileLine(name));
  line(layout::MarkedLine(when.day, when.month, when.year, when.hour, when.minute));
  for (const char* heading : layout::kTableHeading) line(heading);

  for (int k = 1; k <= ranked; ++k) {
    const int p = HolderOfPlace(r, k);
    // A place nobody holds is left out; the rows after it keep their own place numbers.
    if (p == 0) continue;
    line(layout::RankingRow(k, ContestPilotName(r, p), r.HitsMade[p], r.HitsAgainst[p],
                            r.AmmoUsed[p]));
  }

  for (int k = 1; k <= ranked; ++k) {
    const int p = HolderOfPlace(r, k);
    if (p == 0) continue;
    line(layout::kDetailsRule);
    line(layout::kDetailsFor + ContestPilotName(r, p));
    line(layout::RankedLine(k));
    line(layout::kHitsMade + std::to_string(r.HitsMade[p]));
    for (int l = 1; l <= pilots; ++l) {
      // The first index is the shooter here and the target in DownloadedHits below, so both loops
      // read pilot p's own row.
      const int hits = r.HitMatrix[p][l];
      if (l == p || hits == 0) continue;
      line(layout::HitOnLine(hits, ContestPilotName(r, l)));
    }
    line("");
    line(layout::kHitsSuffered + std::to_string(r.HitsAgainst[p]));
    for (int l = 1; l <= pilots; ++l) {
      const int hits = r.DownloadedHits[p][l];
      if (l == p || hits == 0) continue;
      line(layout::HitByLine(ContestPilotName(r, l), hits));
    }
    line(layout::AmmoLine(r.AmmoUsed[p]));
    line("");
  }
  return out;
}

void WriteResultsFile() {
  WriteNumberedResultsFile(NextResultsNumber());
}

int16_t NextResultsNumber() {
  const int16_t counter = files::ReadTextInteger(kCounterFileName);
  // The addition is done unsigned, so 32767 is followed by -32768 and -1 by 0.
  auto after = [](int16_t n) { return static_cast<int16_t>(static_cast<uint16_t>(n) + 1u); };
  // A report is never written over: a counter put back (a re-install, a copied folder) would
  // otherwise replace the reports of earlier contests. Every one of the 65536 numbers taken
  // leaves the next one.
  int16_t number = after(counter);
  for (int tries = 0; tries < 65535 && files::FileExists(ResultsFileNameFor(number)); ++tries) {
    number = after(number);
  }
  return number;
}

void WriteNumberedResultsFile(int16_t number) {
  // If the program stops between the two writes, the counter already names this report, and a call
  // with the same number completes it.
  files::WriteWholeFile(kCounterFileName, std::to_string(number));
  ResultsFileName = ResultsFileNameFor(number);
  const platform::DateTime now = runtime::Now();
  // The text carries the file's name in its first line, so the name is settled before the text is
  // built.
  files::WriteWholeFile(ResultsFileName, ResultsReportText(CurrentContest, ResultsFileName, now));
}

}  // namespace contest
