/*
 * Turns script text into a list of commands, or into the first error and its line number.
 * ParseScript splits each line into a verb and the untouched rest; ParseCommand checks the
 * arguments for that verb and fills in one ScriptCommand. Parsing stops at the first bad line and
 * drops the commands gathered so far, so a caller gets the whole script or none of it.
 */
#include "backends/script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/dos_keys.h"

namespace backends {
namespace {

// A key by its name: one character is itself, a longer name is a key of the DOS key table.
bool KeyByName(const std::string& name, std::vector<uint8_t>& out) {
  if (name.size() == 1) {
    out.push_back(static_cast<uint8_t>(name[0]));
    return true;
  }
  platform::DosKey key;
  if (!platform::DosKeyNamed(name, &key)) return false;
  const std::vector<uint8_t> codes = platform::DosKeyCodes(key);
  out.insert(out.end(), codes.begin(), codes.end());
  return true;
}

// The whole word must be a decimal number: for 12x, end stops at the x and the word is refused.
// errno is cleared first because strtoll sets it on overflow but does not reset it on success.
bool ParseInt(const std::string& s, long long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtoll(s.c_str(), &end, 10);
  return end && *end == '\0' && errno == 0;
}

// A pixel coordinate, kept to a range where every sum over it stays an int: the mouse's range
// clamps it to the screen anyway.
int Coordinate(long long v) {
  return static_cast<int>(std::max(-100000LL, std::min(100000LL, v)));
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  std::string t;
  while (in >> t) {
    // Only a # at the start of a word opens a comment; a#b stays one word.
    if (t[0] == '#') break;
    w.push_back(t);
  }
  return w;
}

// "left" or "right" into c.button; false for anything else.
bool ParseButton(const std::string& word, ScriptCommand& c) {
  if (word == "right") {
    c.button = 2;
    return true;
  }
  // For left, c.button is not touched: it relies on the default of 1 in ScriptCommand.
  return word == "left";
}

// One line's command, from its verb and the rest of the line; the reason when the line is bad.
bool ParseCommand(const std::string& verb, const std::string& rest, ScriptCommand& c,
                  std::string* why) {
  // Sets the reason and returns false, so that a bad line can be refused in one return statement.
  auto fail = [why](const std::string& reason) {
    *why = reason;
    return false;
  };
  // args has comments removed, while rest keeps the raw text that type and burst need.
  const std::vector<std::string> args = Words(rest);
  long long a = 0, b = 0;
  std::istringstream rest_words(rest);
  std::string first_word, second_word;
  rest_words >> first_word >> second_word;
  // Words would drop the # and leave no argument, so this test must come before the general key
  // branch. With more text after it, as in key # note, the # is a comment again and the line fails
  // for want of a key name.
  if (verb == "key" && first_word == "#" && second_word.empty()) {
    c.op = ScriptCommand::Op::Keys;  // the key '#', which elsewhere starts a comment
    c.keys.push_back('#');
    c.key_ends.push_back(1);
  } else if (verb == "key") {
    if (args.size() != 1) return fail("key takes one key name");
    c.op = ScriptCommand::Op::Keys;
    if (!KeyByName(args[0], c.keys)) return fail("unknown key '" + args[0] + "'");
    // An end is the total number of codes so far, so a key of two codes gives 2.
    c.key_ends.push_back(c.keys.size());
  } else if (verb == "type" || verb == "burst") {
    if (rest.empty()) return fail(verb + " needs text");
    c.op = verb == "type" ? ScriptCommand::Op::Keys : ScriptCommand::Op::Burst;
    // The text is taken as it stands, spaces and # included, with one code and one end per
    // character: ab gives ends 1 and 2.
    for (char ch : rest) {
      c.keys.push_back(static_cast<uint8_t>(ch));
      c.key_ends.push_back(c.keys.size());
    }
  } else if (verb == "move" || verb == "click") {
    if (args.size() < 2 || args.size() > (verb == "click" ? 3u : 2u) || !ParseInt(args[0], a) ||
        !ParseInt(args[1], b)) {
      return fail(verb + " takes X Y" + (verb == "click" ? " [left|right]" : ""));
    }
    c.op = verb == "move" ? ScriptCommand::Op::Move : ScriptCommand::Op::Click;
    c.x = Coordinate(a);
    c.y = Coordinate(b);
    if (args.size() == 3 && !ParseButton(args[2], c)) return fail("button must be left or right");
  } else if (verb == "down") {
    c.op = ScriptCommand::Op::Down;
    if (args.size() > 1) return fail("down takes [left|right]");
    if (args.size() == 1 && !ParseButton(args[0], c)) return fail("button must be left or right");
  } else if (verb == "up") {
    if (!args.empty()) return fail("up takes no arguments");
    c.op = ScriptCommand::Op::Up;
  } else if (verb == "wait") {
    // Digits only, since strtoull would accept a minus sign and wrap the value round to a huge
    // one.
    if (args.size() != 1 || args[0].find_first_not_of("0123456789") != std::string::npos) {
      return fail("wait takes MS");
    }
    errno = 0;
    const unsigned long long ms = std::strtoull(args[0].c_str(), nullptr, 10);
    if (errno == ERANGE || ms > kLongestWaitMs) {
      return fail("wait takes at most " + std::to_string(kLongestWaitMs) + " ms (24 hours)");
    }
    c.op = ScriptCommand::Op::Wait;
    c.ms = ms;
  } else if (verb == "shot" || verb == "text" || verb == "plug") {
    if (args.size() != 1) return fail(verb + " takes one name");
    c.op = verb == "shot"   ? ScriptCommand::Op::Shot
           : verb == "text" ? ScriptCommand::Op::Text
                            : ScriptCommand::Op::Plug;
    c.arg = args[0];
  } else if (verb == "unplug") {
    if (!args.empty()) return fail("unplug takes no arguments");
    c.op = ScriptCommand::Op::Unplug;
  } else if (verb == "fly") {
    if (args.size() > 1) return fail("fly takes [SEED]");
    c.op = ScriptCommand::Op::Fly;
    if (args.size() == 1) {
      // The sign is checked before the cast to unsigned, which would turn -1 into a huge seed.
      if (!ParseInt(args[0], a) || a < 0) return fail("fly takes a whole-number seed");
      c.has_seed = true;
      c.seed = static_cast<uint64_t>(a);
    }
  } else {
    return fail("unknown command '" + verb + "'");
  }
  return true;
}

}  // namespace

ParsedScript ParseScript(const std::string& text) {
  ParsedScript parsed;
  std::istringstream in(text);
  std::string raw;
  size_t line = 0;
  while (std::getline(in, raw)) {
    // Counted before blank and comment lines are skipped, so the number matches the line in the
    // script.
    ++line;
    // getline leaves the carriage return of a CR LF line end, which would otherwise become part of
    // a typed text.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    const size_t p = raw.find_first_not_of(" \t");
    if (p == std::string::npos || raw[p] == '#') continue;
    const size_t sp = raw.find_first_of(" \t", p);
    const std::string verb = raw.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
    // Just one separator is dropped, so a second space after type is itself typed.
    const std::string rest = sp == std::string::npos ? "" : raw.substr(sp + 1);
    ScriptCommand c;
    c.line = line;
    if (!ParseCommand(verb, rest, c, &parsed.error)) {
      parsed.commands.clear();
      parsed.error_line = line;
      return parsed;
    }
    parsed.commands.push_back(std::move(c));
  }
  return parsed;
}

}  // namespace backends
