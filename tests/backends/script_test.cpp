/*
 * Feeds short scripts to ParseScript and compares what comes back with tables of expected results.
 * Describe flattens each parsed command to one line of text, starting with its line number, so an
 * accepted script is checked by comparing strings. A rejected script is checked by its error line,
 * its exact message and an empty command list. The tests share no state, so their order does not
 * matter.
 */
#include "backends/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using backends::ParseScript;
using Op = backends::ScriptCommand::Op;

// The table is indexed by the enumerator's value, so its order must match ScriptCommand::Op, and a
// new op needs its name at the same position.
const char* OpName(Op op) {
  static const char* const names[] = {"Keys", "Burst", "Move", "Down", "Up",     "Click",
                                      "Wait", "Shot",  "Text", "Plug", "Unplug", "Fly"};
  return names[static_cast<int>(op)];
}

// A command as one line of text: its op and what it holds.
std::string Describe(const backends::ScriptCommand& c) {
  std::ostringstream out;
  out << c.line << " " << OpName(c.op);
  switch (c.op) {
    case Op::Keys:
    case Op::Burst:
      for (size_t i = 0; i < c.keys.size(); ++i) {
        // key_ends holds indexes one past the last code of a key, so finding i there means a new
        // key begins at i. For "type ab" it contains 1, which gives "97|98"; for "key UP" it does
        // not, and the two codes stay together as "0,72".
        const bool key_starts =
            std::find(c.key_ends.begin(), c.key_ends.end(), i) != c.key_ends.end();
        out << (i == 0 ? " " : key_starts ? "|" : ",") << static_cast<int>(c.keys[i]);
      }
      break;
    case Op::Move:
    case Op::Click:
      out << " " << c.x << "," << c.y << " b" << c.button;
      break;
    case Op::Down:
      out << " b" << c.button;
      break;
    case Op::Wait:
      out << " " << c.ms;
      break;
    case Op::Shot:
    case Op::Text:
    case Op::Plug:
      out << " " << c.arg;
      break;
    case Op::Fly:
      // The seed is shown only when one was given, so a plain "fly" reads differently from "fly
      // 0".
      if (c.has_seed) out << " " << c.seed;
      break;
    case Op::Up:
    case Op::Unplug:
      break;
  }
  return out.str();
}

// Each line of a script, and what it reads as; blank lines and comments give no command, and a
// key is a run of codes, keys apart by "|" (type gives one key per character, burst one run).
TEST(ParseScript, EachCommandReadsAsItsOp) {
  // Some rows fix edge cases: "#" is a key after "key" and plain text after "type", but starts a
  // comment after a complete key name. Oversized move coordinates are clamped to 100000 either way
  // instead of being refused, and the button is 1 when none is named.
  const struct {
    const char* line;
    const char* want;  // "" when the line gives no command
  } cases[] = {
      {"key ENTER", "1 Keys 13"},
      {"key esc", "1 Keys 27"},
      {"key UP", "1 Keys 0,72"},
      {"key F10", "1 Keys 0,68"},
      {"key a", "1 Keys 97"},
      {"key #", "1 Keys 35"},
      {"key SPACE # a comment", "1 Keys 32"},
      {"type ab", "1 Keys 97|98"},
      {"type Hi #1", "1 Keys 72|105|32|35|49"},
      {"burst xy", "1 Burst 120|121"},
      {"move 700 -4", "1 Move 700,-4 b1"},
      {"move 99999999999 -99999999999", "1 Move 100000,-100000 b1"},
      {"click 100 50 right", "1 Click 100,50 b2"},
      {"click 1 2 left", "1 Click 1,2 b1"},
      {"down", "1 Down b1"},
      {"down right", "1 Down b2"},
      {"up", "1 Up"},
      {"wait 0", "1 Wait 0"},
      {"wait 86400000", "1 Wait 86400000"},
      {"shot menu.png", "1 Shot menu.png"},
      {"text menu.txt", "1 Text menu.txt"},
      {"plug A", "1 Plug A"},
      {"unplug", "1 Unplug"},
      {"fly", "1 Fly"},
      {"fly 7", "1 Fly 7"},
      {"  \tkey ENTER\r", "1 Keys 13"},
      {"# only a comment", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) {
    const backends::ParsedScript parsed = ParseScript(c.line);
    // An error line of 0 means success, as real lines count from 1.
    EXPECT_EQ(parsed.error_line, 0u) << c.line << ": " << parsed.error;
    std::string got;
    // All commands are joined, so a surplus one also breaks the match.
    for (const auto& command : parsed.commands) got += Describe(command);
    EXPECT_EQ(got, c.want) << c.line;
  }
}

TEST(ParseScript, TheFirstBadLineIsNamedAndNothingIsKept) {
  // A wait too long for a 64-bit integer must give the same message as one just over the limit, so
  // overflow may not pass as a small number or as bad syntax.
  const struct {
    const char* script;
    size_t line;
    const char* error;
  } cases[] = {
      {"key ENTER\nkey NOPE\n", 2, "unknown key 'NOPE'"},
      {"key\n", 1, "key takes one key name"},
      {"key a b\n", 1, "key takes one key name"},
      {"type\n", 1, "type needs text"},
      {"burst\n", 1, "burst needs text"},
      {"jump 3\n", 1, "unknown command 'jump'"},
      {"\n# comment\nmove 10\n", 3, "move takes X Y"},
      {"move 1 2 3\n", 1, "move takes X Y"},
      {"click 1 x\n", 1, "click takes X Y [left|right]"},
      {"click 1 2 middle\n", 1, "button must be left or right"},
      {"down middle\n", 1, "button must be left or right"},
      {"down left right\n", 1, "down takes [left|right]"},
      {"up now\n", 1, "up takes no arguments"},
      {"wait -5\n", 1, "wait takes MS"},
      {"wait 5s\n", 1, "wait takes MS"},
      {"key a\nwait 86400001\n", 2, "wait takes at most 86400000 ms (24 hours)"},
      {"wait 99999999999999999999999\n", 1, "wait takes at most 86400000 ms (24 hours)"},
      {"shot\n", 1, "shot takes one name"},
      {"text a b\n", 1, "text takes one name"},
      {"plug\n", 1, "plug takes one name"},
      {"unplug A\n", 1, "unplug takes no arguments"},
      {"fly 1 2\n", 1, "fly takes [SEED]"},
      {"fly x\n", 1, "fly takes a whole-number seed"},
      {"fly -1\n", 1, "fly takes a whole-number seed"},
  };
  for (const auto& c : cases) {
    const backends::ParsedScript parsed = ParseScript(c.script);
    EXPECT_EQ(parsed.error_line, c.line) << c.script;
    EXPECT_EQ(parsed.error, c.error) << c.script;
    // In "key ENTER\nkey NOPE\n" the first line is valid, yet its command must be dropped too.
    EXPECT_TRUE(parsed.commands.empty()) << c.script;
  }
}

TEST(ParseScript, LinesAreCountedAcrossBlankLinesAndComments) {
  const backends::ParsedScript parsed = ParseScript("\n# set-up\nkey a\r\n\n  up\n");
  // A fatal check, because the next lines index the first two commands.
  ASSERT_EQ(parsed.commands.size(), 2u);
  EXPECT_EQ(Describe(parsed.commands[0]), "3 Keys 97");
  EXPECT_EQ(Describe(parsed.commands[1]), "5 Up");
}

}  // namespace
