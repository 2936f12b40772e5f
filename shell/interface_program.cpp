#include "shell/interface_program.h"

#include <algorithm>
#include <string>
#include <vector>

#include "contest/contest_record.h"
#include "contest/results_file.h"
#include "contest_screens/collection.h"
#include "contest_screens/registration.h"
#include "contest_screens/results_screen.h"
#include "files/files.h"
#include "link/unit_link.h"
#include "maintenance/factory_restore.h"
#include "maintenance/hits.h"
#include "maintenance/pilot_name.h"
#include "maintenance/rules_editor.h"
#include "maintenance/setup_editor.h"
#include "pointer/pointer.h"
#include "records/settings.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "shell/port_screen.h"
#include "surface/graphics.h"

namespace shell {

namespace {

const char* const kGlyphFile = "FNTIMG.DAT";
const char* const kClosingLine = "Quorvel Kestrix Interface closed";

// The main menu, in the order it shows its entries: what each says, what it runs and whether it
// changes the pilot list or the rules that go with it. Quit runs nothing: it ends the menu loop.
struct MenuEntry {
  const char* text;
  void (*run)(unit_link::UnitLink& link);
  // A new or longer list, or new rules, would not match the units an unfinished collection has
  // already reset: such an entry is refused while one is unfinished.
  bool changes_list;
  // The entry that ends the menu loop (it runs nothing). A flag rather than a test of `run`: an
  // address compared with null is no constant expression in every build (the sanitizers').
  bool quits = false;
};

constexpr MenuEntry kMainMenu[] = {
    {"New pilot list", contest_screens::NewPilotList, true},
    {"Add to pilot list", contest_screens::AddToPilotList, true},
    {"Collect results", contest_screens::CollectResults, false},
    {"View results of last contest",
     [](unit_link::UnitLink&) { contest_screens::ViewLastResults(); }, false},
    {"Change contest rules", [](unit_link::UnitLink&) { maintenance::EditContestRules(); }, true},
    {"Pilot name",
     [](unit_link::UnitLink& link) {
       bool named = false;  // the pilot name screen's result is not needed here
       maintenance::PilotNameScreen(link, named);
     },
     false},
    {"Set up Kestrix unit", maintenance::SetUpUnit, false},
    {"View hits data", maintenance::ViewHits, false},
    {"Clear hits data", maintenance::ClearHits, false},
    {"Change PC-Kestrix Interface port", SelectPrinterPort, false},
    {"Restore Default settings", maintenance::RestoreFactoryDefaults, false},
    {"Quit", nullptr, false, true},
};

constexpr int16_t kMenuCount = static_cast<int16_t>(sizeof kMainMenu / sizeof kMainMenu[0]);
static_assert(kMenuCount <= screen::kMenuItemCount, "the menu selector holds at most 90 entries");

// The choice (counted from 1) of the entry that runs nothing.
constexpr int16_t QuitChoice() {
  for (int16_t i = 0; i < kMenuCount; ++i) {
    if (kMainMenu[i].quits) return static_cast<int16_t>(i + 1);
  }
  return 0;
}
constexpr int16_t kQuitChoice = QuitChoice();
static_assert(kQuitChoice != 0, "the main menu has a Quit entry");

// The glyph file is read without a check of its own: a missing or short file leaves its error
// waiting for the next checked file operation.
void LoadGlyphFile(GlyphBuffer& glyphs) {
  std::vector<uint8_t> bytes;
  int err = 0;
  if (!files::ReadFileUnchecked(kGlyphFile, bytes, glyphs.size(), &err)) {
    files::SetPendingFileError(err, kGlyphFile);
  } else if (bytes.size() < glyphs.size()) {
    files::SetPendingFileError(files::kErrDiskRead, kGlyphFile);
  }
  std::copy_n(bytes.begin(), std::min(bytes.size(), glyphs.size()), glyphs.begin());
  surface::SetUpperGlyphTable(glyphs.data() + 1024);
  // The table must not outlive the buffer.
  runtime::AtProgramEnd([] { surface::SetUpperGlyphTable(nullptr); });
}

void StartGraphics() {
  surface::RegisterDriver("bgi256");
  const int result = surface::InitGraph(surface::kDriverMode);
  surface::RestoreCrtMode();
  if (result != 0) runtime::TextWriteLine("Graphics error:" + surface::GraphErrorMsg(result));
}

std::string PortStatusText(const unit_link::UnitLink& link) {
  return "Current PC-Kestrix Interface port= LPT" + screen::RightAligned(link.PortNumber(), 2);
}

void DrawMainMenu(const unit_link::UnitLink& link) {
  screen::DrawScreenFrame("KESTRIX MAIN MENU");
  surface::SetFillStyleSolid(2);
  surface::Bar(150, 466, 490, 477);
  surface::SetColor(0);
  surface::Rectangle(149, 465, 491, 478);
  surface::SetColor(15);
  surface::OutTextXY(320, 472, PortStatusText(link));
  screen::DrawCentredBox(320, 42, 300, 35, 1, 0);
  surface::SetColor(15);
  surface::OutTextXY(320, 35, "Cursor to highlight required option");
  surface::OutTextXY(320, 50, "Enter to select");
  for (int i = 0; i < kMenuCount; ++i)
    screen::MenuItems[static_cast<size_t>(i + 1)] = kMainMenu[i].text;
}

}  // namespace

void RunMenuChoice(unit_link::UnitLink& link, int16_t choice) {
  if (choice < 1 || choice > kMenuCount) return;
  const MenuEntry& entry = kMainMenu[choice - 1];
  if (entry.changes_list && contest_screens::RefuseWhileCollectionUnfinished()) return;
  if (entry.run) entry.run(link);
}

void StartUp(unit_link::UnitLink& link, GlyphBuffer& glyphs) {
  pointer::PointerModuleStart();
  runtime::TextClear();
  records::LoadRules();
  contest::LoadContestRecord();
  contest::RestoreResultsFileName();
  runtime::Randomize();
  LoadGlyphFile(glyphs);
  StartGraphics();
  runtime::TextColour(14);
  runtime::TextClear();
  surface::SetGraphMode(surface::kDriverMode);
  pointer::PreparePointer();
  link.SelectPort(records::LoadPortNumber());
  link.ResetBus();
}

void MainMenu(unit_link::UnitLink& link) {
  int16_t confirmed = 1;  // the last confirmed choice, where the selector starts
  do {
    DrawMainMenu(link);
    bool ok = false;
    int16_t choice = confirmed;
    screen::MenuSelector(kMenuCount, ok, choice);
    if (runtime::QuitRequested()) break;  // a close of the window while the menu waited
    if (ok) {
      confirmed = choice;
      screen::AcknowledgeSignal();
      RunMenuChoice(link, choice);
    }
  } while (confirmed != kQuitChoice);
}

void ShutDown(unit_link::UnitLink& link) {
  surface::RestoreCrtMode();
  link.ReleaseBus();
  runtime::TextColour(15);
  runtime::TextBackground(0);
  runtime::TextClear();
  runtime::TextWriteLine(kClosingLine);
  runtime::ProgramExit(0);
}

void RunInterfaceProgram(unit_link::UnitLink& link, const std::function<void()>& started) {
  // Lives to the program's end: the program ends by exiting from inside this call.
  GlyphBuffer glyphs{};
  StartUp(link, glyphs);
  if (started) started();
  // A quit request is honoured at the first look for input where quitting loses nothing: in
  // the main menu, or in any screen that holds no unsaved contest state.
  runtime::SetQuitHandler([&link] { ShutDown(link); });
  MainMenu(link);
  ShutDown(link);
}

}  // namespace shell
