#include "contest_screens/results_screen.h"

#include <array>
#include <cctype>
#include <string>

#include "contest/contest_record.h"
#include "contest/order_of_merit.h"
#include "contest/results_file.h"
#include "platform/graphics.h"
#include "platform/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"

namespace {

constexpr int kTableLeft = 102;
constexpr int kTableRight = 538;
constexpr int kHeadingY = 73;
constexpr int kRowPitch = 12;
constexpr int kColumnLinesTop = 70;
constexpr std::array<int, 6> kColumnLines = {102, 156, 342, 391, 459, 538};

}  // namespace

ResultsNotice ResultsNoticeFor(const ContestRecord& r) {
  if (r.PilotCount < 0 || r.PilotCount > kMaxPilots || r.OmittedCount < 0 ||
      r.OmittedCount > kMaxPilots) {
    return ResultsNotice::FileDamaged;
  }
  // The order of merit leaves every listed pilot's flag at 1; a registration since sets the new
  // pilots' flags to 0.
  if (r.OmittedCount > r.PilotCount) return ResultsNotice::ListChanged;
  for (int p = 1; p <= r.PilotCount; ++p) {
    if (r.PlacedFlags[p] == 0) return ResultsNotice::ListChanged;
  }
  const int ranked = RankedPilotCount(r);
  for (int k = 1; k <= ranked; ++k) {
    if (HolderOfPlace(r, k) == 0) return ResultsNotice::ListChanged;
  }
  return ResultsNotice::None;
}

void ShowResults() {
  const ContestRecord& r = CurrentContest;
  const int ranked = RankedPilotCount(r);
  const ResultsNotice notice = ResultsNoticeFor(r);

  DrawScreenFrame("RESULTS IN ORDER OF MERIT");
  DrawCentredBox(319, 45, 500, 32, 2, 0);
  gfx::SetColor(0);
  gfx::SetTextJustify(gfx::HorizJustify::Centre, gfx::VertJustify::Centre);
  gfx::OutTextXY(320, 35, "Full details have been saved in file \"" + ResultsFileName + "\"");
  gfx::OutTextXY(319, 55, "(Press Esc. to return to main menu)");
  if (notice != ResultsNotice::None) {
    gfx::SetColor(15);
    gfx::OutTextXY(319, 45,
                   notice == ResultsNotice::ListChanged
                       ? "The pilot list has changed since these results"
                       : "The contest file holds counts out of range");
    gfx::SetColor(0);
  }

  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Centre);
  gfx::OutTextXY(106, kHeadingY, "Place");
  gfx::OutTextXY(164, kHeadingY, "Name");
  gfx::OutTextXY(345, kHeadingY, "Score");
  gfx::OutTextXY(397, kHeadingY, "Against");
  gfx::OutTextXY(464, kHeadingY, "Ammo Used");
  gfx::Line(kTableLeft, 78, kTableRight, 78);

  for (int k = 1; k <= ranked; ++k) {
    const int y = kHeadingY + kRowPitch * k;
    const int p = HolderOfPlace(r, k);
    // A holder registered after the last collection has another pilot's name beside that
    // collection's figures, and a place held only beyond the list (a pilot of a longer earlier
    // list) has no holder: the row stays empty, and the results file named above holds the
    // true table.
    const bool listedSince = p != 0 && r.PlacedFlags[p] == 0;
    if (p != 0 && !listedSince) {
      gfx::OutTextXY(114, y, RightAligned(k, 2));
      gfx::OutTextXY(164, y, ContestPilotName(r, p));
      gfx::OutTextXY(344, y, RightAligned(r.HitsMade[p], 3));
      gfx::OutTextXY(404, y, RightAligned(r.HitsAgainst[p], 3));
      gfx::OutTextXY(
          464, y, r.AmmoUsed[p] > kContinuousFire ? "CONTINUOUS" : RightAligned(r.AmmoUsed[p], 5));
    }
    gfx::Line(kTableLeft, y + 5, kTableRight, y + 5);
  }

  // With no ranked pilot the column lines stop at the heading rule.
  const int bottom = ranked > 0 ? kHeadingY + kRowPitch * ranked + 4 : 78;
  for (const int x : kColumnLines) gfx::Line(x, kColumnLinesTop, x, bottom);

  while (std::toupper(platform::ReadKey()) != platform::kKeyEsc) {
  }
  AcknowledgeSignal();
}

void ViewLastResults() {
  LoadContestRecord();
  ShowResults();
}
