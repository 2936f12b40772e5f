/*
 * Puts one unit after another back to its factory state, prompting before each, until Esc is
 * pressed at the prompt. The rules sent to the units come from the shared records::CurrentRules:
 * the defaults are loaded into it once before the loop, and the saved rules are loaded again after
 * it, so that the rest of the program does not go on with the defaults.
 */
#include "maintenance/factory_restore.h"

#include <cctype>

#include "link/unit.h"
#include "maintenance/connection_report.h"
#include "records/settings.h"
#include "records/unit_map.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "surface/graphics.h"

namespace maintenance {

namespace {

void DrawPrompt() {
  screen::DrawScreenFrame("RESTORE KESTRIX UNIT TO FACTORY DEFAULT SETTINGS ");
  surface::SetTextJustify(surface::HorizJustify::Centre, surface::VertJustify::Centre);
  screen::DrawCentredBox(320, 75, 420, 50, 1, 14);
  surface::SetColor(15);
  surface::OutTextXY(320, 60, "This will also restore areas of the Kestrix memory");
  surface::OutTextXY(320, 70, "that are used to establish communications to the PC");
  surface::OutTextXY(320, 80, "Use this option when unit persistantly fails");
  surface::OutTextXY(320, 90, "to establish conection with PC");
  screen::DrawCentredBox(320, 160, 310, 40, 4, 0);
  surface::SetColor(15);
  surface::OutTextXY(320, 150, "CONNECT KESTRIX UNIT AND PRESS ENTER");
  surface::OutTextXY(320, 170, "OR PRESS ESCAPE TO QUIT");
}

// ENTER or ESC; every other key is ignored (a cursor or function key with its scan code).
int ReadEnterOrEsc() {
  // Declared outside the loop, so that it stays in force while ignored keys are skipped.
  const screen::KeysTaken keys({platform::kKeyEnter, platform::kKeyEsc});
  for (;;) {
    const int k = screen::ReadUpperKey();
    if (k == platform::kKeyEnter || k == platform::kKeyEsc) return k;
  }
}

void RestoreOneUnit(unit_link::UnitLink& link) {
  // The marks the connection check looks for go in first, so that a unit that lost them can
  // pass the check.
  unit_link::WriteCheckWordAndType(link);
  // The writes above go unnoticed when no unit is there, so this check is what shows that one
  // answers. Esc here abandons this unit before its rules, ident and data area are touched, and
  // the prompt comes back.
  if (!maintenance::CheckConnection(link)) return;
  surface::SetViewPort(0, 0, surface::GetMaxX(), surface::GetMaxY(), true);
  surface::SetFillStyleSolid(2);
  surface::Bar(10, 120, 630, 400);
  surface::SetColor(15);
  surface::SetTextJustify(surface::HorizJustify::Centre, surface::VertJustify::Centre);
  surface::OutTextXY(320, 130, "CHECK WORD OK");
  surface::OutTextXY(320, 150, "Loading default rules (Defrules.dat)");
  // This sends whatever CurrentRules holds, which is the defaults only because
  // RestoreFactoryDefaults loaded them first.
  unit_link::WriteRulesBlock(link);
  surface::OutTextXY(320, 190, "Setting ident to 1");
  unit_link::WriteIdent(link, 1);
  surface::OutTextXY(320, 210, "Clearing data area");
  // Clearing starts at address 0 and takes in the session code, which ClearHits leaves in place.
  unit_link::ClearDataArea(link, records::kFactoryClearLast);
  surface::OutTextXY(320, 250, "DONE");
}

}  // namespace

void RestoreFactoryDefaults(unit_link::UnitLink& link) {
  records::LoadDefaultRules();
  for (;;) {
    DrawPrompt();
    if (ReadEnterOrEsc() == platform::kKeyEsc) break;
    RestoreOneUnit(link);
  }
  records::LoadRules();
}

}  // namespace maintenance
