/*
 * Asks whether a unit of the right kind answers and, while none does, shows an error panel and
 * waits for a key before asking again. A false return means that the user gave up, and the calling
 * screen must then leave the unit alone. A check that succeeds at once draws nothing, but one that
 * succeeds after a failure leaves the report on the screen, so callers draw their own frame
 * afterwards.
 */
#include "maintenance/connection_report.h"

#include <cstdio>
#include <string>

#include "link/connection.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "surface/graphics.h"

namespace maintenance {

namespace {

using surface::HorizJustify;
using surface::VertJustify;

constexpr const char* kRetryPrompt = "Press ENTER to retry or ESCAPE to abort ";

// Texts are placed by the bottom edge of their characters.
void Text(HorizJustify h, int x, int y, const std::string& text) {
  // The justification is set on every call because the panel mixes centred and left-aligned texts.
  surface::SetTextJustify(h, VertJustify::Bottom);
  surface::OutTextXY(x, y, text);
}

void DrawErrorPanel(const unit_link::ConnectionFound& found) {
  surface::SetViewPort(0, 0, surface::GetMaxX(), surface::GetMaxY(), true);
  surface::SetFillStyleSolid(8);
  // This bar lies 10 pixels right of and below the next one, which covers the rest of it: it is
  // the panel's shadow and has to be drawn first.
  surface::Bar(30, 150, 630, 310);
  surface::SetFillStyleSolid(4);
  surface::Bar(20, 140, 620, 300);
  surface::SetColor(15);
  surface::Rectangle(23, 143, 617, 297);

  if (found.state == unit_link::Connection::CommunicationsFailure) {
    Text(HorizJustify::Centre, surface::GetMaxX() / 2, 155, "COMMUNICATIONS FAILURE.");
    Text(HorizJustify::Left, 75, 175, "PLEASE CHECK:-");
    Text(HorizJustify::Left, 190, 190, "The Kestrix unit is powered up");
    Text(HorizJustify::Left, 190, 205, "Connection of unit to PC is OK");
    Text(HorizJustify::Left, 190, 220, "The correct LPT port is selected (see main menu)");
    Text(HorizJustify::Left, 60, 255,
         "If problem persists use RESTORE DEFAULT SETTINGS (see main menu)");
    Text(HorizJustify::Centre, 320, 295, kRetryPrompt);
  } else {
    // The caller has already returned for UnitOk, so what remains is a unit of another type, whose
    // number is shown.
    Text(HorizJustify::Centre, 320, 160, "THIS SETUP PROGRAM DOES NOT MATCH KESTRIX TYPE NUMBER");
    Text(HorizJustify::Centre, 320, 180,
         "( YOUR UNIT IS TYPE " + screen::RightAligned(found.type, 4) + " )");
    Text(HorizJustify::Centre, 320, 210, kRetryPrompt);
  }
}

}  // namespace

bool CheckConnection(unit_link::UnitLink& link) {
  for (;;) {
    const unit_link::ConnectionFound found = unit_link::CheckUnitConnection(link);
    if (found.state == unit_link::Connection::UnitOk) return true;
    screen::FailureSignal();
    screen::DrawScreenFrame("ERROR REPORT");
    DrawErrorPanel(found);
    const screen::KeysTaken keys({platform::kKeyEnter, platform::kKeyEsc});
    while (!runtime::KeyPressed()) {
    }
    const int key = screen::UpCase(runtime::ReadKey());
    // A cursor or function key is one key press: its scan code goes with it.
    if (key == 0) runtime::ReadKey();
    // Any key but Esc, not ENTER alone, runs the check again.
    if (key == platform::kKeyEsc) return false;
  }
}

}  // namespace maintenance
