/*
 * Shows and clears the hit and shot counters of the connected unit. Both screens start with the
 * connection check and return without drawing their frame when the user gives up there. The view
 * reads all counters into one record before it draws them, and the total decides between the short
 * message and the table. Clearing writes zeros only after ENTER.
 */
#include "maintenance/hits.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "link/unit.h"
#include "maintenance/connection_report.h"
#include "records/unit_map.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "surface/graphics.h"

namespace maintenance {

namespace {

// What the hits view shows of the connected unit, held only while the screen is up.
struct HitsViewRecord {
  records::HitTable Hits{};  // entry s: hits suffered from the unit with ident s
  int16_t Total = 0;
  int16_t Shots = 0;
};

HitsViewRecord ReadUnitCounters(unit_link::UnitLink& link) {
  HitsViewRecord view;
  view.Shots = unit_link::ReadShotCount(link);
  view.Hits = unit_link::ReadHitTable(link);
  int16_t total = 0;
  // The sum is made as an int and narrowed back to int16_t. Entries are bytes, so even 128 full
  // ones fit: 128 times 255 is 32640.
  for (uint8_t h : view.Hits) total = static_cast<int16_t>(total + h);
  view.Total = total;
  return view;
}

bool ContinuousFire(const HitsViewRecord& view) {
  // A count equal to the limit is still shown as a number; only one above it stands for continuous
  // fire. A negative stored count arrives here as 32767.
  return view.Shots > records::kContinuousFire;
}

void DrawNoHits(const HitsViewRecord& view) {
  surface::SetColor(0);
  surface::OutTextXY(250, 110, "NO HITS RECORDED");
  if (ContinuousFire(view)) {
    surface::OutTextXY(220, 130, "CONTINUOUS FIRE MODE USED");
  } else {
    surface::OutTextXY(250, 130, "SHOTS FIRED: " + std::to_string(view.Shots));
  }
}

void DrawHitRows(const HitsViewRecord& view) {
  surface::SetColor(0);
  surface::OutTextXY(250, 110, "UNIT  HITS");
  surface::OutTextXY(250, 118, " ID");
  // The headings above use the left justification set by ViewHits. From here x is the right edge,
  // so that the digits of the figures line up.
  surface::SetTextJustify(surface::HorizJustify::Right, surface::VertJustify::Centre);
  // One row above the first, since y moves on before each row is drawn. Idents without hits take
  // no row: with hits from idents 3 and 7 alone, the rows are at 130 and 140, the line at 153, the
  // total at 160 and the shots at 172.
  int y = 120;
  for (size_t s = 0; s < view.Hits.size(); ++s) {
    if (view.Hits[s] == 0) continue;
    y += 10;
    surface::OutTextXY(273, y, std::to_string(s));
    surface::OutTextXY(317, y, std::to_string(view.Hits[s]));
  }
  surface::Line(100, y + 13, 325, y + 13);
  surface::OutTextXY(317, y + 20, "TOTAL HITS SUFFERED:" + screen::RightAligned(view.Total, 6));
  if (ContinuousFire(view)) {
    surface::OutTextXY(220, y + 30, "CONTINUOUS FIRE MODE USED");
  } else {
    surface::OutTextXY(317, y + 32, "SHOTS FIRED:" + screen::RightAligned(view.Shots, 6));
  }
}

}  // namespace

void ViewHits(unit_link::UnitLink& link) {
  if (!maintenance::CheckConnection(link)) return;
  screen::DrawScreenFrame("HITS SUFFERED BY THIS KESTRIX UNIT");
  screen::DrawCentredBox(320, 90, 300, 20, 1, 14);
  surface::SetColor(15);
  surface::OutTextXY(320, 90, "Press Esc. to return to main menu");
  surface::SetViewPort(0, 0, surface::GetMaxX(), surface::GetMaxY(), true);
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  const HitsViewRecord view = ReadUnitCounters(link);
  if (view.Total == 0) {
    DrawNoHits(view);
  } else {
    DrawHitRows(view);
  }
  const screen::KeysTaken keys({platform::kKeyEsc});
  // The counters are not read again while the screen waits, so it keeps showing the unit as it was
  // when the view opened.
  while (screen::ReadUpperKey() != platform::kKeyEsc) {
  }
}

void ClearHits(unit_link::UnitLink& link) {
  if (!maintenance::CheckConnection(link)) return;
  screen::DrawScreenFrame("CLEAR DATA STORED IN KESTRIX UNIT");
  screen::DrawCentredBox(320, 70, 350, 20, 4, 0);
  surface::SetColor(0);
  surface::OutTextXY(320, 70, "Press ENTER to proceed or Esc. to abort");
  int key = 0;
  {
    // The inner block ends the life of this object once a key is chosen, before the clearing
    // starts.
    const screen::KeysTaken keys({platform::kKeyEnter, platform::kKeyEsc});
    do {
      key = screen::ReadUpperKey();
    } while (key != platform::kKeyEnter && key != platform::kKeyEsc);
  }
  if (key == platform::kKeyEsc) return;
  screen::DrawCentredBox(320, 140, 250, 20, 4, 0);
  surface::SetColor(0);
  surface::OutTextXY(320, 140, "CLEARING DATA... Please wait.");
  // The hit table, the shot count and the powerings counter; the session code and the ident
  // stay.
  unit_link::ClearDataArea(link, records::kCountersLast);
}

}  // namespace maintenance
