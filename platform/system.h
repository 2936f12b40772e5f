// What the PC, its BIOS, DOS, the mouse driver and the speaker provide to the program, behind one
// back-end interface. The program calls the free functions below; a back end (a real window, or
// headless with a script and a virtual clock) provides them. The program never knows which.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/dos_keys.h"  // the key codes the keyboard calls give

namespace platform {

struct DateTime {
  int year = 2000, month = 1, day = 1, day_of_week = 6;  // day_of_week: 0 Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// The broken-down time of a C time structure.
DateTime DateTimeFromTm(const std::tm& tm, int hundredths);

// The years the PC's clock holds, as DOS keeps them.
constexpr int kFirstClockYear = 1980;
constexpr int kLastClockYear = 2099;

// Reads a start time written YYYY-MM-DDTHH:MM: a date that exists, in the years above. Gives
// the seconds since the epoch as if the local time were UTC; false for anything else.
bool ParseClockText(const std::string& text, int64_t* seconds);

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::string Name() const = 0;  // "sdl" or "headless"

  // Keyboard: a DOS-style queue of characters.
  virtual bool KeyPressed() = 0;   // a key is waiting (polls the input source)
  virtual uint8_t ReadKey() = 0;   // waits for a key and takes it
  virtual void DiscardKeys() = 0;  // drops every waiting key

  // Mouse driver. Coordinates are driver coordinates (pixels on the graphics screen).
  virtual bool MouseDriverInstalled() = 0;  // the driver's vector is set
  virtual uint16_t MouseReset() = 0;        // 0xFFFF when a driver answers
  virtual void MouseRead(int16_t& x, int16_t& y, int16_t& buttons) = 0;
  virtual void MouseSetPosition(int16_t x, int16_t y) = 0;
  virtual void MouseSetRangeX(int16_t x1, int16_t x2) = 0;
  virtual void MouseSetRangeY(int16_t y1, int16_t y2) = 0;
  virtual void MouseSetShape(int16_t hot_x, int16_t hot_y, const uint16_t masks[32]) = 0;
  virtual void MouseSetPage(int16_t page) = 0;
  virtual void MouseShowDriverPointer() = 0;
  virtual void MouseHideDriverPointer() = 0;
  // The mouse is beside the program screen (over a window's side panel or outside the window)
  // and the desktop shows its own pointer there: the program's pointer is off the screen meanwhile.
  virtual bool MouseBesideScreen() { return false; }

  // Speaker and time.
  virtual void Sound(int hz) = 0;
  virtual void NoSound() = 0;
  virtual void Delay(int ms) = 0;
  virtual uint64_t Milliseconds() = 0;  // since the program started
  virtual DateTime Now() = 0;

  // The screen changed: a window back end may present it.
  virtual void Present() = 0;
};

// A back end with no input, no mouse driver, no sound and a clock that stands still: what the
// program sees before a back end is installed, and the base of back ends that provide only
// some of the services (benchmarks, tools).
class NullBackend : public Backend {
 public:
  std::string Name() const override { return "null"; }
  bool KeyPressed() override { return false; }
  uint8_t ReadKey() override { return kKeyEsc; }
  void DiscardKeys() override {}
  bool MouseDriverInstalled() override { return false; }
  uint16_t MouseReset() override { return 0; }
  void MouseRead(int16_t& x, int16_t& y, int16_t& b) override { x = y = b = 0; }
  void MouseSetPosition(int16_t, int16_t) override {}
  void MouseSetRangeX(int16_t, int16_t) override {}
  void MouseSetRangeY(int16_t, int16_t) override {}
  void MouseSetShape(int16_t, int16_t, const uint16_t*) override {}
  void MouseSetPage(int16_t) override {}
  void MouseShowDriverPointer() override {}
  void MouseHideDriverPointer() override {}
  void Sound(int) override {}
  void NoSound() override {}
  void Delay(int) override {}
  uint64_t Milliseconds() override { return 0; }
  DateTime Now() override { return DateTime{}; }
  void Present() override {}
};

// The back end in use. Install exactly one before the program runs.
void InstallBackend(std::unique_ptr<Backend> backend);
Backend& CurrentBackend();
bool HaveBackend();
void ReleaseBackend();

// --- Keyboard ---
bool KeyPressed();
uint8_t ReadKey();
void DiscardKeys();

// --- Speaker, delays, clock ---
void Sound(int hz);
void NoSound();
void Delay(int ms);
// Delay, and at least ms of real time has passed when it returns, also when the back end's
// clock is virtual: the pause a real memory needs after a write.
void RealTimeDelay(int ms);
uint64_t Milliseconds();
DateTime Now();
uint16_t TimerTicks();  // low word of the BIOS tick count since midnight (18.2 Hz)

// --- BIOS data area (the parts the program reads) ---
uint8_t BiosVideoMode();         // 3 in text mode, 0x5D (640 x 480 x 256) in graphics mode
uint16_t BiosTextColumns();      // 80
uint8_t BiosTextRowsMinusOne();  // 24

// --- Random generator of uniform integers ---
void Randomize();                   // from the clock, or from the --seed value when one was given
void SetRandomSeed(uint64_t seed);  // used by the start-up options
int Random(int n);                  // 0 to n - 1 (0 when n <= 0)

// --- Text screen (the terminal the program was started from) ---
void TextClear();
void TextColour(int colour);
void TextBackground(int colour);
void TextWrite(const std::string& text);
void TextWriteLine(const std::string& text);

// --- Quit requests ---
// A close of the window, Ctrl+C, SIGTERM, SIGHUP (the terminal closed) or SIGQUIT asks the
// program to quit. A request is kept until it can be honoured without losing anything: at the
// first look for input while no hold is on, the quit handler runs (the program's shutdown; it
// does not return). A screen holds requests while it has contest state that is not saved or a
// unit half written. Without a handler, that look for input finds one Esc instead.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT become quit requests; SIGPIPE is ignored.
void InstallQuitSignals();
void RequestQuit();  // safe to call from a signal handler
bool QuitRequested();
void ClearQuitRequest();
void HoldQuitRequests(bool hold);
bool QuitRequestsHeld();
void SetQuitHandler(std::function<void()> handler);
bool QuitAtInputWait();  // a request waits and may be honoured now

// --- Errors that end the program ---
// Their reports go to stderr; a window back end may show them too (a program started from a
// desktop launcher has no terminal), through the notice set here.
void SetFatalErrorNotice(std::function<void(const std::string&)> notice);
void NoticeFatalError(const std::string& text);  // no effect when no notice is set

// --- Program end ---
// Hooks run, last registered first, whenever the program ends through ProgramExit (after Quit,
// after a run-time error, on a signal that ends it).
void AtProgramEnd(std::function<void()> hook);
[[noreturn]] void ProgramExit(int code);

// An output the user asked for (a screenshot, a text inventory, the trace, the sound log) could
// not be written: the message goes to stderr and the program ends with exit status 1, through
// ProgramExit so that the port is handed back. A failure while the program is ending already
// (the last lines of a trace) leaves the end to go on and makes its exit status 1.
constexpr int kExitOutputFailed = 1;
void FailOutput(const std::string& message);

}  // namespace platform
