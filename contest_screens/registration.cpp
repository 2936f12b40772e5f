#include "contest_screens/registration.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "contest/contest_record.h"
#include "files/files.h"
#include "link/unit.h"
#include "maintenance/connection_report.h"
#include "maintenance/pilot_name.h"
#include "maintenance/rules_editor.h"
#include "records/unit_map.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "surface/graphics.h"

namespace contest_screens {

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
  return static_cast<int16_t>(runtime::Random(65533) - 32767);
}

uint8_t ReadKeyUpper() {
  return static_cast<uint8_t>(std::toupper(runtime::ReadKey()));
}

void WaitForEsc() {
  while (ReadKeyUpper() != platform::kKeyEsc) {
  }
}

const char* TitleFor(RegistrationMode mode) {
  return mode == RegistrationMode::New ? "CREATING A NEW PILOT LIST" : "ADD NEW PILOT TO LIST";
}

void CentredText(int x, int y, const std::string& text) {
  surface::SetTextJustify(surface::HorizJustify::Centre, surface::VertJustify::Centre);
  surface::OutTextXY(x, y, text);
}

// The reminder that closes a list, under the band's first line.
void DrawCycleReminder() {
  CentredText(320, 73, "REMIND ALL PILOTS TO CYCLE RECEIVER POWER BEFORE FLYING");
  surface::Line(100, 78, 540, 78);
  surface::Line(100, 80, 540, 80);
}

// Pilot p's name entry: the length and that many characters. The bytes after the name keep
// whatever the entry held.
void StoreListedName(int p) {
  records::PilotName& entry = contest::CurrentContest.PilotNames[static_cast<size_t>(p)];
  const int length = std::min<int>(unit_link::UnitPilotName.Length, records::kPilotNameMax);
  entry.Length = static_cast<uint8_t>(length);
  std::copy(unit_link::UnitPilotName.Chars.begin(), unit_link::UnitPilotName.Chars.begin() + length,
            entry.Chars.begin());
}

// Pilots registered since the list was last saved would be lost by quitting: a quit request
// waits until the list is closed.
void HoldQuit() {
  runtime::HoldQuitRequests(Registration.ListCount != Registration.SavedCount);
}

// Closes the list with its count and saves the contest file.
void SaveClosedList() {
  contest::CurrentContest.PilotCount = Registration.ListCount;
  contest::SaveContestRecord();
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
  screen::AcknowledgeSignal();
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
bool UnitHoldsRegistration(unit_link::UnitLink& link, int16_t p) {
  if (!unit_link::UnitIdentityOk(link)) return false;
  uint8_t ident = 0;
  int16_t code = 0;
  ident = unit_link::ReadIdent(link);
  code = unit_link::ReadSessionCode(link);
  const records::PilotName given = unit_link::UnitPilotName;
  bool named = false;
  named = unit_link::ReadPilotName(link);
  const bool sameName = named && unit_link::UnitPilotName.Text() == given.Text();
  unit_link::UnitPilotName = given;
  return ident == p && code == contest::CurrentContest.SessionCode && sameName;
}

// Registers the connected unit as the next pilot. Abandoned when the connection check was
// given up: nothing registered. Lost when the unit stopped answering before its registration
// was written: the pilot is not counted and his list entry is as it was.
Outcome TryRegisterConnectedUnit(unit_link::UnitLink& link) {
  surface::SetFillStyleSolid(7);
  surface::Bar(1, 100, 639, 479);
  bool ok = false;
  ok = maintenance::CheckConnection(link);
  if (!ok) return Outcome::Abandoned;

  const int16_t p = ++Registration.ListCount;
  const auto entry = static_cast<size_t>(p);
  const records::PilotName oldName = contest::CurrentContest.PilotNames[entry];
  const int16_t oldNumber = contest::CurrentContest.UnitNumbers[entry];
  const uint8_t oldPlaced = contest::CurrentContest.PlacedFlags[entry];
  contest::CurrentContest.PlacedFlags[entry] = 0;
  HoldQuit();

  surface::SetFillStyleSolid(2);
  surface::Bar(28, 115 + 10 * p, 380, 125 + 10 * p);
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  surface::SetColor(0);
  surface::OutTextXY(30, 120 + 10 * p, "COMMUNICATING WITH KESTRIX UNIT..Please wait");

  Registration.NameOk = unit_link::ReadPilotName(link);
  Registration.UnitNumber = unit_link::ReadUnitNumber(link);
  unit_link::WriteSessionCode(link, contest::CurrentContest.SessionCode);
  // A unit is never registered without a name: the name screen comes back until one is stored,
  // unless the unit has gone.
  bool lost = false;
  while (!Registration.NameOk && !lost) {
    maintenance::PilotNameScreen(link, Registration.NameOk);
    lost = !Registration.NameOk && !unit_link::UnitIdentityOk(link);
  }

  if (!lost) {
    StoreListedName(p);
    contest::CurrentContest.UnitNumbers[entry] = Registration.UnitNumber;
    unit_link::WriteIdent(link, static_cast<uint8_t>(p));
    unit_link::ClearDataArea(link, records::kCountersLast);
    unit_link::WriteRulesBlock(link);
    lost = !UnitHoldsRegistration(link, p);
  }
  if (!lost) return Outcome::Registered;

  contest::CurrentContest.PilotNames[entry] = oldName;
  contest::CurrentContest.UnitNumbers[entry] = oldNumber;
  contest::CurrentContest.PlacedFlags[entry] = oldPlaced;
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
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  screen::FailureSignal();
  uint8_t key = 0;
  do {
    key = ReadKeyUpper();
  } while (key != platform::kKeyEnter && key != platform::kKeyEsc);
  screen::AcknowledgeSignal();
  return key == platform::kKeyEnter;
}

// Registers the connected unit, trying again while the user asks to. False when nothing was
// registered.
bool RegisterConnectedUnit(unit_link::UnitLink& link) {
  for (;;) {
    const Outcome outcome = TryRegisterConnectedUnit(link);
    if (outcome != Outcome::Lost) return outcome == Outcome::Registered;
    if (!RetryLostUnit()) return false;
  }
}

// A contest file that cannot be saved would be found only when the list closes, after every unit
// has been written: it is checked before the first unit is touched, and the list is not begun.
bool RefuseUnsavableContestFile(RegistrationMode mode) {
  files::SaveFailure failure;
  if (files::CanSaveFile(contest::kContestFileName, &failure)) return false;
  screen::DrawScreenFrame(TitleFor(mode));
  MessageBand(4, 15);
  CentredText(319, 60,
              std::string("THE CONTEST FILE ") + contest::kContestFileName + " CANNOT BE SAVED (" +
                  files::DescribeErrorNumber(failure.error_number) + ")");
  CentredText(319, 73, "No unit has been changed. Make the file writable, then try again");
  CentredText(319, 88, "Press Esc. to continue");
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  screen::FailureSignal();
  WaitForEsc();
  screen::AcknowledgeSignal();
  return true;
}

}  // namespace

void MessageBand(int16_t fillColour, int16_t inkColour) {
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  surface::SetFillStyleSolid(fillColour);
  surface::Bar(20, 50, 620, 95);
  surface::SetColor(inkColour);
  surface::Rectangle(22, 52, 618, 93);
}

void DrawRegistrationScreen(RegistrationMode mode, int16_t listCount) {
  screen::DrawScreenFrame(TitleFor(mode));
  screen::DrawCentredBox(319, 73, 500, 48, 1, 15);
  CentredText(320, 60, "To add a pilot to list");
  CentredText(320, 72, "connect their Kestrix unit to PC and press ENTER");
  CentredText(320, 90, "To close pilot list press Esc.");

  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  surface::SetColor(0);
  surface::OutTextXY(20, 110, "  PILOT      PILOT NAME            KESTRIX");
  surface::OutTextXY(20, 120, "  NUMBER                           UNIT No.");
  const int count = std::clamp<int>(listCount, 0, contest::kMaxPilots);
  for (int i = 1; i <= count; ++i) {
    const int y = 120 + 10 * i;
    surface::OutTextXY(30, y, screen::RightAligned(i, 3));
    surface::OutTextXY(125, y, contest::ContestPilotName(contest::CurrentContest, i));
    surface::OutTextXY(
        300, y,
        screen::RightAligned(contest::CurrentContest.UnitNumbers[static_cast<size_t>(i)], 6));
  }
}

void RegisterPilots(unit_link::UnitLink& link, RegistrationMode mode) {
  if (RefuseUnsavableContestFile(mode)) return;
  Registration = RegistrationRecord{};
  Registration.Mode = mode;
  if (mode == RegistrationMode::New) {
    contest::CurrentContest.SessionCode = DrawSessionCode();
    contest::CurrentContest.PlacedFlags.fill(1);
    Registration.ListCount = 0;
  } else {
    contest::LoadContestRecord();
    // A damaged count is held to the list's 30 places.
    Registration.ListCount = contest::ListedPilotCount(contest::CurrentContest);
  }
  Registration.SavedCount = Registration.ListCount;
  DrawRegistrationScreen(mode, Registration.ListCount);

  // A list that is already full takes nobody more: it is closed at once, no unit touched.
  if (Registration.ListCount >= contest::kMaxPilots) {
    CloseFullList(mode);
    return;
  }

  while (!Registration.Closed) {
    uint8_t key = 0;
    do {
      key = ReadKeyUpper();
    } while (key != platform::kKeyEnter && key != platform::kKeyEsc);
    screen::AcknowledgeSignal();

    if (key == platform::kKeyEsc) {
      CloseList();
    } else if (!RegisterConnectedUnit(link)) {
      DrawRegistrationScreen(mode, Registration.ListCount);
    } else {
      DrawRegistrationScreen(mode, Registration.ListCount);
      if (Registration.ListCount >= contest::kMaxPilots) CloseFullList(mode);
    }
  }
}

void NewPilotList(unit_link::UnitLink& link) {
  maintenance::EditContestRules();

  screen::DrawScreenFrame("CREATE NEW PILOT LIST");
  surface::SetFillStyleSolid(4);
  surface::Bar(30, 180, 610, 260);
  surface::SetColor(0);
  surface::Rectangle(32, 182, 608, 258);
  CentredText(320, 200, "WARNING");
  surface::Line(294, 205, 346, 205);
  CentredText(320, 220, "THIS WILL ERASE THE EXISTING PILOT LIST");
  CentredText(320, 240, "Press ENTER to proceed or Esc. to retain current pilot list");

  uint8_t key = 0;
  do {
    key = ReadKeyUpper();
  } while (key != platform::kKeyEnter && key != platform::kKeyEsc);
  if (key == platform::kKeyEnter) RegisterPilots(link, RegistrationMode::New);
}

void AddToPilotList(unit_link::UnitLink& link) {
  RegisterPilots(link, RegistrationMode::Add);
}

}  // namespace contest_screens
