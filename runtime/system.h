// The services of the PC, its BIOS, DOS, the mouse driver and the speaker as the program calls
// them: free functions that go to the back end installed (platform/backend.h), and what the
// program keeps around them (the keyboard's pending scan code, quit requests, the hooks of the
// program's end, the text screen, the random generator).
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "platform/backend.h"

namespace runtime {

// The broken-down time of a C time structure.
platform::DateTime DateTimeFromTm(const std::tm& tm, int hundredths);

// Reads a start time written YYYY-MM-DDTHH:MM: a date that exists, in the clock's years
// (kFirstClockYear to kLastClockYear). Gives the seconds since the epoch as if the local time
// were UTC; false for anything else.
bool ParseClockText(const std::string& text, int64_t* seconds);

// The back end in use. Install exactly one before the program runs.
void InstallBackend(std::unique_ptr<platform::Backend> backend);
platform::Backend& CurrentBackend();
bool HaveBackend();
void ReleaseBackend();

// --- Keyboard ---
bool KeyPressed();
uint8_t ReadKey();
void DiscardKeys();
// The keys the wait that begins takes, for a touch screen to offer; an empty offer when it ends.
void OfferKeys(const platform::KeyOffer& offer);
const platform::KeyOffer& OfferedKeys();

// --- Speaker, delays, clock ---
void Sound(int hz);
void NoSound();
void Delay(int ms);
// Delay, and at least ms of real time has passed when it returns, also when the back end's
// clock is virtual: the pause a real memory needs after a write.
void RealTimeDelay(int ms);
uint64_t Milliseconds();
platform::DateTime Now();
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

}  // namespace runtime
