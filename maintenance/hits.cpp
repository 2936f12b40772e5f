#include "maintenance/hits.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string>

#include "link/connection.h"
#include "link/unit.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "surface/graphics.h"

namespace {

// What the hits view shows of the connected unit, held only while the screen is up.
struct HitsViewRecord {
  std::array<uint8_t, 32> Hits{};  // entry s: hits suffered from the unit with ident s
  int16_t Total = 0;
  int16_t Shots = 0;
};

HitsViewRecord HitsView;

// Reads one key, upper-cased; a cursor or function key comes back as 0 with its scan code read.
int ReadUpperKey() {
  const int k = platform::ReadKey();
  if (k == 0) {
    platform::ReadKey();
    return 0;
  }
  return std::toupper(k);
}

void ReadUnitCounters() {
  ReadShotCount(HitsView.Shots);
  ReadHitTable(HitsView.Hits);
  int16_t total = 0;
  for (uint8_t h : HitsView.Hits) total = static_cast<int16_t>(total + h);
  HitsView.Total = total;
}

bool ContinuousFire() {
  return HitsView.Shots > kContinuousFire;
}

void DrawNoHits() {
  gfx::SetColor(0);
  gfx::OutTextXY(250, 110, "NO HITS RECORDED");
  if (ContinuousFire()) {
    gfx::OutTextXY(220, 130, "CONTINUOUS FIRE MODE USED");
  } else {
    gfx::OutTextXY(250, 130, "SHOTS FIRED: " + std::to_string(HitsView.Shots));
  }
}

void DrawHitRows() {
  gfx::SetColor(0);
  gfx::OutTextXY(250, 110, "UNIT  HITS");
  gfx::OutTextXY(250, 118, " ID");
  gfx::SetTextJustify(gfx::HorizJustify::Right, gfx::VertJustify::Centre);
  int y = 120;
  for (size_t s = 0; s < HitsView.Hits.size(); ++s) {
    if (HitsView.Hits[s] == 0) continue;
    y += 10;
    gfx::OutTextXY(273, y, std::to_string(s));
    gfx::OutTextXY(317, y, std::to_string(HitsView.Hits[s]));
  }
  gfx::Line(100, y + 13, 325, y + 13);
  gfx::OutTextXY(317, y + 20, "TOTAL HITS SUFFERED:" + RightAligned(HitsView.Total, 6));
  if (ContinuousFire()) {
    gfx::OutTextXY(220, y + 30, "CONTINUOUS FIRE MODE USED");
  } else {
    gfx::OutTextXY(317, y + 32, "SHOTS FIRED:" + RightAligned(HitsView.Shots, 6));
  }
}

}  // namespace

void ViewHits() {
  bool ok = false;
  CheckConnection(ok);
  if (!ok) return;
  DrawScreenFrame("HITS SUFFERED BY THIS KESTRIX UNIT");
  DrawCentredBox(320, 90, 300, 20, 1, 14);
  gfx::SetColor(15);
  gfx::OutTextXY(320, 90, "Press Esc. to return to main menu");
  gfx::SetViewPort(0, 0, gfx::GetMaxX(), gfx::GetMaxY(), true);
  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Centre);
  HitsView = HitsViewRecord{};
  ReadUnitCounters();
  if (HitsView.Total == 0) {
    DrawNoHits();
  } else {
    DrawHitRows();
  }
  while (ReadUpperKey() != platform::kKeyEsc) {
  }
  HitsView = HitsViewRecord{};
}

void ClearHits() {
  bool ok = false;
  CheckConnection(ok);
  if (!ok) return;
  DrawScreenFrame("CLEAR DATA STORED IN KESTRIX UNIT");
  DrawCentredBox(320, 70, 350, 20, 4, 0);
  gfx::SetColor(0);
  gfx::OutTextXY(320, 70, "Press ENTER to proceed or Esc. to abort");
  int key = 0;
  do {
    key = ReadUpperKey();
  } while (key != platform::kKeyEnter && key != platform::kKeyEsc);
  if (key == platform::kKeyEsc) return;
  DrawCentredBox(320, 140, 250, 20, 4, 0);
  gfx::SetColor(0);
  gfx::OutTextXY(320, 140, "CLEARING DATA... Please wait.");
  // The hit table, the shot count and the powerings counter; the session code and the ident
  // stay.
  ClearDataArea(35);
}
