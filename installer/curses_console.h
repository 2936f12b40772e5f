// The installer's console on the terminal it was started from, through ncurses.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "installer/text_console.h"

namespace installer {

// True when standard input and output are a terminal of at least 80 columns and 25 rows;
// otherwise `message` says what is wrong. Writes nothing to the terminal.
bool TerminalFits(std::string* message);

class CursesConsole : public TextConsole {
 public:
  // `no_wait`: waits (the dot pauses and tone lengths) return at once.
  explicit CursesConsole(bool no_wait);
  ~CursesConsole() override;

  // Takes over the terminal. Ctrl+C and termination signals restore it and end the program.
  void Start();
  // Gives the terminal back as it was; with `leave_page` the rows of the last page are then
  // written on it as plain lines, so that the closing text stays in view.
  void Close(bool leave_page);

  int ReadKey() override;
  void Tone(int hertz) override;
  void Silence() override;
  void Delay(int milliseconds) override;

 protected:
  void TextWritten() override;

 private:
  enum class Speaker { kBell, kInputDevice, kConsole };

  void Present();
  int PairFor(unsigned char attribute);
  void CheckSignal();

  bool no_wait_;
  bool started_ = false;
  bool sounding_ = false;
  Speaker speaker_ = Speaker::kBell;
  int speaker_fd_ = -1;
  bool bright_colours_ = false;
  std::map<unsigned char, int> pairs_;
  std::vector<Cell> shown_;  // the screen as last drawn on the terminal
  bool shown_valid_ = false;
};

}  // namespace installer
