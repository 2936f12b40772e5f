// What the installer needs of the PC: the colour text screen, the keyboard, the speaker and a
// millisecond wait. The screen operations work on a ScreenBuffer that every console keeps; a
// console shows that buffer on its device and supplies keys, tones and waits.
#pragma once

#include <cstdint>
#include <string_view>

#include "installer/screen_buffer.h"

namespace installer {

class TextConsole {
 public:
  TextConsole() = default;
  TextConsole(const TextConsole&) = delete;
  TextConsole& operator=(const TextConsole&) = delete;
  virtual ~TextConsole() = default;

  void SetAttribute(std::uint8_t attribute) { screen_.SetAttribute(attribute); }
  virtual void ClearScreen() { screen_.Clear(); }
  void GotoXY(int column, int row) { screen_.GotoXY(column, row); }
  void Write(std::string_view text) {
    screen_.Write(text);
    TextWritten();
  }
  void WriteLine(std::string_view text) {
    screen_.Write(text);
    screen_.LineEnd();
    TextWritten();
  }
  void LineEnd() {
    screen_.LineEnd();
    TextWritten();
  }

  const ScreenBuffer& Screen() const { return screen_; }

  // Waits for one key and returns its character (1 to 255) without echo. Keys that have no
  // character (cursor and function keys) read as 0.
  virtual int ReadKey() = 0;
  // Starts a tone of `hertz` on the speaker; Silence ends it.
  virtual void Tone(int hertz) = 0;
  virtual void Silence() = 0;
  // Waits `milliseconds`, showing the screen as it is.
  virtual void Delay(int milliseconds) = 0;

 protected:
  // Called after every write: a console on a device shows the text at once, so that the
  // progress lines and dots appear while files are copied, not only at the next wait.
  virtual void TextWritten() {}

 private:
  ScreenBuffer screen_;
};

// Letters a to z become A to Z; every other key stays as it is.
inline int UpperCaseKey(int key) {
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

}  // namespace installer
