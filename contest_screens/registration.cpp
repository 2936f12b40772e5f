#include "contest_screens/registration.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "contest/contest_record.h"
#include "link/connection.h"
#include "link/unit.h"
#include "maintenance/pilot_name.h"
#include "maintenance/rules_editor.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"

namespace {

// Working state of one registration run (never stored).
struct RegistrationRecord {
  int16_t ListCount = 0;   // pilots in the list so far; the next one gets ListCount + 1
  int16_t SavedCount = 0;  // the pilots the contest file holds
  RegistrationMode Mode = RegistrationMode::New;
  bool Closed = false;
  bool NameOk = false;  // the connected unit holds a pilot name
  int16_t UnitNumber = 0;
};
RegistrationRecord Registration;

// Session codes run from -32767 to 32765 (65533 values).
int16_t DrawSessionCode() {
  return static_cast<int16_t>(platform::Random(65533) - 32767);
}

uint8_t ReadKeyUpper() {
  return static_cast<uint8_t>(std::toupper(platform::ReadKey()));
}

void WaitForEsc() {
  while (ReadKeyUpper() != platform::kKeyEsc) {
  }
}

const char* TitleFor(RegistrationMode mode) {
  return mode == RegistrationMode::New ? "CREATING A NEW PILOT LIST" : "ADD NEW PILOT TO LIST";
}

void CentredText(int x, int y, const std::string& text) {
  gfx::SetTextJustify(gfx::HorizJustify::Centre, gfx::VertJustify::Centre);
  gfx::OutTextXY(x, y, text);
}

// The reminder that closes a list, under the band's first line.
void DrawCycleReminder() {
  CentredText(320, 73, "REMIND ALL PILOTS TO CYCLE RECEIVER POWER BEFORE FLYING");
  gfx::Line(100, 78, 540, 78);
  gfx::Line(100, 80, 540, 80);
}

// Pilot p's name entry: the length and that many characters. The bytes after the name keep
// whatever the entry held.
void StoreListedName(int p) {
  PilotName& entry = CurrentContest.PilotNames[static_cast<size_t>(p)];
  const int length = std::min<int>(UnitPilotName.Length, kPilotNameMax);
  entry.Length = static_cast<uint8_t>(length);
  std::copy(UnitPilotName.Chars.begin(), UnitPilotName.Chars.begin() + length, entry.Chars.begin());
}

// Pilots registered since the list was last saved would be lost by quitting: a quit request
// waits until the list is closed.
void HoldQuit() {
  platform::HoldQuitRequests(Registration.ListCount != Registration.SavedCount);
}

// Closes the list with its count and saves the contest file.
void SaveClosedList() {
  CurrentContest.PilotCount = Registration.ListCount;
  SaveContestRecord();
  Registration.SavedCount = Registration.ListCount;
  Registration.Closed = true;
  HoldQuit();
}

void CloseList() {
  SaveClosedList();
  MessageBand(10, 0);
  CentredText(320, 60, "PILOT LIST CLOSED AND SAVED");
  DrawCycleReminder();
  CentredText(320, 88, "Press Esc. to continue");
  WaitForEsc();
  AcknowledgeSignal();
}

void CloseFullList(RegistrationMode mode) {
  SaveClosedList();
  MessageBand(14, 0);
  if (mode == RegistrationMode::New) {
    CentredText(320, 60, "PILOT LIST FULL");
    DrawCycleReminder();
    CentredText(320, 88, "Press Esc. to continue");
  } else {
    CentredText(320, 65, "PILOT LIST FULL");
    CentredText(320, 85, "Press Esc. to continue");
  }
  WaitForEsc();
}

enum class Outcome { Registered, Abandoned, Lost };

// The unit still answers and holds the ident, session code and name registration gave it.
bool UnitHoldsRegistration(int16_t p) {
  if (!UnitIdentityOk()) return false;
  uint8_t ident = 0;
  int16_t code = 0;
  ReadIdent(ident);
  ReadSessionCode(code);
  const PilotName given = UnitPilotName;
  bool named = false;
  ReadPilotName(named);
  const bool sameName = named && UnitPilotName.Text() == given.Text();
  UnitPilotName = given;
  return ident == p && code == CurrentContest.SessionCode && sameName;
}

// Registers the connected unit as the next pilot. Abandoned when the connection check was
// given up: nothing registered. Lost when the unit stopped answering before its registration
// was written: the pilot is not counted and his list entry is as it was.
Outcome TryRegisterConnectedUnit() {
  gfx::SetFillStyleSolid(7);
  gfx::Bar(1, 100, 639, 479);
  bool ok = false;
  CheckConnection(ok);
  if (!ok) return Outcome::Abandoned;

  const int16_t p = ++Registration.ListCount;
  const auto entry = static_cast<size_t>(p);
  const PilotName oldName = CurrentContest.PilotNames[entry];
  const int16_t oldNumber = CurrentContest.UnitNumbers[entry];
  const uint8_t oldPlaced = CurrentContest.PlacedFlags[entry];
  CurrentContest.PlacedFlags[entry] = 0;
  HoldQuit();

  gfx::SetFillStyleSolid(2);
  gfx::Bar(28, 115 + 10 * p, 380, 125 + 10 * p);
  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Centre);
  gfx::SetColor(0);
  gfx::OutTextXY(30, 120 + 10 * p, "COMMUNICATING WITH KESTRIX UNIT..Please wait");

  ReadPilotName(Registration.NameOk);
  ReadUnitNumber(Registration.UnitNumber);
  WriteSessionCode(CurrentContest.SessionCode);
  // A unit is never registered without a name: the name screen comes back until one is stored,
  // unless the unit has gone.
  bool lost = false;
  while (!Registration.NameOk && !lost) {
    PilotNameScreen(Registration.NameOk);
    lost = !Registration.NameOk && !UnitIdentityOk();
  }

  if (!lost) {
    StoreListedName(p);
    CurrentContest.UnitNumbers[entry] = Registration.UnitNumber;
    WriteIdent(static_cast<uint8_t>(p));
    ClearDataArea(35);
    WriteRulesBlock();
    lost = !UnitHoldsRegistration(p);
  }
  if (!lost) return Outcome::Registered;

  CurrentContest.PilotNames[entry] = oldName;
  CurrentContest.UnitNumbers[entry] = oldNumber;
  CurrentContest.PlacedFlags[entry] = oldPlaced;
  --Registration.ListCount;
  HoldQuit();
  return Outcome::Lost;
}

// The unit stopped answering: the user may plug it back and try again (Enter), or go on
// without it (Esc). True for another try.
bool RetryLostUnit() {
  DrawRegistrationScreen(Registration.Mode, Registration.ListCount);
  MessageBand(4, 0);
  CentredText(319, 60, "NO RESPONSE FROM KESTRIX UNIT - PILOT NOT REGISTERED");
  CentredText(319, 74, "Reconnect the unit and press ENTER to try again");
  CentredText(319, 88, "or press Esc. to return to the pilot list");
  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Centre);
  FailureSignal();
  uint8_t key = 0;
  do {
    key = ReadKeyUpper();
  } while (key != platform::kKeyEnter && key != platform::kKeyEsc);
  AcknowledgeSignal();
  return key == platform::kKeyEnter;
}

// Registers the connected unit, trying again while the user asks to. False when nothing was
// registered.
bool RegisterConnectedUnit() {
  for (;;) {
    const Outcome outcome = TryRegisterConnectedUnit();
    if (outcome != Outcome::Lost) return outcome == Outcome::Registered;
    if (!RetryLostUnit()) return false;
  }
}

// A contest file that cannot be saved would be found only when the list closes, after every unit
// has been written: it is checked before the first unit is touched, and the list is not begun.
bool RefuseUnsavableContestFile(RegistrationMode mode) {
  platform::SaveFailure failure;
  if (platform::CanSaveFile(kContestFileName, &failure)) return false;
  DrawScreenFrame(TitleFor(mode));
  MessageBand(4, 15);
  CentredText(319, 60,
              std::string("THE CONTEST FILE ") + kContestFileName + " CANNOT BE SAVED (" +
                  platform::DescribeErrorNumber(failure.error_number) + ")");
  CentredText(319, 73, "No unit has been changed. Make the file writable, then try again");
  CentredText(319, 88, "Press Esc. to continue");
  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Centre);
  FailureSignal();
  WaitForEsc();
  AcknowledgeSignal();
  return true;
}

}  // namespace

void MessageBand(int16_t fillColour, int16_t inkColour) {
  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Centre);
  gfx::SetFillStyleSolid(fillColour);
  gfx::Bar(20, 50, 620, 95);
  gfx::SetColor(inkColour);
  gfx::Rectangle(22, 52, 618, 93);
}

void DrawRegistrationScreen(RegistrationMode mode, int16_t listCount) {
  DrawScreenFrame(TitleFor(mode));
  DrawCentredBox(319, 73, 500, 48, 1, 15);
  CentredText(320, 60, "To add a pilot to list");
  CentredText(320, 72, "connect their Kestrix unit to PC and press ENTER");
  CentredText(320, 90, "To close pilot list press Esc.");

  gfx::SetTextJustify(gfx::HorizJustify::Left, gfx::VertJustify::Centre);
  gfx::SetColor(0);
  gfx::OutTextXY(20, 110, "  PILOT      PILOT NAME            KESTRIX");
  gfx::OutTextXY(20, 120, "  NUMBER                           UNIT No.");
  const int count = std::clamp<int>(listCount, 0, kMaxPilots);
  for (int i = 1; i <= count; ++i) {
    const int y = 120 + 10 * i;
    gfx::OutTextXY(30, y, RightAligned(i, 3));
    gfx::OutTextXY(125, y, ContestPilotName(CurrentContest, i));
    gfx::OutTextXY(300, y, RightAligned(CurrentContest.UnitNumbers[static_cast<size_t>(i)], 6));
  }
}

void RegisterPilots(RegistrationMode mode) {
  if (RefuseUnsavableContestFile(mode)) return;
  Registration = RegistrationRecord{};
  Registration.Mode = mode;
  if (mode == RegistrationMode::New) {
    CurrentContest.SessionCode = DrawSessionCode();
    CurrentContest.PlacedFlags.fill(1);
    Registration.ListCount = 0;
  } else {
    LoadContestRecord();
    // A damaged count is held to the list's 30 places.
    Registration.ListCount = ListedPilotCount(CurrentContest);
  }
  Registration.SavedCount = Registration.ListCount;
  DrawRegistrationScreen(mode, Registration.ListCount);

  // A list that is already full takes nobody more: it is closed at once, no unit touched.
  if (Registration.ListCount >= kMaxPilots) {
    CloseFullList(mode);
    return;
  }

  while (!Registration.Closed) {
    uint8_t key = 0;
    do {
      key = ReadKeyUpper();
    } while (key != platform::kKeyEnter && key != platform::kKeyEsc);
    AcknowledgeSignal();

    if (key == platform::kKeyEsc) {
      CloseList();
    } else if (!RegisterConnectedUnit()) {
      DrawRegistrationScreen(mode, Registration.ListCount);
    } else {
      DrawRegistrationScreen(mode, Registration.ListCount);
      if (Registration.ListCount >= kMaxPilots) CloseFullList(mode);
    }
  }
}

void NewPilotList() {
  EditContestRules();

  DrawScreenFrame("CREATE NEW PILOT LIST");
  gfx::SetFillStyleSolid(4);
  gfx::Bar(30, 180, 610, 260);
  gfx::SetColor(0);
  gfx::Rectangle(32, 182, 608, 258);
  CentredText(320, 200, "WARNING");
  gfx::Line(294, 205, 346, 205);
  CentredText(320, 220, "THIS WILL ERASE THE EXISTING PILOT LIST");
  CentredText(320, 240, "Press ENTER to proceed or Esc. to retain current pilot list");

  uint8_t key = 0;
  do {
    key = ReadKeyUpper();
  } while (key != platform::kKeyEnter && key != platform::kKeyEsc);
  if (key == platform::kKeyEnter) RegisterPilots(RegistrationMode::New);
}

void AddToPilotList() {
  RegisterPilots(RegistrationMode::Add);
}
