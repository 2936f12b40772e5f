#include "contest_screens/registration.h"

#include <algorithm>
#include <string>

#include "contest/collection_step.h"
#include "contest/contest_record.h"
#include "files/files.h"
#include "link/unit.h"
#include "maintenance/connection_report.h"
#include "maintenance/pilot_name.h"
#include "maintenance/rules_editor.h"
#include "records/little_endian.h"
#include "records/settings.h"
#include "records/unit_map.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "surface/graphics.h"

namespace contest_screens {

namespace {

// A registration that does not read back is written again this many times in all before the
// user is told, as the collection's reset is.
constexpr int kRegistrationAttempts = contest::kResetAttempts;

// Working state of one registration run (never stored), passed to the steps of the run.
struct RegistrationRecord {
  int16_t ListCount = 0;   // pilots in the list so far; the next one gets ListCount + 1
  int16_t SavedCount = 0;  // the pilots the contest file holds
  RegistrationMode Mode = RegistrationMode::New;
  bool Closed = false;
  bool NameOk = false;  // the connected unit holds a pilot name
  int16_t UnitNumber = 0;
};

// Reads keys, upper-cased, until Enter or Esc.
int ReadEnterOrEsc() {
  return screen::ReadKeyAmong({platform::kKeyEnter, platform::kKeyEsc});
}

void WaitForEsc() {
  screen::ReadKeyAmong({platform::kKeyEsc});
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
void HoldQuit(const RegistrationRecord& registration) {
  runtime::HoldQuitRequests(registration.ListCount != registration.SavedCount);
}

// Closes the list with its count and saves the contest file.
void SaveClosedList(RegistrationRecord& registration) {
  contest::CurrentContest.PilotCount = registration.ListCount;
  contest::SaveContestRecord();
  registration.SavedCount = registration.ListCount;
  registration.Closed = true;
  HoldQuit(registration);
}

void CloseList(RegistrationRecord& registration) {
  SaveClosedList(registration);
  MessageBand(10, 0);
  CentredText(320, 60, "PILOT LIST CLOSED AND SAVED");
  DrawCycleReminder();
  CentredText(320, 88, "Press Esc. to continue");
  WaitForEsc();
  screen::AcknowledgeSignal();
}

void CloseFullList(RegistrationRecord& registration) {
  SaveClosedList(registration);
  MessageBand(14, 0);
  if (registration.Mode == RegistrationMode::New) {
    CentredText(320, 60, "PILOT LIST FULL");
    DrawCycleReminder();
    CentredText(320, 88, "Press Esc. to continue");
  } else {
    CentredText(320, 65, "PILOT LIST FULL");
    CentredText(320, 85, "Press Esc. to continue");
  }
  WaitForEsc();
}

enum class Outcome { Registered, Abandoned, Lost, NotTaken };

// What the connected unit reads back of its registration as pilot p.
enum class ReadBack {
  Held,      // all registration wrote: the session code, the ident, the counters cleared, the
             // rules and the pilot name
  NotTaken,  // the unit answers but lost some of it
  Gone,      // the unit no longer answers
};

ReadBack ReadRegistrationBack(unit_link::UnitLink& link, int16_t p, bool& nameHeld) {
  if (!unit_link::UnitIdentityOk(link)) return ReadBack::Gone;
  records::SetupBlock block{};
  block = unit_link::ReadSetupBlock(link);
  const records::PilotName given = unit_link::UnitPilotName;
  bool named = false;
  named = unit_link::ReadPilotName(link);
  nameHeld = named && unit_link::UnitPilotName.Text() == given.Text();
  unit_link::UnitPilotName = given;

  bool cleared = true;
  for (int a = 0; a <= records::kCountersLast; ++a) {
    if (block[static_cast<size_t>(a)] != 0) cleared = false;
  }
  const records::UnitRulesBytes rules = records::EncodeUnitRules(records::CurrentRules);
  const bool rulesHeld =
      std::equal(rules.begin(), rules.end(), block.begin() + records::unit_addr::kRulesBlock);
  const auto code =
      static_cast<int16_t>(records::GetLe16(&block[records::unit_addr::kSessionCode]));
  const bool held = nameHeld && cleared && rulesHeld && block[records::unit_addr::kIdent] == p &&
                    code == contest::CurrentContest.SessionCode;
  return held ? ReadBack::Held : ReadBack::NotTaken;
}

// Writes pilot p's registration into the unit and reads it back, writing it again while the
// unit lost some of it: a write lost now and then (a poor contact) is made good by the next
// try, a unit that keeps no write fails every one. The session code is written before the name
// screen, so it is written here only again.
ReadBack WriteRegistration(unit_link::UnitLink& link, int16_t p) {
  bool nameHeld = true;
  ReadBack back = ReadBack::NotTaken;
  for (int attempt = 0; attempt < kRegistrationAttempts && back == ReadBack::NotTaken; ++attempt) {
    if (attempt > 0) {
      unit_link::WriteSessionCode(link, contest::CurrentContest.SessionCode);
      if (!nameHeld) unit_link::WritePilotName(link);
    }
    unit_link::WriteIdent(link, static_cast<uint8_t>(p));
    unit_link::ClearDataArea(link, records::kCountersLast);
    unit_link::WriteRulesBlock(link);
    back = ReadRegistrationBack(link, p, nameHeld);
  }
  return back;
}

// Registers the connected unit as the next pilot. Abandoned when the connection check was
// given up: nothing registered. Lost when the unit stopped answering before its registration
// was written and read back, NotTaken when it answers but did not keep it: the pilot is not
// counted and his list entry is as it was.
Outcome TryRegisterConnectedUnit(unit_link::UnitLink& link, RegistrationRecord& registration) {
  surface::SetFillStyleSolid(7);
  surface::Bar(1, 100, 639, 479);
  bool ok = false;
  ok = maintenance::CheckConnection(link);
  if (!ok) return Outcome::Abandoned;

  const int16_t p = ++registration.ListCount;
  const auto entry = static_cast<size_t>(p);
  const records::PilotName oldName = contest::CurrentContest.PilotNames[entry];
  const int16_t oldNumber = contest::CurrentContest.UnitNumbers[entry];
  const uint8_t oldPlaced = contest::CurrentContest.PlacedFlags[entry];
  contest::CurrentContest.PlacedFlags[entry] = 0;
  HoldQuit(registration);

  surface::SetFillStyleSolid(2);
  surface::Bar(28, 115 + 10 * p, 380, 125 + 10 * p);
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  surface::SetColor(0);
  surface::OutTextXY(30, 120 + 10 * p, "COMMUNICATING WITH KESTRIX UNIT..Please wait");

  registration.NameOk = unit_link::ReadPilotName(link);
  registration.UnitNumber = unit_link::ReadUnitNumber(link);
  unit_link::WriteSessionCode(link, contest::CurrentContest.SessionCode);
  // A unit is never registered without a name: the name screen comes back until one is stored,
  // unless the unit has gone.
  ReadBack back = ReadBack::NotTaken;
  while (!registration.NameOk && back != ReadBack::Gone) {
    maintenance::PilotNameScreen(link, registration.NameOk);
    if (!registration.NameOk && !unit_link::UnitIdentityOk(link)) back = ReadBack::Gone;
  }

  if (back != ReadBack::Gone) {
    StoreListedName(p);
    contest::CurrentContest.UnitNumbers[entry] = registration.UnitNumber;
    back = WriteRegistration(link, p);
  }
  if (back == ReadBack::Held) return Outcome::Registered;

  contest::CurrentContest.PilotNames[entry] = oldName;
  contest::CurrentContest.UnitNumbers[entry] = oldNumber;
  contest::CurrentContest.PlacedFlags[entry] = oldPlaced;
  --registration.ListCount;
  HoldQuit(registration);
  return back == ReadBack::Gone ? Outcome::Lost : Outcome::NotTaken;
}

// The unit was not registered: the user may plug it back and try again (Enter), or go on
// without it (Esc). True for another try.
bool RetryRefusedUnit(const RegistrationRecord& registration, Outcome outcome) {
  DrawRegistrationScreen(registration.Mode, registration.ListCount);
  MessageBand(4, 0);
  if (outcome == Outcome::Lost) {
    CentredText(319, 60, "NO RESPONSE FROM KESTRIX UNIT - PILOT NOT REGISTERED");
    CentredText(319, 74, "Reconnect the unit and press ENTER to try again");
    CentredText(319, 88, "or press Esc. to return to the pilot list");
  } else {
    CentredText(319, 60, "COMMUNICATIONS PROBLEM: THE UNIT HAS NOT TAKEN ITS REGISTRATION");
    CentredText(319, 74, "The pilot is not registered. Reconnect the unit and press ENTER");
    CentredText(319, 88, "to try again, or press Esc. to return to the pilot list");
  }
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
  screen::FailureSignal();
  const int key = ReadEnterOrEsc();
  screen::AcknowledgeSignal();
  return key == platform::kKeyEnter;
}

// Registers the connected unit, trying again while the user asks to. False when nothing was
// registered.
bool RegisterConnectedUnit(unit_link::UnitLink& link, RegistrationRecord& registration) {
  for (;;) {
    const Outcome outcome = TryRegisterConnectedUnit(link, registration);
    if (outcome == Outcome::Registered || outcome == Outcome::Abandoned) {
      return outcome == Outcome::Registered;
    }
    if (!RetryRefusedUnit(registration, outcome)) return false;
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
  RegistrationRecord registration;
  registration.Mode = mode;
  if (mode == RegistrationMode::New) {
    contest::CurrentContest.SessionCode = contest::DrawSessionCode();
    contest::CurrentContest.PlacedFlags.fill(1);
    registration.ListCount = 0;
  } else {
    contest::LoadContestRecord();
    // A damaged count is held to the list's 30 places.
    registration.ListCount = contest::ListedPilotCount(contest::CurrentContest);
  }
  registration.SavedCount = registration.ListCount;
  DrawRegistrationScreen(mode, registration.ListCount);

  // A list that is already full takes nobody more: it is closed at once, no unit touched.
  if (registration.ListCount >= contest::kMaxPilots) {
    CloseFullList(registration);
    return;
  }

  while (!registration.Closed) {
    const int key = ReadEnterOrEsc();
    screen::AcknowledgeSignal();

    if (key == platform::kKeyEsc) {
      CloseList(registration);
    } else if (!RegisterConnectedUnit(link, registration)) {
      DrawRegistrationScreen(mode, registration.ListCount);
    } else {
      DrawRegistrationScreen(mode, registration.ListCount);
      if (registration.ListCount >= contest::kMaxPilots) CloseFullList(registration);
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

  if (ReadEnterOrEsc() == platform::kKeyEnter) RegisterPilots(link, RegistrationMode::New);
}

void AddToPilotList(unit_link::UnitLink& link) {
  RegisterPilots(link, RegistrationMode::Add);
}

}  // namespace contest_screens
