#include "link/connection.h"

#include <cstdio>
#include <string>

#include "link/bus.h"
#include "link/unit.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "surface/graphics.h"

namespace unit_link {

namespace {

using surface::HorizJustify;
using surface::VertJustify;

enum ReportState { kUnitOk = 0, kCommunicationsFailure = 1, kWrongType = 2 };

constexpr const char* kRetryPrompt = "Press ENTER to retry or ESCAPE to abort ";

// Texts are placed by the bottom edge of their characters.
void Text(HorizJustify h, int x, int y, const std::string& text) {
  surface::SetTextJustify(h, VertJustify::Bottom);
  surface::OutTextXY(x, y, text);
}

void DrawErrorPanel(int state, int16_t type) {
  surface::SetViewPort(0, 0, surface::GetMaxX(), surface::GetMaxY(), true);
  surface::SetFillStyleSolid(8);
  surface::Bar(30, 150, 630, 310);
  surface::SetFillStyleSolid(4);
  surface::Bar(20, 140, 620, 300);
  surface::SetColor(15);
  surface::Rectangle(23, 143, 617, 297);

  if (state == kCommunicationsFailure) {
    Text(HorizJustify::Centre, surface::GetMaxX() / 2, 155, "COMMUNICATIONS FAILURE.");
    Text(HorizJustify::Left, 75, 175, "PLEASE CHECK:-");
    Text(HorizJustify::Left, 190, 190, "The Kestrix unit is powered up");
    Text(HorizJustify::Left, 190, 205, "Connection of unit to PC is OK");
    Text(HorizJustify::Left, 190, 220, "The correct LPT port is selected (see main menu)");
    Text(HorizJustify::Left, 60, 255,
         "If problem persists use RESTORE DEFAULT SETTINGS (see main menu)");
    Text(HorizJustify::Centre, 320, 295, kRetryPrompt);
  } else {
    Text(HorizJustify::Centre, 320, 160, "THIS SETUP PROGRAM DOES NOT MATCH KESTRIX TYPE NUMBER");
    Text(HorizJustify::Centre, 320, 180,
         "( YOUR UNIT IS TYPE " + screen::RightAligned(type, 4) + " )");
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
    if (ReadMemoryWord(records::unit_addr::kCheckWord) != records::kCheckWordValue)
      state = kCommunicationsFailure;
    if (state == kUnitOk) {
      type = static_cast<int16_t>(ReadMemoryWord(records::unit_addr::kTypeNumber));
      if (type != records::kUnitTypeNumber) state = kWrongType;
    }
    if (state == kUnitOk) break;

    screen::FailureSignal();
    screen::DrawScreenFrame("ERROR REPORT");
    DrawErrorPanel(state, type);
    const screen::KeysTaken keys({platform::kKeyEnter, platform::kKeyEsc});
    while (!runtime::KeyPressed()) {
    }
    key = screen::UpCase(runtime::ReadKey());
    // A cursor or function key is one key press: its scan code goes with it.
    if (key == 0) runtime::ReadKey();
  } while (key != platform::kKeyEsc);
  if (key == platform::kKeyEsc) ok = false;
}

}  // namespace unit_link
