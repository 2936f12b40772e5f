/*
 * Shows the name stored in the unit and replaces it with one the user types. Both pass through the
 * shared UnitPilotName: the read fills it for display, then the typed text is assigned to it and
 * written. The caller's named changes only after the write, so a refused connection check or Esc
 * leaves it as it was.
 */
#include "maintenance/pilot_name.h"

#include <string>

#include "link/unit.h"
#include "maintenance/connection_report.h"
#include "screen/frame.h"
#include "screen/text_input.h"
#include "surface/graphics.h"

namespace maintenance {

void PilotNameScreen(unit_link::UnitLink& link, bool& named) {
  if (!maintenance::CheckConnection(link)) return;
  screen::DrawScreenFrame("CHANGING THE PILOT NAME STORED IN THIS KESTRIX UNIT");
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  surface::SetColor(0);
  bool present = false;
  present = unit_link::ReadPilotName(link);
  if (present) {
    surface::OutTextXY(30, 180, "Current name: \" " + unit_link::UnitPilotName.Text() + " \"");
    surface::OutTextXY(30, 207, "Please enter new name here (20 characters max): ");
  } else {
    // After a failed read the buffer has length 0 but still holds the characters read, so the
    // whole record is replaced.
    unit_link::UnitPilotName = records::PilotName{};
    surface::OutTextXY(30, 180, "No name currently set");
    surface::OutTextXY(30, 207, "Please enter a name here (20 characters max): ");
  }
  surface::OutTextXY(30, 227, "Press \"Enter\" to accept or \"Esc\" to exit without saving ");

  // The input edits a working text, so that Esc leaves the unit's name as it was.
  std::string text;
  bool ok = false;
  screen::TextLineInput(400, 200, text, ok);
  if (!ok) return;

  surface::SetFillStyleSolid(2);
  surface::Bar(28, 242, 280, 250);
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  surface::SetColor(0);
  surface::OutTextXY(30, 247, "SAVING NAME TO UNIT PLEASE WAIT");
  unit_link::UnitPilotName.Assign(text);  // the first 20 characters
  unit_link::WritePilotName(link);
  // An empty text that was accepted is written as well: it removes the unit's name, and named
  // becomes false.
  named = unit_link::UnitPilotName.Length > 0;
}

}  // namespace maintenance
