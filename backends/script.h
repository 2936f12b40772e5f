// The headless back end's script: one command a line, read into a list before the program runs,
// so that a bad line is reported before anything happens. Pure text in, commands out.
//
//   key NAME          one key: a character, or ENTER, ESC, UP, F1, ... (the DOS key table)
//   type TEXT         the characters of TEXT, one per input wait; burst TEXT: all at once
//   move X Y          the mouse; click X Y [left|right]; down [left|right]; up
//   wait MS           the clock runs on for MS milliseconds (24 hours at most)
//   shot FILE         a PNG screenshot; text FILE: the text inventory
//   plug UNIT, unplug, fly [SEED]   the simulated units
//
// A '#' starts a comment, except in `key #`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace backends {

constexpr uint64_t kLongestWaitMs = 24 * 60 * 60 * 1000;  // a script's wait: 24 hours at most

struct ScriptCommand {
  enum class Op { Keys, Burst, Move, Down, Up, Click, Wait, Shot, Text, Plug, Unplug, Fly };
  Op op = Op::Keys;
  std::vector<uint8_t> keys;     // Keys and Burst: the codes
  std::vector<size_t> key_ends;  // Keys: where each key ends in keys (a key may be two codes)
  int x = 0, y = 0;              // Move, Click
  int16_t button = 1;            // Down, Click: 1 left, 2 right
  uint64_t ms = 0;               // Wait
  std::string arg;               // Shot, Text: the file; Plug: the unit
  bool has_seed = false;         // Fly
  uint64_t seed = 0;
  size_t line = 0;  // in the script, from 1
};

struct ParsedScript {
  std::vector<ScriptCommand> commands;
  // The first bad line: its number (0: none) and what is wrong with it. Commands are then empty.
  size_t error_line = 0;
  std::string error;
};

ParsedScript ParseScript(const std::string& text);

}  // namespace backends
