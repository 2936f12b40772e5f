#include "shell/interface_program.h"

#include <string>
#include <vector>

#include "contest/collection.h"
#include "contest/contest_record.h"
#include "contest/registration.h"
#include "contest/results_file.h"
#include "contest/results_screen.h"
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

const char* const kMenuTexts[12] = {"New pilot list",           "Add to pilot list",
                                    "Collect results",          "View results of last contest",
                                    "Change contest rules",     "Pilot name",
                                    "Set up Kestrix unit",      "View hits data",
                                    "Clear hits data",          "Change PC-Kestrix Interface port",
                                    "Restore Default settings", "Quit"};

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
  for (int i = 0; i < 12; ++i) MenuItems[static_cast<size_t>(i + 1)] = kMenuTexts[i];
}

}  // namespace

void RunMenuChoice(int16_t choice) {
  // A new or longer list, or new rules, would not match the units an unfinished collection has
  // already reset.
  const bool changesList = choice == 1 || choice == 2 || choice == 5;
  if (changesList && RefuseWhileCollectionUnfinished()) return;
  switch (choice) {
    case 1:
      NewPilotList();
      break;
    case 2:
      AddToPilotList();
      break;
    case 3:
      CollectResults();
      break;
    case 4:
      ViewLastResults();
      break;
    case 5:
      EditContestRules();
      break;
    case 6: {
      bool named = false;  // the pilot name screen's result is not needed here
      PilotNameScreen(named);
      break;
    }
    case 7:
      SetUpUnit();
      break;
    case 8:
      ViewHits();
      break;
    case 9:
      ClearHits();
      break;
    case 10:
      SelectPrinterPort();
      break;
    case 11:
      RestoreFactoryDefaults();
      break;
    default:
      break;  // 12: Quit ends the menu loop
  }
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
}

void MainMenu() {
  do {
    DrawMainMenu();
    bool ok = false;
    int16_t choice = ShellState.MenuChoice;
    MenuSelector(12, ok, choice);
    if (platform::QuitRequested()) break;  // a close of the window while the menu waited
    if (ok) {
      ShellState.MenuChoice = choice;
      AcknowledgeSignal();
      RunMenuChoice(choice);
    }
  } while (ShellState.MenuChoice != 12);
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
