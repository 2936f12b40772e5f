#include "maintenance/setup_editor.h"

#include <cctype>

#include "link/bus.h"
#include "link/connection.h"
#include "link/unit.h"
#include "maintenance/rules_editor.h"
#include "platform/graphics.h"
#include "platform/system.h"
#include "screen/field_form.h"
#include "screen/frame.h"

namespace {

struct SetupEditorRecord {
  SetupBlock Block{};     // unit addresses 0 to 47 as read, then as to be written
  SetupBlock ReadBack{};  // what the unit gave back after a write pass
  SetupValues Values;     // what the form edits
};
SetupEditorRecord SetupEditor;

int16_t Word(const SetupBlock& b, int at) {
  return static_cast<int16_t>(b[static_cast<size_t>(at)] | (b[static_cast<size_t>(at + 1)] << 8));
}

void PutWord(SetupBlock& b, int at, int16_t value) {
  const auto u = static_cast<uint16_t>(value);
  b[static_cast<size_t>(at)] = static_cast<uint8_t>(u & 0xFF);
  b[static_cast<size_t>(at + 1)] = static_cast<uint8_t>(u >> 8);
}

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
  v.ShotsFired = Word(b, unit_addr::kShotCount);
  v.Powerings = Word(b, unit_addr::kPowerings);
  v.Ident = b[unit_addr::kIdent];
  v.BurstLength = b[39];
  v.AmmunitionSupply = static_cast<int16_t>(-static_cast<int32_t>(Word(b, 40)));
  v.FirstServoPosition = static_cast<int16_t>(b[42] - 150);
  v.SecondServoPosition = static_cast<int16_t>(b[43] - 150);
  v.ServoWags = b[44];
  v.FirstHoldTime = b[45];
  v.SecondHoldTime = b[46];
  v.NormalControlTime = b[47];
  return v;
}

void SetupValuesIntoBlock(const SetupValues& v, SetupBlock& b) {
  PutWord(b, unit_addr::kShotCount, v.ShotsFired);
  PutWord(b, unit_addr::kPowerings, v.Powerings);
  b[unit_addr::kIdent] = v.Ident;
  b[39] = v.BurstLength;
  PutWord(b, 40, static_cast<int16_t>(-static_cast<int32_t>(v.AmmunitionSupply)));
  b[42] = static_cast<uint8_t>((v.FirstServoPosition + 150) & 0xFF);
  b[43] = static_cast<uint8_t>((v.SecondServoPosition + 150) & 0xFF);
  b[44] = v.ServoWags;
  b[45] = v.FirstHoldTime;
  b[46] = v.SecondHoldTime;
  b[47] = v.NormalControlTime;
}

void FillSetupForm(SetupValues& v) {
  StartRulesStyleForm("ADJUSTING KESTRIX UNIT SETUP", 9);
  FieldForm.Fields[1] =
      ByteField("Identification number", &v.Ident, "", 1.0f, 0.0f, 30.0f, 1.0f, 13, 2, 0);
  FillRulesFields(
      2, {&v.BurstLength, &v.AmmunitionSupply, &v.FirstServoPosition, &v.SecondServoPosition,
          &v.ServoWags, &v.FirstHoldTime, &v.SecondHoldTime, &v.NormalControlTime});
}

bool WriteSetupBlock(const SetupBlock& block) {
  bool verified = false;
  for (int attempts = 1; attempts <= kSetupWriteAttempts && !verified; ++attempts) {
    verified = true;
    for (int a = 0; a < 48; ++a)
      WriteMemoryByte(static_cast<int16_t>(a), block[static_cast<size_t>(a)]);
    for (int a = 0; a < 48; ++a) {
      SetupEditor.ReadBack[static_cast<size_t>(a)] = ReadMemoryByte(static_cast<int16_t>(a));
    }
    for (size_t a = 0; a < 48; ++a) {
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
