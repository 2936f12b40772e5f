#include "backends/headless.h"

#include <cstdio>
#include <ctime>

#include "backends/png_writer.h"
#include "surface/graphics.h"

namespace backends {

namespace {

constexpr int kClickReads = 3;

// The clock's start, in seconds since the epoch as if the local time were UTC: the given
// YYYY-MM-DDTHH:MM, or the system clock when none is given.
bool StartClock(const std::string& clock, int64_t* base_s, std::string* error) {
  if (clock.empty()) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    *base_s = static_cast<int64_t>(t) + local.tm_gmtoff;
    return true;
  }
  if (runtime::ParseClockText(clock, base_s)) return true;
  if (error) *error = "bad clock '" + clock + "' (expected YYYY-MM-DDTHH:MM)";
  return false;
}

}  // namespace

HeadlessBackend::HeadlessBackend(HeadlessConfig config, std::vector<ScriptCommand> commands,
                                 int64_t clock_base_s)
    : config_(std::move(config)), commands_(std::move(commands)), clock_base_s_(clock_base_s) {
  if (config_.touch) touch_ = std::make_unique<TouchPad>(kTouchStripWidth);
}
HeadlessBackend::~HeadlessBackend() {
  NoSound();
}

std::unique_ptr<HeadlessBackend> HeadlessBackend::Create(const HeadlessConfig& config,
                                                         std::string* error) {
  int64_t clock_base_s = 0;
  if (!StartClock(config.clock, &clock_base_s, error)) return nullptr;
  ParsedScript script = ParseScript(config.script_text);
  if (script.error_line != 0) {
    if (error) {
      *error = config.script_name + ":" + std::to_string(script.error_line) + ": " + script.error;
    }
    return nullptr;
  }
  return std::unique_ptr<HeadlessBackend>(
      new HeadlessBackend(config, std::move(script.commands), clock_base_s));
}

bool HeadlessBackend::ScriptFinished() const {
  return next_ >= commands_.size() && !release_pending_ && now_ms_ >= wait_until_;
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
    if (commands_[next_].op == ScriptCommand::Op::Keys) return TypeNextKey();
    RunCommand(commands_[next_++]);
    return;
  }
  std::fflush(stdout);
  if (config_.throw_on_script_end) throw ScriptExhausted();
  std::fprintf(stderr, "kstx: %s: the script ended while the program waits for input\n",
               config_.script_name.c_str());
  runtime::ProgramExit(kExitScriptEnded);
}

// Typed keys come one per input wait.
void HeadlessBackend::TypeNextKey() {
  const ScriptCommand& c = commands_[next_];
  const size_t begin = next_key_ == 0 ? 0 : c.key_ends[next_key_ - 1];
  keys_.insert(keys_.end(), c.keys.begin() + static_cast<long>(begin),
               c.keys.begin() + static_cast<long>(c.key_ends[next_key_]));
  if (++next_key_ >= c.key_ends.size()) {
    ++next_;
    next_key_ = 0;
  }
}

void HeadlessBackend::RunCommand(const ScriptCommand& c) {
  switch (c.op) {
    case ScriptCommand::Op::Keys:
    case ScriptCommand::Op::Burst:
      keys_.insert(keys_.end(), c.keys.begin(), c.keys.end());
      break;
    case ScriptCommand::Op::Move:
      mouse_.MoveTo(c.x, c.y);
      mouse_change_unseen_ = true;
      break;
    case ScriptCommand::Op::Down:
      buttons_ = static_cast<int16_t>(buttons_ | c.button);
      mouse_change_unseen_ = true;
      break;
    case ScriptCommand::Op::Up:
      buttons_ = 0;
      mouse_change_unseen_ = true;
      break;
    case ScriptCommand::Op::Click: {
      // A click on a touch target types its keys, and one on the strip between them does
      // nothing: the program's mouse knows nothing of either.
      std::vector<uint8_t> typed;
      if (touch_ && touch_->Touch(c.x, c.y, &typed)) {
        touch_->Release();  // at once: virtual time has no moment to show it pressed
        keys_.insert(keys_.end(), typed.begin(), typed.end());
        break;
      }
      if (touch_ && c.x >= surface::kWidth) break;
      mouse_.MoveTo(c.x, c.y);
      buttons_ = c.button;
      release_pending_ = true;
      click_reads_ = 0;
      click_checks_ = 0;
      mouse_change_unseen_ = true;
      break;
    }
    case ScriptCommand::Op::Wait:
      wait_start_ms_ = last_check_ms_ = now_ms_;
      wait_until_ = now_ms_ + c.ms;
      break;
    case ScriptCommand::Op::Shot:
    case ScriptCommand::Op::Text: {
      const std::string path = config_.shots_dir + "/" + c.arg;
      std::string error;
      const bool written =
          c.op == ScriptCommand::Op::Shot
              ? backends::WritePng(path, &error, touch_.get())
              : files::WriteOutput(path,
                                   surface::TextInventoryDump() +
                                       (touch_ ? touch_->InventoryDump() : std::string()),
                                   &error);
      if (!written)
        runtime::FailOutput("kstx: " + config_.script_name + ":" + std::to_string(c.line) + ": " +
                            error);
      break;
    }
    case ScriptCommand::Op::Plug:
      if (hooks_.plug) {
        hooks_.plug(c.arg);
      } else {
        std::fprintf(stderr, "kstx: %s:%zu: no simulated units to plug\n",
                     config_.script_name.c_str(), c.line);
      }
      break;
    case ScriptCommand::Op::Unplug:
      if (hooks_.unplug) hooks_.unplug();
      break;
    case ScriptCommand::Op::Fly:
      if (hooks_.fly) {
        hooks_.fly(c.has_seed ? std::optional<uint64_t>(c.seed) : std::nullopt);
      } else {
        std::fprintf(stderr, "kstx: %s:%zu: no simulated units to fly\n",
                     config_.script_name.c_str(), c.line);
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

void HeadlessBackend::OfferKeys(const platform::KeyOffer& offer) {
  if (touch_) touch_->Offer(offer);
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
  x = mouse_.X();
  y = mouse_.Y();
  buttons = buttons_;
  if (release_pending_) ++click_reads_;
  mouse_change_unseen_ = false;
  unseen_checks_ = 0;
}

void HeadlessBackend::LogSound(int hz) {
  if (hz == current_hz_) return;
  current_hz_ = hz;
  sounds_.push_back({now_ms_, hz});
  if (config_.sound_log) files::LogSoundChange(*config_.sound_log, now_ms_, hz);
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

platform::DateTime HeadlessBackend::Now() {
  const auto t = static_cast<std::time_t>(clock_base_s_ + static_cast<int64_t>(now_ms_ / 1000));
  std::tm tm{};
  gmtime_r(&t, &tm);
  return runtime::DateTimeFromTm(tm, static_cast<int>((now_ms_ % 1000) / 10));
}

}  // namespace backends
