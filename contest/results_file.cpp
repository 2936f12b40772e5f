#include "contest/results_file.h"

#include <array>

#include "contest/order_of_merit.h"
#include "platform/files.h"

std::string ResultsFileName;

namespace {

constexpr const char* kLineEnd = "\r\n";

const std::array<const char*, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

std::string PlaceSuffix(int k) {
  switch (k) {
    case 1:
    case 21:
    case 31:
      return "st";
    case 2:
    case 22:
      return "nd";
    case 3:
    case 23:
      return "rd";
    default:
      return "th";
  }
}

std::string MonthName(int month) {
  if (month < 1 || month > 12) return std::string();
  return kMonthNames[static_cast<size_t>(month - 1)];
}

// value's decimal text padded on the left with blanks to a width (a longer number is not cut).
std::string Padded(int value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

std::string ResultsFileNameFor(int16_t n) {
  const std::string digits = std::to_string(n);
  std::string name = "ZOL";
  if (digits.size() < 4) name.append(4 - digits.size(), '0');
  return name + digits + ".txt";
}

void RestoreResultsFileName() {
  const int16_t counter = platform::ReadTextInteger(kCounterFileName);
  ResultsFileName = ResultsFileNameFor(counter);
}

std::string ResultsReportText(const ContestRecord& r, const std::string& name,
                              const platform::DateTime& when) {
  const int pilots = ListedPilotCount(r);
  const int ranked = RankedPilotCount(r);
  std::string out;
  auto line = [&out](const std::string& text) { out += text + kLineEnd; };

  line("Combat Session file " + name);
  std::string minute = std::to_string(when.minute);
  if (when.minute < 10) minute = "0" + minute;
  line("Session marked on " + std::to_string(when.day) + " " + MonthName(when.month) + " " +
       std::to_string(when.year) + " at " + std::to_string(when.hour) + ":" + minute);
  line("");
  line("RESULTS IN ORDER OF MERIT");
  line("");
  line("RANKING  NAME                  HITS    HITS      AMMO");
  line("                               MADE   AGAINST    USED");

  for (int k = 1; k <= ranked; ++k) {
    const int p = HolderOfPlace(r, k);
    if (p == 0) continue;
    const std::string pilotName = ContestPilotName(r, p);
    std::string row = Padded(k, 5) + "   " + pilotName;
    row.append(22 - pilotName.size(), ' ');
    row += Padded(r.HitsMade[p], 4) + Padded(r.HitsAgainst[p], 8);
    row +=
        r.AmmoUsed[p] > kContinuousFire ? std::string("    CONTINUOUS") : Padded(r.AmmoUsed[p], 10);
    line(row);
  }

  for (int k = 1; k <= ranked; ++k) {
    const int p = HolderOfPlace(r, k);
    if (p == 0) continue;
    line("*******************************************");
    line("DETAILS FOR: " + ContestPilotName(r, p));
    line("RANKED:      " + Padded(k, 2) + PlaceSuffix(k));
    line("HITS MADE: " + std::to_string(r.HitsMade[p]));
    for (int l = 1; l <= pilots; ++l) {
      const int hits = r.HitMatrix[p][l];
      if (l == p || hits == 0) continue;
      line("           " + std::to_string(hits) + (hits == 1 ? " hit on " : " hits on ") +
           ContestPilotName(r, l));
    }
    line("");
    line("HITS SUFFERED: " + std::to_string(r.HitsAgainst[p]));
    for (int l = 1; l <= pilots; ++l) {
      const int hits = r.DownloadedHits[p][l];
      if (l == p || hits == 0) continue;
      line("           Hit by " + ContestPilotName(r, l) + " " + std::to_string(hits) + " time" +
           (hits == 1 ? "" : "s"));
    }
    if (r.AmmoUsed[p] <= kContinuousFire) {
      line("AMMO USED: " + std::to_string(r.AmmoUsed[p]));
    } else {
      line("CONTINUOUS FIRE USED");
    }
    line("");
  }
  return out;
}

void WriteResultsFile() {
  WriteNumberedResultsFile(NextResultsNumber());
}

int16_t NextResultsNumber() {
  const int16_t counter = platform::ReadTextInteger(kCounterFileName);
  return static_cast<int16_t>(static_cast<uint16_t>(counter) + 1u);
}

void WriteNumberedResultsFile(int16_t number) {
  platform::WriteWholeFile(kCounterFileName, std::to_string(number));
  ResultsFileName = ResultsFileNameFor(number);
  const platform::DateTime now = platform::Now();
  platform::WriteWholeFile(ResultsFileName,
                           ResultsReportText(CurrentContest, ResultsFileName, now));
}
