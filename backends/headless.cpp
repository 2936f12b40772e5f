#include "backends/headless.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "backends/png_writer.h"
#include "platform/graphics.h"

namespace platform {

struct HeadlessBackend::Command {
  enum class Op { Keys, Burst, Move, Down, Up, Click, Wait, Shot, Text, Plug, Unplug, Fly };
  Op op = Op::Keys;
  std::vector<uint8_t> keys;  // Keys: one key each (a key may be two characters)
  std::vector<size_t> key_ends;
  int x = 0, y = 0;
  int16_t button = 1;
  uint64_t ms = 0;
  std::string arg;
  bool has_seed = false;
  uint64_t seed = 0;
  size_t line = 0;
  size_t key_index = 0;  // progress through Keys
};

namespace {

constexpr int kClickReads = 3;

bool KeyByName(const std::string& name, std::vector<uint8_t>& out) {
  static const struct {
    const char* name;
    uint8_t first, second;
  } named[] = {
      {"ENTER", 13, 0}, {"ESC", 27, 0},  {"BACKSPACE", 8, 0}, {"TAB", 9, 0},    {"SPACE", ' ', 0},
      {"UP", 0, 72},    {"DOWN", 0, 80}, {"LEFT", 0, 75},     {"RIGHT", 0, 77}, {"HOME", 0, 71},
      {"END", 0, 79},   {"PGUP", 0, 73}, {"PGDN", 0, 81},     {"INS", 0, 82},   {"DEL", 0, 83},
      {"F1", 0, 59},    {"F2", 0, 60},   {"F3", 0, 61},       {"F4", 0, 62},    {"F5", 0, 63},
      {"F6", 0, 64},    {"F7", 0, 65},   {"F8", 0, 66},       {"F9", 0, 67},    {"F10", 0, 68}};
  if (name.size() == 1) {
    out.push_back(static_cast<uint8_t>(name[0]));
    return true;
  }
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& k : named) {
    if (upper == k.name) {
      out.push_back(k.first);
      if (k.first == 0) out.push_back(k.second);
      return true;
    }
  }
  return false;
}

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
    if (t[0] == '#') break;
    w.push_back(t);
  }
  return w;
}

}  // namespace

HeadlessBackend::HeadlessBackend(HeadlessConfig config) : config_(std::move(config)) {}
HeadlessBackend::~HeadlessBackend() {
  NoSound();
}

std::unique_ptr<HeadlessBackend> HeadlessBackend::Create(const HeadlessConfig& config,
                                                         std::string* error) {
  std::unique_ptr<HeadlessBackend> b(new HeadlessBackend(config));
  auto fail = [&](size_t line, const std::string& why) {
    if (error) *error = config.script_name + ":" + std::to_string(line) + ": " + why;
    return nullptr;
  };
  if (!config.clock.empty()) {
    if (!ParseClockText(config.clock, &b->clock_base_s_)) {
      if (error) *error = "bad clock '" + config.clock + "' (expected YYYY-MM-DDTHH:MM)";
      return nullptr;
    }
  } else {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    b->clock_base_s_ = static_cast<int64_t>(t) + local.tm_gmtoff;
  }
  std::istringstream in(config.script_text);
  std::string raw;
  size_t line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    size_t p = raw.find_first_not_of(" \t");
    if (p == std::string::npos || raw[p] == '#') continue;
    const size_t sp = raw.find_first_of(" \t", p);
    const std::string verb = raw.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
    const std::string rest = sp == std::string::npos ? "" : raw.substr(sp + 1);
    const std::vector<std::string> args = Words(rest);
    Command c;
    c.line = line;
    long long a = 0, bb = 0;
    std::istringstream rest_words(rest);
    std::string first_word, second_word;
    rest_words >> first_word >> second_word;
    if (verb == "key" && first_word == "#" && second_word.empty()) {
      c.op = Command::Op::Keys;  // the key '#', which elsewhere starts a comment
      c.keys.push_back('#');
      c.key_ends.push_back(1);
    } else if (verb == "key") {
      if (args.size() != 1) return fail(line, "key takes one key name");
      c.op = Command::Op::Keys;
      if (!KeyByName(args[0], c.keys)) return fail(line, "unknown key '" + args[0] + "'");
      c.key_ends.push_back(c.keys.size());
    } else if (verb == "type" || verb == "burst") {
      if (rest.empty()) return fail(line, verb + " needs text");
      c.op = verb == "type" ? Command::Op::Keys : Command::Op::Burst;
      for (char ch : rest) {
        c.keys.push_back(static_cast<uint8_t>(ch));
        c.key_ends.push_back(c.keys.size());
      }
    } else if (verb == "move" || verb == "click") {
      if (args.size() < 2 || args.size() > (verb == "click" ? 3u : 2u) || !ParseInt(args[0], a) ||
          !ParseInt(args[1], bb)) {
        return fail(line, verb + " takes X Y" + (verb == "click" ? " [left|right]" : ""));
      }
      c.op = verb == "move" ? Command::Op::Move : Command::Op::Click;
      c.x = Coordinate(a);
      c.y = Coordinate(bb);
      if (args.size() == 3) {
        if (args[2] == "right") {
          c.button = 2;
        } else if (args[2] != "left") {
          return fail(line, "button must be left or right");
        }
      }
    } else if (verb == "down") {
      c.op = Command::Op::Down;
      if (args.size() > 1) return fail(line, "down takes [left|right]");
      if (args.size() == 1) {
        if (args[0] == "right") {
          c.button = 2;
        } else if (args[0] != "left") {
          return fail(line, "button must be left or right");
        }
      }
    } else if (verb == "up") {
      if (!args.empty()) return fail(line, "up takes no arguments");
      c.op = Command::Op::Up;
    } else if (verb == "wait") {
      if (args.size() != 1 || args[0].find_first_not_of("0123456789") != std::string::npos) {
        return fail(line, "wait takes MS");
      }
      errno = 0;
      const unsigned long long ms = std::strtoull(args[0].c_str(), nullptr, 10);
      if (errno == ERANGE || ms > kLongestWaitMs) {
        return fail(line,
                    "wait takes at most " + std::to_string(kLongestWaitMs) + " ms (24 hours)");
      }
      c.op = Command::Op::Wait;
      c.ms = ms;
    } else if (verb == "shot" || verb == "text" || verb == "plug") {
      if (args.size() != 1) return fail(line, verb + " takes one name");
      c.op = verb == "shot"   ? Command::Op::Shot
             : verb == "text" ? Command::Op::Text
                              : Command::Op::Plug;
      c.arg = args[0];
    } else if (verb == "unplug") {
      if (!args.empty()) return fail(line, "unplug takes no arguments");
      c.op = Command::Op::Unplug;
    } else if (verb == "fly") {
      if (args.size() > 1) return fail(line, "fly takes [SEED]");
      c.op = Command::Op::Fly;
      if (args.size() == 1) {
        if (!ParseInt(args[0], a) || a < 0) return fail(line, "fly takes a whole-number seed");
        c.has_seed = true;
        c.seed = static_cast<uint64_t>(a);
      }
    } else {
      return fail(line, "unknown command '" + verb + "'");
    }
    b->commands_.push_back(std::move(c));
  }
  return b;
}

bool HeadlessBackend::ScriptFinished() const {
  return next_ >= commands_.size() && !release_pending_ && now_ms_ >= wait_until_;
}

int16_t HeadlessBackend::ClampX(int v) const {
  return static_cast<int16_t>(std::max<int>(range_x1_, std::min<int>(range_x2_, v)));
}
int16_t HeadlessBackend::ClampY(int v) const {
  return static_cast<int16_t>(std::max<int>(range_y1_, std::min<int>(range_y2_, v)));
}

// One step of the script, taken when the program looks for input and finds none. A change of
// the mouse is left for the program to see before the next command runs, so that a screenshot
// after a move shows the pointer where it went.
void HeadlessBackend::Advance(bool from_blocking_read) {
  if (mouse_change_unseen_ && !from_blocking_read && ++unseen_checks_ < 3) return;
  mouse_change_unseen_ = false;
  unseen_checks_ = 0;
  if (release_pending_) {
    // A click's button stays down for a few reads of the mouse, so that the program sees it
    // in its wait loop and again when it waits for the release.
    if (!from_blocking_read && click_reads_ < kClickReads && ++click_checks_ < 10) return;
    release_pending_ = false;
    buttons_ = 0;
    mouse_change_unseen_ = true;
    return;
  }
  if (now_ms_ < wait_until_) {
    // A blocking read lets the wait pass at once. A program that polls lets it pass with its
    // own delays, and by a millisecond a look when it looks without delaying; after the first
    // second the least step between two looks grows with the time the wait has run, so that
    // even the longest wait is over within some ten thousand looks, while the program still
    // sees the time pass.
    if (from_blocking_read) {
      now_ms_ = wait_until_;
    } else {
      const uint64_t step = 1 + (now_ms_ - wait_start_ms_) / 1024;
      now_ms_ = std::min(wait_until_, std::max(now_ms_, last_check_ms_ + step));
    }
    last_check_ms_ = now_ms_;
    return;
  }
  if (next_ < commands_.size()) {
    Command& c = commands_[next_];
    if (c.op == Command::Op::Keys) {  // typed keys come one per input wait
      const size_t begin = c.key_index == 0 ? 0 : c.key_ends[c.key_index - 1];
      keys_.insert(keys_.end(), c.keys.begin() + static_cast<long>(begin),
                   c.keys.begin() + static_cast<long>(c.key_ends[c.key_index]));
      if (++c.key_index >= c.key_ends.size()) ++next_;
      return;
    }
    ++next_;
    RunCommand(c);
    return;
  }
  std::fflush(stdout);
  if (config_.throw_on_script_end) throw ScriptExhausted();
  std::fprintf(stderr, "%s: the script ended while the program waits for input\n",
               config_.script_name.c_str());
  ProgramExit(kExitScriptEnded);
}

void HeadlessBackend::RunCommand(const Command& c) {
  switch (c.op) {
    case Command::Op::Keys:
    case Command::Op::Burst:
      keys_.insert(keys_.end(), c.keys.begin(), c.keys.end());
      break;
    case Command::Op::Move:
      mouse_x_ = ClampX(c.x);
      mouse_y_ = ClampY(c.y);
      mouse_change_unseen_ = true;
      break;
    case Command::Op::Down:
      buttons_ = static_cast<int16_t>(buttons_ | c.button);
      mouse_change_unseen_ = true;
      break;
    case Command::Op::Up:
      buttons_ = 0;
      mouse_change_unseen_ = true;
      break;
    case Command::Op::Click:
      mouse_x_ = ClampX(c.x);
      mouse_y_ = ClampY(c.y);
      buttons_ = c.button;
      release_pending_ = true;
      click_reads_ = 0;
      click_checks_ = 0;
      mouse_change_unseen_ = true;
      break;
    case Command::Op::Wait:
      wait_start_ms_ = last_check_ms_ = now_ms_;
      wait_until_ = now_ms_ + c.ms;
      break;
    case Command::Op::Shot:
    case Command::Op::Text: {
      const std::string path = config_.shots_dir + "/" + c.arg;
      std::string error;
      const bool written = c.op == Command::Op::Shot
                               ? gfx::WritePng(path, &error)
                               : WriteOutput(path, gfx::TextInventoryDump(), &error);
      if (!written) FailOutput(config_.script_name + ":" + std::to_string(c.line) + ": " + error);
      break;
    }
    case Command::Op::Plug:
      if (hooks_.plug) {
        hooks_.plug(c.arg);
      } else {
        std::fprintf(stderr, "%s:%zu: no simulated units to plug\n", config_.script_name.c_str(),
                     c.line);
      }
      break;
    case Command::Op::Unplug:
      if (hooks_.unplug) hooks_.unplug();
      break;
    case Command::Op::Fly:
      if (hooks_.fly) {
        hooks_.fly(c.has_seed ? std::optional<uint64_t>(c.seed) : std::nullopt);
      } else {
        std::fprintf(stderr, "%s:%zu: no simulated units to fly\n", config_.script_name.c_str(),
                     c.line);
      }
      break;
  }
}

bool HeadlessBackend::KeyPressed() {
  reads_without_keys_ = 0;
  if (keys_.empty()) Advance(false);
  return !keys_.empty();
}

uint8_t HeadlessBackend::ReadKey() {
  reads_without_keys_ = 0;
  while (keys_.empty()) Advance(true);
  const uint8_t k = keys_.front();
  keys_.erase(keys_.begin());
  return k;
}

void HeadlessBackend::DiscardKeys() {
  keys_.clear();
}

uint16_t HeadlessBackend::MouseReset() {
  range_x1_ = 0;
  range_x2_ = 639;
  range_y1_ = 0;
  range_y2_ = 199;
  mouse_x_ = 320;
  mouse_y_ = 100;
  return config_.mouse_driver ? 0xFFFF : 0;
}

// Reading the mouse is a wait for input while a button is held (the program waits for its
// release); single reads (reset, show) must not move the script on. Keys that wait hold the
// script back only while the program looks at them between its reads: a program that waits
// for the release alone never takes them. And a program that reads the mouse again and again
// without looking at the keys waits for a press. Both would wait for ever.
void HeadlessBackend::MouseRead(int16_t& x, int16_t& y, int16_t& buttons) {
  constexpr int kReadsAlone = 10000;  // far more than any loop of the program reads between two
                                      // looks at the keys
  const bool reads_alone = ++reads_without_keys_ >= kReadsAlone;
  if ((buttons_ != 0 && keys_.empty()) || reads_alone) {
    reads_without_keys_ = 0;
    Advance(false);
  }
  x = mouse_x_;
  y = mouse_y_;
  buttons = buttons_;
  if (release_pending_) ++click_reads_;
  mouse_change_unseen_ = false;
  unseen_checks_ = 0;
}

void HeadlessBackend::MouseSetPosition(int16_t x, int16_t y) {
  mouse_x_ = ClampX(x);
  mouse_y_ = ClampY(y);
}

void HeadlessBackend::MouseSetRangeX(int16_t x1, int16_t x2) {
  range_x1_ = std::min(x1, x2);
  range_x2_ = std::max(x1, x2);
  mouse_x_ = ClampX(mouse_x_);
}

void HeadlessBackend::MouseSetRangeY(int16_t y1, int16_t y2) {
  range_y1_ = std::min(y1, y2);
  range_y2_ = std::max(y1, y2);
  mouse_y_ = ClampY(mouse_y_);
}

void HeadlessBackend::LogSound(int hz) {
  if (hz == current_hz_) return;
  current_hz_ = hz;
  sounds_.push_back({now_ms_, hz});
  if (config_.sound_log) {
    config_.sound_log->Write(std::to_string(now_ms_) + " " + std::to_string(hz) + "\n");
    config_.sound_log->Flush();  // each line at once: a run that is killed keeps them
  }
}

void HeadlessBackend::Sound(int hz) {
  LogSound(hz > 0 ? hz : 0);
}
void HeadlessBackend::NoSound() {
  LogSound(0);
}
void HeadlessBackend::Delay(int ms) {
  if (ms <= 0) return;
  now_ms_ += static_cast<uint64_t>(ms);
}

DateTime HeadlessBackend::Now() {
  const auto t = static_cast<std::time_t>(clock_base_s_ + static_cast<int64_t>(now_ms_ / 1000));
  std::tm tm{};
  gmtime_r(&t, &tm);
  return DateTimeFromTm(tm, static_cast<int>((now_ms_ % 1000) / 10));
}

}  // namespace platform
