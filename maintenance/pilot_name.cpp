#include "maintenance/pilot_name.h"

#include <string>

#include "link/connection.h"
#include "link/unit.h"
#include "screen/frame.h"
#include "screen/text_input.h"
#include "surface/graphics.h"

void PilotNameScreen(bool& named) {
  bool ok = false;
  CheckConnection(ok);
  if (!ok) return;
  DrawScreenFrame("CHANGING THE PILOT NAME STORED IN THIS KESTRIX UNIT");
  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Centre);
  gfx::SetColor(0);
  bool present = false;
  ReadPilotName(present);
  if (present) {
    gfx::OutTextXY(30, 180, "Current name: \" " + UnitPilotName.Text() + " \"");
    gfx::OutTextXY(30, 207, "Please enter new name here (20 characters max): ");
  } else {
    UnitPilotName = PilotName{};
    gfx::OutTextXY(30, 180, "No name currently set");
    gfx::OutTextXY(30, 207, "Please enter a name here (20 characters max): ");
  }
  gfx::OutTextXY(30, 227, "Press \"Enter\" to accept or \"Esc\" to exit without saving ");

  // The input edits a working text, so that Esc leaves the unit's name as it was.
  std::string text;
  TextLineInput(400, 200, text, ok);
  if (!ok) return;

  gfx::SetFillStyleSolid(2);
  gfx::Bar(28, 242, 280, 250);
  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Centre);
  gfx::SetColor(0);
  gfx::OutTextXY(30, 247, "SAVING NAME TO UNIT PLEASE WAIT");
  UnitPilotName.Assign(text);  // the first 20 characters
  WritePilotName();
  named = UnitPilotName.Length > 0;
}
