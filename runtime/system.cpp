#include "runtime/system.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

#include "surface/graphics.h"

namespace runtime {
namespace {

struct SystemRecord {
  std::unique_ptr<platform::Backend> backend;
  std::vector<std::function<void()>> end_hooks;
  bool ending = false;
  std::mt19937_64 random{1};
  bool have_seed = false;
  uint64_t seed = 0;
  int text_colour = 7;
  int text_background = 0;
  int pending_scan = -1;            // the scan code of a cursor or function key whose zero was read
  platform::KeyOffer offered_keys;  // what the wait under way takes
  bool quit_held = false;
  bool quit_escape_given = false;
  std::function<void(const std::string&)> fatal_error_notice;
  std::function<void()> quit_handler;
  bool output_failed = false;
};

SystemRecord System;

volatile std::sig_atomic_t quit_signal = 0;

extern "C" void OnQuitSignal(int) {
  quit_signal = 1;
}

}  // namespace

platform::DateTime DateTimeFromTm(const std::tm& tm, int hundredths) {
  platform::DateTime d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.day_of_week = tm.tm_wday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  d.hundredths = hundredths;
  return d;
}

bool ParseClockText(const std::string& text, int64_t* seconds) {
  // Fixed digits only: a sign, a long year or a missing leading zero is not a start time.
  static const char kPattern[] = "dddd-dd-ddTdd:dd";
  if (text.size() != sizeof kPattern - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return false;
  }
  auto number = [&](size_t at, size_t digits) {
    int v = 0;
    for (size_t i = at; i < at + digits; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  const int hour = number(11, 2), minute = number(14, 2);
  if (year < platform::kFirstClockYear || year > platform::kLastClockYear || month < 1 ||
      month > 12 || day < 1 || hour > 23 || minute > 59) {
    return false;
  }
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  *seconds = static_cast<int64_t>(timegm(&tm));
  return true;
}

void InstallBackend(std::unique_ptr<platform::Backend> backend) {
  System.backend = std::move(backend);
  System.pending_scan = -1;
  System.offered_keys = {};
}

platform::Backend& CurrentBackend() {
  static platform::NullBackend null_backend;
  return System.backend ? *System.backend : null_backend;
}

bool HaveBackend() {
  return static_cast<bool>(System.backend);
}
void ReleaseBackend() {
  System.backend.reset();
}

// A cursor or function key is one entry of the BIOS keyboard buffer: reading its zero takes
// the entry out and keeps the scan code for the next read, so discarding the keys typed ahead
// after the zero does not lose the scan code.
//
// Every look for a key is an input wait, where a waiting quit request is honoured when nothing
// holds it: the handler ends the program; without one, the look finds a single Esc.
namespace {

void HonourQuitRequest() {
  if (QuitAtInputWait() && System.quit_handler) System.quit_handler();
}

}  // namespace

bool KeyPressed() {
  HonourQuitRequest();
  return System.pending_scan >= 0 || QuitAtInputWait() || CurrentBackend().KeyPressed();
}

uint8_t ReadKey() {
  if (System.pending_scan >= 0) {
    const auto scan = static_cast<uint8_t>(System.pending_scan);
    System.pending_scan = -1;
    return scan;
  }
  HonourQuitRequest();
  if (QuitAtInputWait()) {
    System.quit_escape_given = true;
    return platform::kKeyEsc;
  }
  const uint8_t key = CurrentBackend().ReadKey();
  // A back end waiting for a key returns when a request comes that may be honoured.
  HonourQuitRequest();
  if (key == 0 && CurrentBackend().KeyPressed()) System.pending_scan = CurrentBackend().ReadKey();
  return key;
}
void DiscardKeys() {
  CurrentBackend().DiscardKeys();
}

void OfferKeys(const platform::KeyOffer& offer) {
  if (offer == System.offered_keys) return;
  System.offered_keys = offer;
  CurrentBackend().OfferKeys(offer);
}

const platform::KeyOffer& OfferedKeys() {
  return System.offered_keys;
}

void Sound(int hz) {
  CurrentBackend().Sound(hz);
}
void NoSound() {
  CurrentBackend().NoSound();
}
void Delay(int ms) {
  if (ms > 0) CurrentBackend().Delay(ms);
}
void RealTimeDelay(int ms) {
  if (ms <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  CurrentBackend().Delay(ms);
  std::this_thread::sleep_until(until);  // returns at once when the delay took real time
}
uint64_t Milliseconds() {
  return CurrentBackend().Milliseconds();
}
platform::DateTime Now() {
  return CurrentBackend().Now();
}

uint16_t TimerTicks() {
  const platform::DateTime t = Now();
  const double seconds = t.hour * 3600.0 + t.minute * 60.0 + t.second + t.hundredths / 100.0;
  // The BIOS counts 1573040 ticks a day (about 18.2065 a second).
  const auto ticks = static_cast<uint32_t>(seconds * 1573040.0 / 86400.0);
  return static_cast<uint16_t>(ticks & 0xFFFF);
}

uint8_t BiosVideoMode() {
  return surface::InGraphicsMode() ? 0x5D : 3;
}
uint16_t BiosTextColumns() {
  return 80;
}
uint8_t BiosTextRowsMinusOne() {
  return 24;
}

void SetRandomSeed(uint64_t seed) {
  System.have_seed = true;
  System.seed = seed;
}

void Randomize() {
  if (System.have_seed) {
    System.random.seed(System.seed);
  } else {
    const platform::DateTime t = Now();
    System.random.seed(static_cast<uint64_t>(std::random_device{}()) ^
                       (static_cast<uint64_t>(t.hour * 3600 + t.minute * 60 + t.second) << 20) ^
                       Milliseconds());
  }
}

int Random(int n) {
  if (n <= 0) return 0;
  std::uniform_int_distribution<int> dist(0, n - 1);
  return dist(System.random);
}

// The text screen is the terminal the program was started from. On a terminal, clearing and
// the colours show through its control sequences; written to a file or a pipe, only the text
// goes out.
namespace {

bool OnTerminal() {
  static const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  return terminal;
}

// The PC colours 0 to 15 as the terminal's: its order of the eight base colours differs.
std::string ColourSequence() {
  static const int kBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const int fg = System.text_colour & 15;
  const int bg = System.text_background & 7;
  return "\033[" + std::to_string((fg & 8 ? 90 : 30) + kBase[fg & 7]) + ";" +
         std::to_string(40 + kBase[bg]) + "m";
}

void Emit(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void TextClear() {
  if (OnTerminal()) Emit(ColourSequence() + "\033[2J\033[H\033[0m");
  std::fflush(stdout);
}
void TextColour(int colour) {
  System.text_colour = colour;
}
void TextBackground(int colour) {
  System.text_background = colour;
}
void TextWrite(const std::string& text) {
  Emit(OnTerminal() ? ColourSequence() + text + "\033[0m" : text);
}
void TextWriteLine(const std::string& text) {
  TextWrite(text + "\n");
}

void InstallQuitSignals() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction action = {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a file operation under way goes on
    sigaction(sig, &action, nullptr);
  }
  // Output to a pipe whose reader has gone (kstx | tee, and the terminal closed) fails with
  // EPIPE instead of killing the program: a broken pipe must neither cut a transfer short nor
  // skip the shutdown.
  std::signal(SIGPIPE, SIG_IGN);
}

void RequestQuit() {
  quit_signal = 1;
}
bool QuitRequested() {
  return quit_signal != 0;
}

void ClearQuitRequest() {
  quit_signal = 0;
  System.quit_escape_given = false;
}

void HoldQuitRequests(bool hold) {
  System.quit_held = hold;
}

bool QuitRequestsHeld() {
  return System.quit_held;
}

void SetQuitHandler(std::function<void()> handler) {
  System.quit_handler = std::move(handler);
}

bool QuitAtInputWait() {
  return !System.quit_held && quit_signal != 0 && !System.quit_escape_given;
}

void SetFatalErrorNotice(std::function<void(const std::string&)> notice) {
  System.fatal_error_notice = std::move(notice);
}

void NoticeFatalError(const std::string& text) {
  if (System.fatal_error_notice) System.fatal_error_notice(text);
}

void AtProgramEnd(std::function<void()> hook) {
  System.end_hooks.push_back(std::move(hook));
}

void FailOutput(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  System.output_failed = true;
  if (!System.ending) {
    NoticeFatalError(message);
    ProgramExit(kExitOutputFailed);
  }
}

void ProgramExit(int code) {
  if (!System.ending) {
    System.ending = true;
    while (!System.end_hooks.empty()) {
      auto hook = std::move(System.end_hooks.back());
      System.end_hooks.pop_back();
      hook();
    }
    System.backend.reset();
  }
  if (System.output_failed) code = kExitOutputFailed;
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(code);
}

}  // namespace runtime
