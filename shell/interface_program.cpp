#include "shell/interface_program.h"

#include <string>
#include <vector>

#include "contest/collection.h"
#include "contest/contest_record.h"
#include "contest/registration.h"
#include "contest/results_file.h"
#include "contest/results_screen.h"
#include "link/bus.h"
#include "maintenance/rules_editor.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/system.h"
#include "pointer/pointer.h"
#include "screen/frame.h"
#include "shell/settings.h"

// Screens still being written link weakly until they land (a weak reference does not pull
// an object out of the library: every screen that exists is included above).
void PilotNameScreen(bool& named) __attribute__((weak));
void SetUpUnit() __attribute__((weak));
void ViewHits() __attribute__((weak));
void ClearHits() __attribute__((weak));
void RestoreFactoryDefaults() __attribute__((weak));
void SelectPrinterPort() __attribute__((weak));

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
  std::string n = std::to_string(BusState.LptNumber);
  while (n.size() < 2) n = " " + n;
  return "Current PC-Kestrix Interface port= LPT" + n;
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
  void (*const screens[])() = {NewPilotList,
                               AddToPilotList,
                               CollectResults,
                               ViewLastResults,
                               EditContestRules,
                               nullptr,
                               SetUpUnit,
                               ViewHits,
                               ClearHits,
                               SelectPrinterPort,
                               RestoreFactoryDefaults};
  if (choice == 6) {
    bool named = false;  // the pilot name screen's result is not needed here
    if (PilotNameScreen) PilotNameScreen(named);
  } else if (choice >= 1 && choice <= 11 && screens[choice - 1]) {
    screens[choice - 1]();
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
  BusState.LineShadow = 0;
  LoadPortNumber();
  ResetBus();
}

void MainMenu() {
  do {
    DrawMainMenu();
    bool ok = false;
    int16_t choice = ShellState.MenuChoice;
    platform::AcceptQuitAtInputWait(true);
    MenuSelector(12, ok, choice);
    platform::AcceptQuitAtInputWait(false);
    if (platform::QuitRequested()) break;  // a close of the window while the menu waited
    if (ok) {
      ShellState.MenuChoice = choice;
      AcknowledgeSignal();
      RunMenuChoice(choice);
      platform::ClearQuitRequest();  // asked for during a screen: not acted on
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
  MainMenu();
  ShutDown();
}
