#include "contest_screens/results_screen.h"

#include <array>
#include <cctype>
#include <string>

#include "contest/contest_record.h"
#include "contest/order_of_merit.h"
#include "contest/results_file.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "surface/graphics.h"

namespace contest_screens {

namespace {

constexpr int kTableLeft = 102;
constexpr int kTableRight = 538;
constexpr int kHeadingY = 73;
constexpr int kRowPitch = 12;
constexpr int kColumnLinesTop = 70;
constexpr std::array<int, 6> kColumnLines = {102, 156, 342, 391, 459, 538};

}  // namespace

ResultsNotice ResultsNoticeFor(const contest::ContestRecord& r) {
  if (r.PilotCount < 0 || r.PilotCount > contest::kMaxPilots || r.OmittedCount < 0 ||
      r.OmittedCount > contest::kMaxPilots) {
    return ResultsNotice::FileDamaged;
  }
  // The order of merit leaves every listed pilot's flag at 1; a registration since sets the new
  // pilots' flags to 0.
  if (r.OmittedCount > r.PilotCount) return ResultsNotice::ListChanged;
  for (int p = 1; p <= r.PilotCount; ++p) {
    if (r.PlacedFlags[p] == 0) return ResultsNotice::ListChanged;
  }
  const int ranked = contest::RankedPilotCount(r);
  for (int k = 1; k <= ranked; ++k) {
    if (contest::HolderOfPlace(r, k) == 0) return ResultsNotice::ListChanged;
  }
  return ResultsNotice::None;
}

void ShowResults() {
  const contest::ContestRecord& r = contest::CurrentContest;
  const int ranked = contest::RankedPilotCount(r);
  const ResultsNotice notice = ResultsNoticeFor(r);

  screen::DrawScreenFrame("RESULTS IN ORDER OF MERIT");
  screen::DrawCentredBox(319, 45, 500, 32, 2, 0);
  surface::SetColor(0);
  surface::SetTextJustify(surface::HorizJustify::Centre, surface::VertJustify::Centre);
  surface::OutTextXY(320, 35,
                     "Full details have been saved in file \"" + contest::ResultsFileName + "\"");
  surface::OutTextXY(319, 55, "(Press Esc. to return to main menu)");
  if (notice != ResultsNotice::None) {
    surface::SetColor(15);
    surface::OutTextXY(319, 45,
                       notice == ResultsNotice::ListChanged
                           ? "The pilot list has changed since these results"
                           : "The contest file holds counts out of range");
    surface::SetColor(0);
  }

  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  surface::OutTextXY(106, kHeadingY, "Place");
  surface::OutTextXY(164, kHeadingY, "Name");
  surface::OutTextXY(345, kHeadingY, "Score");
  surface::OutTextXY(397, kHeadingY, "Against");
  surface::OutTextXY(464, kHeadingY, "Ammo Used");
  surface::Line(kTableLeft, 78, kTableRight, 78);

  for (int k = 1; k <= ranked; ++k) {
    const int y = kHeadingY + kRowPitch * k;
    const int p = contest::HolderOfPlace(r, k);
    // A holder registered after the last collection has another pilot's name beside that
    // collection's figures, and a place held only beyond the list (a pilot of a longer earlier
    // list) has no holder: the row stays empty, and the results file named above holds the
    // true table.
    const bool listedSince = p != 0 && r.PlacedFlags[p] == 0;
    if (p != 0 && !listedSince) {
      surface::OutTextXY(114, y, screen::RightAligned(k, 2));
      surface::OutTextXY(164, y, contest::ContestPilotName(r, p));
      surface::OutTextXY(344, y, screen::RightAligned(r.HitsMade[p], 3));
      surface::OutTextXY(404, y, screen::RightAligned(r.HitsAgainst[p], 3));
      surface::OutTextXY(464, y,
                         r.AmmoUsed[p] > records::kContinuousFire
                             ? "CONTINUOUS"
                             : screen::RightAligned(r.AmmoUsed[p], 5));
    }
    surface::Line(kTableLeft, y + 5, kTableRight, y + 5);
  }

  // With no ranked pilot the column lines stop at the heading rule.
  const int bottom = ranked > 0 ? kHeadingY + kRowPitch * ranked + 4 : 78;
  for (const int x : kColumnLines) surface::Line(x, kColumnLinesTop, x, bottom);

  const screen::KeysTaken keys({platform::kKeyEsc});
  while (std::toupper(runtime::ReadKey()) != platform::kKeyEsc) {
  }
  screen::AcknowledgeSignal();
}

void ViewLastResults() {
  contest::LoadContestRecord();
  ShowResults();
}

}  // namespace contest_screens
