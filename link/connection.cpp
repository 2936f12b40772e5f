#include "link/connection.h"

#include <cstdio>
#include <string>

#include "link/bus.h"
#include "link/unit.h"
#include "platform/graphics.h"
#include "platform/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"

namespace {

using gfx::HorizJustify;
using gfx::VertJustify;

enum ReportState { kUnitOk = 0, kCommunicationsFailure = 1, kWrongType = 2 };

constexpr const char* kRetryPrompt = "Press ENTER to retry or ESCAPE to abort ";

// Texts are placed by the bottom edge of their characters.
void Text(HorizJustify h, int x, int y, const std::string& text) {
  gfx::SetTextJustify(h, VertJustify::Bottom);
  gfx::OutTextXY(x, y, text);
}

void DrawErrorPanel(int state, int16_t type) {
  gfx::SetViewPort(0, 0, gfx::GetMaxX(), gfx::GetMaxY(), true);
  gfx::SetFillStyleSolid(8);
  gfx::Bar(30, 150, 630, 310);
  gfx::SetFillStyleSolid(4);
  gfx::Bar(20, 140, 620, 300);
  gfx::SetColor(15);
  gfx::Rectangle(23, 143, 617, 297);

  if (state == kCommunicationsFailure) {
    Text(HorizJustify::Centre, gfx::GetMaxX() / 2, 155, "COMMUNICATIONS FAILURE.");
    Text(HorizJustify::Left, 75, 175, "PLEASE CHECK:-");
    Text(HorizJustify::Left, 190, 190, "The Kestrix unit is powered up");
    Text(HorizJustify::Left, 190, 205, "Connection of unit to PC is OK");
    Text(HorizJustify::Left, 190, 220, "The correct LPT port is selected (see main menu)");
    Text(HorizJustify::Left, 60, 255,
         "If problem persists use RESTORE DEFAULT SETTINGS (see main menu)");
    Text(HorizJustify::Centre, 320, 295, kRetryPrompt);
  } else {
    Text(HorizJustify::Centre, 320, 160, "THIS SETUP PROGRAM DOES NOT MATCH KESTRIX TYPE NUMBER");
    Text(HorizJustify::Centre, 320, 180, "( YOUR UNIT IS TYPE " + RightAligned(type, 4) + " )");
    Text(HorizJustify::Centre, 320, 210, kRetryPrompt);
  }
}

}  // namespace

void CheckConnection(bool& ok) {
  int key = 0;
  int state = kUnitOk;
  do {
    ok = true;
    key = 0;
    state = kUnitOk;
    int16_t type = 0;
    if (ReadMemoryWord(unit_addr::kCheckWord) != kCheckWordValue) state = kCommunicationsFailure;
    if (state == kUnitOk) {
      type = static_cast<int16_t>(ReadMemoryWord(unit_addr::kTypeNumber));
      if (type != kUnitTypeNumber) state = kWrongType;
    }
    if (state == kUnitOk) break;

    FailureSignal();
    DrawScreenFrame("ERROR REPORT");
    DrawErrorPanel(state, type);
    while (!platform::KeyPressed()) {
    }
    key = UpCase(platform::ReadKey());
    // A cursor or function key is one key press: its scan code goes with it.
    if (key == 0) platform::ReadKey();
  } while (key != platform::kKeyEsc);
  if (key == platform::kKeyEsc) ok = false;
}
