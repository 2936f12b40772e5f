#include "maintenance/setup_editor.h"

#include <algorithm>
#include <cctype>

#include "link/bus.h"
#include "link/connection.h"
#include "link/unit.h"
#include "maintenance/rules_editor.h"
#include "platform/graphics.h"
#include "platform/system.h"
#include "records/little_endian.h"
#include "records/unit_map.h"
#include "screen/field_form.h"
#include "screen/frame.h"

namespace {

struct SetupEditorRecord {
  SetupBlock Block{};     // unit addresses 0 to 47 as read, then as to be written
  SetupBlock ReadBack{};  // what the unit gave back after a write pass
  SetupValues Values;     // what the form edits
};
SetupEditorRecord SetupEditor;

// The panel at the bottom left on which the write pass reports.
void WritePanel(int colour) {
  gfx::SetFillStyleSolid(colour);
  gfx::Bar(5, 400, 455, 450);
  gfx::SetColor(15);
  gfx::Rectangle(8, 403, 452, 447);
}

void WritePanelWithShadow(int colour) {
  gfx::SetViewPort(0, 0, gfx::GetMaxX(), gfx::GetMaxY(), true);
  gfx::SetFillStyleSolid(8);
  gfx::Bar(15, 410, 465, 460);
  WritePanel(colour);
  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Top);
}

// A key as the failure prompt reads it: upper-cased; a cursor or function key's scan code is
// taken with its zero so that it cannot pass for another key.
int ReadPromptKey() {
  const int k = platform::ReadKey();
  if (k == 0) {
    platform::ReadKey();
    return 0;
  }
  return std::toupper(k);
}

}  // namespace

SetupValues SetupValuesFromBlock(const SetupBlock& b) {
  SetupValues v;
  v.ShotsFired = static_cast<int16_t>(GetLe16(&b[unit_addr::kShotCount]));
  v.Powerings = static_cast<int16_t>(GetLe16(&b[unit_addr::kPowerings]));
  v.Ident = b[unit_addr::kIdent];
  v.Rules = DecodeUnitRules(&b[unit_addr::kRulesBlock]);
  return v;
}

void SetupValuesIntoBlock(const SetupValues& v, SetupBlock& b) {
  PutLe16(&b[unit_addr::kShotCount], static_cast<uint16_t>(v.ShotsFired));
  PutLe16(&b[unit_addr::kPowerings], static_cast<uint16_t>(v.Powerings));
  b[unit_addr::kIdent] = v.Ident;
  const UnitRulesBytes rules = EncodeUnitRules(v.Rules);
  std::copy(rules.begin(), rules.end(), b.begin() + unit_addr::kRulesBlock);
}

void FillSetupForm(SetupValues& v) {
  StartRulesStyleForm("ADJUSTING KESTRIX UNIT SETUP", 9);
  FieldForm.Fields[1] =
      ByteField("Identification number", &v.Ident, "", 1.0f, 0.0f, 30.0f, 1.0f, 13, 2, 0);
  FillRulesFields(2, v.Rules);
}

bool WriteSetupBlock(const SetupBlock& block) {
  bool verified = false;
  for (int attempts = 1; attempts <= kSetupWriteAttempts && !verified; ++attempts) {
    verified = true;
    for (size_t a = 0; a < block.size(); ++a) WriteMemoryByte(static_cast<int16_t>(a), block[a]);
    for (size_t a = 0; a < block.size(); ++a) {
      SetupEditor.ReadBack[a] = ReadMemoryByte(static_cast<int16_t>(a));
    }
    for (size_t a = 0; a < block.size(); ++a) {
      if (SetupEditor.ReadBack[a] != block[a]) verified = false;
    }
  }
  return verified;
}

void SetUpUnit() {
  bool ok = false;
  CheckConnection(ok);
  if (!ok) return;

  DrawScreenFrame("COMMUNICATING WITH KESTRIX UNIT");
  gfx::SetFillStyleSolid(8);
  gfx::Bar(149, 229, 509, 269);
  gfx::SetFillStyleSolid(2);
  gfx::Bar(139, 219, 499, 259);
  gfx::SetColor(15);
  gfx::Rectangle(142, 222, 496, 256);
  gfx::SetTextJustify(gfx::HorizJustify::Centre, gfx::VertJustify::Centre);
  gfx::OutTextXY(319, 239, "READING CURRENT SET_UP DATA FROM UNIT");

  ReadSetupBlock(SetupEditor.Block);
  SetupEditor.Values = SetupValuesFromBlock(SetupEditor.Block);
  FillSetupForm(SetupEditor.Values);
  ok = false;
  bool changed = false;
  RunFieldForm(FieldForm, ok, changed);
  if (!ok) return;  // nothing has been written
  // OK always writes, whether or not anything was changed.
  SetupValuesIntoBlock(SetupEditor.Values, SetupEditor.Block);

  WritePanelWithShadow(2);
  gfx::OutTextXY(20, 410, "WRITING TO UNIT...Please wait.");
  for (;;) {
    if (WriteSetupBlock(SetupEditor.Block)) return;
    WritePanelWithShadow(4);
    gfx::OutTextXY(10, 410, "FAILURE IN DATA WRITE TO UNIT. Check connection to gyro");
    gfx::OutTextXY(10, 430, "Press ENTER to retry or ESCAPE to return to main menu ");
    platform::Sound(1000);
    platform::Delay(600);
    platform::NoSound();
    // Only ENTER and ESC decide; the prompt waits for one of them.
    int k = 0;
    do {
      k = ReadPromptKey();
    } while (k != platform::kKeyEnter && k != platform::kKeyEsc);
    WritePanel(4);
    gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Top);
    if (k == platform::kKeyEsc) {
      gfx::OutTextXY(10, 420, "Data write aborted");
      platform::Delay(1000);
      return;
    }
    gfx::OutTextXY(10, 420, "Retrying data write");
  }
}
