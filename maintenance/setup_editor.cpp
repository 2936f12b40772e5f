#include "maintenance/setup_editor.h"

#include <cctype>

#include "link/unit.h"
#include "maintenance/connection_report.h"
#include "maintenance/rules_editor.h"
#include "records/unit_map.h"
#include "runtime/system.h"
#include "screen/field_form.h"
#include "screen/frame.h"
#include "surface/graphics.h"

namespace maintenance {

namespace {

// What the setup editor works on while its screen is up.
struct SetupEditorRecord {
  records::SetupBlock Block{};  // unit addresses 0 to 47 as read, then as to be written
  records::SetupValues Values;  // what the form edits
};

// The panel at the bottom left on which the write pass reports.
void WritePanel(int colour) {
  surface::SetFillStyleSolid(colour);
  surface::Bar(5, 400, 455, 450);
  surface::SetColor(15);
  surface::Rectangle(8, 403, 452, 447);
}

void WritePanelWithShadow(int colour) {
  surface::SetViewPort(0, 0, surface::GetMaxX(), surface::GetMaxY(), true);
  surface::SetFillStyleSolid(8);
  surface::Bar(15, 410, 465, 460);
  WritePanel(colour);
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Top);
}

}  // namespace

void FillSetupForm(records::SetupValues& v) {
  StartRulesStyleForm("ADJUSTING KESTRIX UNIT SETUP", 9);
  screen::FieldForm.Fields[1] =
      ByteField("Identification number", &v.Ident, "", 1.0f, 0.0f, 30.0f, 1.0f, 13, 2, 0);
  FillRulesFields(2, v.Rules);
}

bool WriteSetupBlock(unit_link::UnitLink& link, const records::SetupBlock& block) {
  bool verified = false;
  for (int attempts = 1; attempts <= kSetupWriteAttempts && !verified; ++attempts) {
    verified = true;
    for (size_t a = 0; a < block.size(); ++a)
      link.WriteMemoryByte(static_cast<int16_t>(a), block[a]);
    records::SetupBlock readBack{};  // what the unit gives back after the write pass
    for (size_t a = 0; a < block.size(); ++a) {
      readBack[a] = link.ReadMemoryByte(static_cast<int16_t>(a));
    }
    for (size_t a = 0; a < block.size(); ++a) {
      if (readBack[a] != block[a]) verified = false;
    }
  }
  return verified;
}

void SetUpUnit(unit_link::UnitLink& link) {
  if (!maintenance::CheckConnection(link)) return;

  screen::DrawScreenFrame("COMMUNICATING WITH KESTRIX UNIT");
  surface::SetFillStyleSolid(8);
  surface::Bar(149, 229, 509, 269);
  surface::SetFillStyleSolid(2);
  surface::Bar(139, 219, 499, 259);
  surface::SetColor(15);
  surface::Rectangle(142, 222, 496, 256);
  surface::SetTextJustify(surface::HorizJustify::Centre, surface::VertJustify::Centre);
  surface::OutTextXY(319, 239, "READING CURRENT SET_UP DATA FROM UNIT");

  SetupEditorRecord editor;
  editor.Block = unit_link::ReadSetupBlock(link);
  editor.Values = records::DecodeSetupBlock(editor.Block);
  FillSetupForm(editor.Values);
  bool ok = false;
  bool changed = false;
  screen::RunFieldForm(screen::FieldForm, ok, changed);
  if (!ok) return;  // nothing has been written
  // OK always writes, whether or not anything was changed.
  records::EncodeSetupBlock(editor.Values, editor.Block);

  WritePanelWithShadow(2);
  surface::OutTextXY(20, 410, "WRITING TO UNIT...Please wait.");
  for (;;) {
    if (WriteSetupBlock(link, editor.Block)) return;
    WritePanelWithShadow(4);
    surface::OutTextXY(10, 410, "FAILURE IN DATA WRITE TO UNIT. Check connection to gyro");
    surface::OutTextXY(10, 430, "Press ENTER to retry or ESCAPE to return to main menu ");
    runtime::Sound(1000);
    runtime::Delay(600);
    runtime::NoSound();
    // Only ENTER and ESC decide; the prompt waits for one of them.
    int k = 0;
    const screen::KeysTaken keys({platform::kKeyEnter, platform::kKeyEsc});
    do {
      k = screen::ReadUpperKey();
    } while (k != platform::kKeyEnter && k != platform::kKeyEsc);
    WritePanel(4);
    surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Top);
    if (k == platform::kKeyEsc) {
      surface::OutTextXY(10, 420, "Data write aborted");
      runtime::Delay(1000);
      return;
    }
    surface::OutTextXY(10, 420, "Retrying data write");
  }
}

}  // namespace maintenance
