/*
 * Shows the page that TextConsole keeps on a real terminal through ncurses, and reads keys, pauses
 * and sounds tones there. Start takes the terminal over and picks a way to make sound; from then
 * on Present carries changed rows from Screen() to curses, and ReadKey and Delay call it first, so
 * the user sees the page before the program waits. A signal is only noted in pending_signal, and
 * CheckSignal acts on it at the next key read, tone or delay. Present, Tone, Silence and Close do
 * nothing while started_ is false.
 */
#include "installer/curses_console.h"

#include <curses.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <vector>

namespace installer {

namespace {

// The handler does no more than store the number, because curses calls are not allowed inside a
// signal handler.
volatile std::sig_atomic_t pending_signal = 0;

extern "C" void OnSignal(int signal_number) {
  pending_signal = signal_number;
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The PC colour numbers 0 to 7 as curses colours.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr char kPcSpeakerDevice[] = "/dev/input/by-path/platform-pcspkr-event-spkr";

// Asks the terminal driver first and falls back on the terminfo entry when the driver reports no
// size, as some serial lines do.
bool TerminalSize(int* width, int* height) {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    *width = size.ws_col;
    *height = size.ws_row;
    return true;
  }
  // With an error pointer given, setupterm returns a failure; with a null one it would print a
  // message and end the program.
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return false;
  *width = tigetnum("cols");
  *height = tigetnum("lines");
  del_curterm(cur_term);
  // tigetnum gives a negative number for a capability the entry lacks, so this test also covers a
  // missing size.
  return *width > 0 && *height > 0;
}

// The kernel takes whole input_event records. For SND_TONE the value is the frequency, and 0 stops
// the sound.
void WriteInputEvent(int fd, unsigned short type, unsigned short code, int value) {
  input_event event{};
  event.type = type;
  event.code = code;
  event.value = value;
  if (::write(fd, &event, sizeof event) < 0) {
    // A speaker that stops answering only costs the sound.
  }
}

}  // namespace

bool TerminalFits(std::string* message) {
  // Both ends are checked before the size, since keys come from standard input while the page goes
  // to standard output.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    *message = "needs a terminal (standard input and output)";
    return false;
  }
  int width = 0;
  int height = 0;
  if (!TerminalSize(&width, &height)) {
    *message = "cannot find out the size of the terminal";
    return false;
  }
  if (width < kScreenColumns || height < kScreenRows) {
    *message = "the terminal is " + std::to_string(width) + " x " + std::to_string(height) +
               "; the installation needs at least " + std::to_string(kScreenColumns) +
               " columns and " + std::to_string(kScreenRows) + " rows";
    return false;
  }
  return true;
}

CursesConsole::CursesConsole(bool no_wait) : no_wait_(no_wait) {}

// Close returns at once when Start never ran or the terminal was already given back, so this is
// harmless after an explicit Close.
CursesConsole::~CursesConsole() {
  Close(false);
}

void CursesConsole::Start() {
  if (started_) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait ends at once
  for (int s : kHandledSignals) sigaction(s, &action, nullptr);

  // The locale has to be set before initscr, because ncurses reads it to interpret the bytes
  // typed.
  std::setlocale(LC_ALL, "");
  // Milliseconds to wait after an Esc byte for the rest of a key sequence; a short time lets a
  // lone Esc through quickly.
  set_escdelay(25);
  initscr();
  started_ = true;
  shown_valid_ = false;
  cbreak();
  noecho();
  // Enter then arrives as carriage return (13) and is not turned into a newline.
  nonl();
  keypad(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // A read gives up after 200 ms with ERR, so ReadKey comes back to CheckSignal even if a signal
  // lands just before the read begins.
  wtimeout(stdscr, 200);
  if (has_colors()) {
    start_color();
    // COLORS is set by start_color, so it can be read only after it.
    bright_colours_ = COLORS >= 16;
  }

  // The input device is tried first. KDGETMODE changes nothing; it succeeds only on a Linux
  // virtual console, where KIOCSOUND works too. Otherwise speaker_ keeps its default, the bell.
  speaker_fd_ = ::open(kPcSpeakerDevice, O_WRONLY | O_CLOEXEC);
  if (speaker_fd_ >= 0) {
    speaker_ = Speaker::kInputDevice;
  } else if (int mode = 0; ::ioctl(STDIN_FILENO, KDGETMODE, &mode) == 0) {
    speaker_ = Speaker::kConsole;
  }
  Present();
}

void CursesConsole::Close(bool leave_page) {
  if (!started_) return;
  // Must come before the descriptor is closed and started_ is cleared: Silence needs both to stop
  // a tone that is still sounding.
  Silence();
  if (speaker_fd_ >= 0) ::close(speaker_fd_);
  speaker_fd_ = -1;
  endwin();
  started_ = false;
  for (int s : kHandledSignals) std::signal(s, SIG_DFL);
  if (!leave_page) return;
  std::vector<std::string> page;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text = Screen().RowText(row);
    // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    page.push_back(text);
  }
  while (!page.empty() && page.back().empty()) page.pop_back();
  // On a terminal the page stays as the program left it: at the top of a cleared screen, in the
  // page's colours (white on black after a goodbye). Files and pipes get the text alone.
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  if (terminal) {
    const unsigned char attribute = Screen().Attribute();
    const int foreground = attribute & 0x0F;
    // Attribute 0x1E has foreground 14 and background 1: 90 + 3 gives 93 (bright yellow) and 40 +
    // 4 gives 44 (blue).
    std::printf("\033[%d;%dm\033[2J\033[H",
                (foreground >= 8 ? 90 : 30) + kCursesColour[foreground & 0x07],
                40 + kCursesColour[(attribute >> 4) & 0x07]);
  }
  for (const std::string& text : page) std::printf("%s\n", text.c_str());
  if (terminal) std::printf("\033[0m");
  std::fflush(stdout);
}

// Restores the terminal first, then raises the signal again with its default action, so that the
// parent process sees a death by that signal. The _exit is reached only if raise returns; SIGINT
// (2) would then give status 130.
void CursesConsole::CheckSignal() {
  if (pending_signal == 0) return;
  int signal_number = pending_signal;
  Close(false);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  _exit(128 + signal_number);
}

// Makes colour pairs on first use and remembers them by attribute. Numbering starts at 1 because
// curses reserves pair 0 for the default colours, which is also the answer once the terminal has
// no pairs left.
int CursesConsole::PairFor(unsigned char attribute) {
  auto it = pairs_.find(attribute);
  if (it != pairs_.end()) return it->second;
  int pair = static_cast<int>(pairs_.size()) + 1;
  if (pair >= COLOR_PAIRS) return 0;
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  short curses_foreground = kCursesColour[foreground & 0x07];
  if (foreground >= 8 && bright_colours_)
    curses_foreground = static_cast<short>(curses_foreground + 8);
  init_pair(static_cast<short>(pair), curses_foreground, kCursesColour[background]);
  pairs_[attribute] = pair;
  return pair;
}

void CursesConsole::Present() {
  if (!started_) return;
  std::vector<chtype> line(kScreenColumns + 1, 0);
  shown_.resize(static_cast<std::size_t>(kScreenColumns * kScreenRows));
  for (int row = 1; row <= kScreenRows; ++row) {
    // Only the rows that changed since they were last shown are drawn again: a copy writes
    // one dot per block.
    bool same = shown_valid_;
    for (int column = 1; column <= kScreenColumns && same; ++column) {
      const Cell& cell = Screen().At(column, row);
      // Rows and columns count from 1 and the vector from 0: with 80 columns, row 2 column 1 is
      // element 80.
      const Cell& shown = shown_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)];
      same = cell.character == shown.character && cell.attribute == shown.attribute;
    }
    if (same) continue;
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = Screen().At(column, row);
      shown_[static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1)] = cell;
      // Bytes outside printable ASCII would look different from one locale to the next, or act as
      // control characters.
      chtype c = cell.character >= 0x20 && cell.character < 0x7F ? cell.character : '?';
      chtype look = A_NORMAL;
      if (has_colors()) {
        look = COLOR_PAIR(PairFor(cell.attribute));
        // With fewer than 16 colours, bold stands in for the bright half of the palette.
        if ((cell.attribute & 0x08) != 0 && !bright_colours_) look |= A_BOLD;
      } else if ((cell.attribute & 0x70) != 0) {
        // Without colours, any background other than black is shown reversed, so highlighted text
        // still stands out.
        look = A_REVERSE;
      }
      line[static_cast<std::size_t>(column - 1)] = c | look;
    }
    mvaddchnstr(row - 1, 0, line.data(), kScreenColumns);
  }
  shown_valid_ = true;
  move(Screen().CursorRow() - 1, Screen().CursorColumn() - 1);
  refresh();
}

void CursesConsole::TextWritten() {
  Present();
}

// Returns a character from 1 to 0x7E, or 0 for a key that has none. It returns only for a key:
// timeouts and resizes go round the loop again.
int CursesConsole::ReadKey() {
  CheckSignal();
  Present();
  for (;;) {
    wint_t key = 0;
    int result = wget_wch(stdscr, &key);
    CheckSignal();
    if (result == ERR) continue;
    if (result == KEY_CODE_YES) {
      if (key == KEY_RESIZE) {
        // After a resize the terminal's contents can't be relied on, so every row is drawn again.
        shown_valid_ = false;
        Present();
        continue;
      }
      return 0;  // cursor, function and other keys without a character
    }
    if (key == 0 || key > 0x7E) return 0;
    return static_cast<int>(key);
  }
}

void CursesConsole::Tone(int hertz) {
  CheckSignal();
  // A frequency of 0 would divide by zero in the console case below.
  if (!started_ || hertz <= 0) return;
  sounding_ = true;
  switch (speaker_) {
    case Speaker::kInputDevice:
      WriteInputEvent(speaker_fd_, EV_SND, SND_TONE, hertz);
      WriteInputEvent(speaker_fd_, EV_SYN, SYN_REPORT, 0);
      break;
    // KIOCSOUND takes a period in timer ticks, not a frequency: 1000 Hz becomes 1193.
    case Speaker::kConsole:
      ::ioctl(STDIN_FILENO, KIOCSOUND, 1193180 / hertz);
      break;
    case Speaker::kBell:
      beep();
      break;
  }
}

void CursesConsole::Silence() {
  if (!started_ || !sounding_) return;
  sounding_ = false;
  switch (speaker_) {
    case Speaker::kInputDevice:
      WriteInputEvent(speaker_fd_, EV_SND, SND_TONE, 0);
      WriteInputEvent(speaker_fd_, EV_SYN, SYN_REPORT, 0);
      break;
    case Speaker::kConsole:
      ::ioctl(STDIN_FILENO, KIOCSOUND, 0);
      break;
    // The terminal ends its bell by itself, so there is nothing to stop.
    case Speaker::kBell:
      break;
  }
}

void CursesConsole::Delay(int milliseconds) {
  CheckSignal();
  Present();
  // Tested after the signal check and the drawing, so a run without waits still heeds Ctrl+C and
  // shows each page.
  if (no_wait_ || milliseconds <= 0) return;
  // The nanoseconds must stay below one second, hence the split: 1500 ms is 1 s and 500000000 ns.
  // An interrupted nanosleep stores the time remaining in `left`, so the wait goes on from there
  // unless CheckSignal ends the program.
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) CheckSignal();
  CheckSignal();
}

}  // namespace installer
