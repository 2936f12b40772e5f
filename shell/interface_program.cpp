#include "shell/interface_program.h"

#include <string>
#include <vector>

#include "contest/contest_record.h"
#include "contest/results_file.h"
#include "contest_screens/collection.h"
#include "contest_screens/registration.h"
#include "contest_screens/results_screen.h"
#include "link/bus.h"
#include "maintenance/factory_restore.h"
#include "maintenance/hits.h"
#include "maintenance/pilot_name.h"
#include "maintenance/rules_editor.h"
#include "maintenance/setup_editor.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/system.h"
#include "pointer/pointer.h"
#include "records/settings.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "shell/port_screen.h"

ShellStateRecord ShellState;

namespace {

const char* const kGlyphFile = "FNTIMG.DAT";
const char* const kClosingLine = "Quorvel Kestrix Interface closed";

// The main menu, in the order it shows its entries: what each says, what it runs and whether it
// changes the pilot list or the rules that go with it. Quit runs nothing: it ends the menu loop.
struct MenuEntry {
  const char* text;
  void (*run)();
  // A new or longer list, or new rules, would not match the units an unfinished collection has
  // already reset: such an entry is refused while one is unfinished.
  bool changes_list;
  // The entry that ends the menu loop (it runs nothing). A flag rather than a test of `run`: an
  // address compared with null is no constant expression in every build (the sanitizers').
  bool quits = false;
};

constexpr MenuEntry kMainMenu[] = {
    {"New pilot list", NewPilotList, true},
    {"Add to pilot list", AddToPilotList, true},
    {"Collect results", CollectResults, false},
    {"View results of last contest", ViewLastResults, false},
    {"Change contest rules", EditContestRules, true},
    {"Pilot name",
     [] {
       bool named = false;  // the pilot name screen's result is not needed here
       PilotNameScreen(named);
     },
     false},
    {"Set up Kestrix unit", SetUpUnit, false},
    {"View hits data", ViewHits, false},
    {"Clear hits data", ClearHits, false},
    {"Change PC-Kestrix Interface port", SelectPrinterPort, false},
    {"Restore Default settings", RestoreFactoryDefaults, false},
    {"Quit", nullptr, false, true},
};

constexpr int16_t kMenuCount = static_cast<int16_t>(sizeof kMainMenu / sizeof kMainMenu[0]);
static_assert(kMenuCount <= kMenuItemCount, "the menu selector holds at most 90 entries");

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
void LoadGlyphFile() {
  std::vector<uint8_t> bytes;
  int err = 0;
  if (!platform::ReadFileUnchecked(kGlyphFile, bytes, ShellState.GlyphBuffer.size(), &err)) {
    platform::SetPendingFileError(err, kGlyphFile);
  } else if (bytes.size() < ShellState.GlyphBuffer.size()) {
    platform::SetPendingFileError(platform::kErrDiskRead, kGlyphFile);
  }
  std::copy(bytes.begin(), bytes.end(), ShellState.GlyphBuffer.begin());
  gfx::SetUpperGlyphTable(ShellState.GlyphBuffer.data() + 1024);
  // The table must not outlive the buffer.
  platform::AtProgramEnd([] { gfx::SetUpperGlyphTable(nullptr); });
}

void StartGraphics() {
  gfx::RegisterDriver("bgi256");
  const int result = gfx::InitGraph(gfx::kDriverMode);
  gfx::RestoreCrtMode();
  if (result != 0) platform::TextWriteLine("Graphics error:" + gfx::GraphErrorMsg(result));
}

std::string PortStatusText() {
  return "Current PC-Kestrix Interface port= LPT" + RightAligned(PortNumber(), 2);
}

void DrawMainMenu() {
  DrawScreenFrame("KESTRIX MAIN MENU");
  gfx::SetFillStyleSolid(2);
  gfx::Bar(150, 466, 490, 477);
  gfx::SetColor(0);
  gfx::Rectangle(149, 465, 491, 478);
  gfx::SetColor(15);
  gfx::OutTextXY(320, 472, PortStatusText());
  DrawCentredBox(320, 42, 300, 35, 1, 0);
  gfx::SetColor(15);
  gfx::OutTextXY(320, 35, "Cursor to highlight required option");
  gfx::OutTextXY(320, 50, "Enter to select");
  for (int i = 0; i < kMenuCount; ++i) MenuItems[static_cast<size_t>(i + 1)] = kMainMenu[i].text;
}

}  // namespace

void RunMenuChoice(int16_t choice) {
  if (choice < 1 || choice > kMenuCount) return;
  const MenuEntry& entry = kMainMenu[choice - 1];
  if (entry.changes_list && RefuseWhileCollectionUnfinished()) return;
  if (entry.run) entry.run();
}

void StartUp() {
  PointerModuleStart();
  platform::TextClear();
  LoadRules();
  LoadContestRecord();
  RestoreResultsFileName();
  platform::Randomize();
  LoadGlyphFile();
  StartGraphics();
  platform::TextColour(14);
  platform::TextClear();
  gfx::SetGraphMode(gfx::kDriverMode);
  PreparePointer();
  SelectPort(LoadPortNumber());
  ResetBus();
  ShellState.StartedUp = true;
}

void MainMenu() {
  do {
    DrawMainMenu();
    bool ok = false;
    int16_t choice = ShellState.MenuChoice;
    MenuSelector(kMenuCount, ok, choice);
    if (platform::QuitRequested()) break;  // a close of the window while the menu waited
    if (ok) {
      ShellState.MenuChoice = choice;
      AcknowledgeSignal();
      RunMenuChoice(choice);
    }
  } while (ShellState.MenuChoice != kQuitChoice);
}

void ShutDown() {
  gfx::RestoreCrtMode();
  ReleaseBus();
  platform::TextColour(15);
  platform::TextBackground(0);
  platform::TextClear();
  platform::TextWriteLine(kClosingLine);
  platform::ProgramExit(0);
}

void RunInterfaceProgram() {
  StartUp();
  // A quit request is honoured at the first look for input where quitting loses nothing: in
  // the main menu, or in any screen that holds no unsaved contest state.
  platform::SetQuitHandler([] { ShutDown(); });
  MainMenu();
  ShutDown();
}
