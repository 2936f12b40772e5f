// A console for tests: keys come from a script, and every page is kept as it was when the
// program waited for a key or cleared the screen.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "installer/text_console.h"

namespace installer_test {

struct ScriptEnded : std::runtime_error {
  ScriptEnded() : std::runtime_error("the program waited for a key after the script ended") {}
};

class ScriptedConsole : public installer::TextConsole {
 public:
  explicit ScriptedConsole(std::string keys) : keys_(std::move(keys)) {}

  int ReadKey() override {
    key_pages.push_back(Screen());
    if (next_ >= keys_.size()) throw ScriptEnded();
    char key = keys_[next_++];
    log.push_back(std::string("key ") + (key == '\0' ? std::string("NUL") : std::string(1, key)));
    return static_cast<unsigned char>(key);
  }
  void ClearScreen() override {
    cleared_pages.push_back(Screen());
    TextConsole::ClearScreen();
  }
  void Tone(int hertz) override { log.push_back("tone " + std::to_string(hertz)); }
  void Silence() override { log.push_back("silence"); }
  void Delay(int milliseconds) override {
    log.push_back("delay " + std::to_string(milliseconds) + " at " +
                  std::to_string(Screen().CursorColumn()) + "," +
                  std::to_string(Screen().CursorRow()));
  }

  std::size_t KeysLeft() const { return keys_.size() - next_; }

  std::vector<installer::ScreenBuffer> key_pages;      // the screen at each key read
  std::vector<installer::ScreenBuffer> cleared_pages;  // the screen just before each clear
  std::vector<std::string> log;                        // keys, tones and waits in order

 private:
  std::string keys_;
  std::size_t next_ = 0;
};

}  // namespace installer_test
