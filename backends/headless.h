// The headless back end: no window, input from a script, a virtual clock that delays advance at
// once, PNG screenshots and the text inventory on request, and a log of the speaker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/mouse_driver.h"
#include "backends/script.h"
#include "backends/touch_pad.h"
#include "files/output_file.h"
#include "platform/script_hooks.h"
#include "runtime/system.h"

namespace backends {

// Thrown instead of ending the program when the script runs out (tests ask for this).
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the input script ended while the program waited") {}
};

constexpr int kExitScriptEnded = 125;

struct HeadlessConfig {
  std::string script_text;             // the script itself
  std::string script_name = "script";  // for messages
  std::string shots_dir = ".";
  std::shared_ptr<files::OutputFile> sound_log;  // for "<ms> <Hz>" lines; null: none
  std::string clock;                             // YYYY-MM-DDTHH:MM; empty: the system clock
  bool throw_on_script_end = false;              // tests: throw ScriptExhausted instead of exit 125
  bool mouse_driver = true;                      // a mouse driver is installed
  // Touch targets for the keys each wait takes, in a strip beside the screen as on a 7-inch
  // 800 x 480 display: screenshots show them, the text inventory lists them, a click on one
  // types its keys.
  bool touch = false;
};

struct SoundEvent {
  uint64_t ms;
  int hz;  // 0: silence
};

class HeadlessBackend : public MouseDriverBackend {
 public:
  // Parses the script and sets the clock; on a bad line returns null and sets error to
  // "FILE:LINE: reason".
  static std::unique_ptr<HeadlessBackend> Create(const HeadlessConfig& config, std::string* error);
  ~HeadlessBackend() override;

  std::string Name() const override { return "headless"; }
  bool KeyPressed() override;
  uint8_t ReadKey() override;
  void DiscardKeys() override;
  void OfferKeys(const platform::KeyOffer& offer) override;
  bool MouseDriverInstalled() override { return config_.mouse_driver; }
  void MouseRead(int16_t& x, int16_t& y, int16_t& buttons) override;
  void Sound(int hz) override;
  void NoSound() override;
  void Delay(int ms) override;
  uint64_t Milliseconds() override { return now_ms_; }
  platform::DateTime Now() override;
  void Present() override {}

  void SetHooks(platform::ScriptHooks hooks) { hooks_ = std::move(hooks); }
  // The sound log is created after the script was read and checked.
  void SetSoundLog(std::shared_ptr<files::OutputFile> log) { config_.sound_log = std::move(log); }
  const std::vector<SoundEvent>& Sounds() const { return sounds_; }
  bool ScriptFinished() const;
  int16_t ButtonsDown() const { return buttons_; }

 private:
  HeadlessBackend(HeadlessConfig config, std::vector<ScriptCommand> commands, int64_t clock_base_s);
  void Advance(bool from_blocking_read);  // runs one script command, or ends the script
  void TypeNextKey();                     // the next key of the Keys command under way
  void RunCommand(const ScriptCommand& c);
  void LogSound(int hz);

  HeadlessConfig config_;
  std::vector<ScriptCommand> commands_;
  size_t next_ = 0;
  size_t next_key_ = 0;  // progress through the keys of commands_[next_]
  std::vector<uint8_t> keys_;
  int16_t buttons_ = 0;
  bool mouse_change_unseen_ = false;  // the program has not read the mouse since it changed
  bool release_pending_ = false;      // a click's release comes with the next advance
  int unseen_checks_ = 0;
  int reads_without_keys_ = 0;  // reads of the mouse since the program last looked at the keys
  int click_reads_ = 0;         // reads of the mouse that saw a click's button down
  int click_checks_ = 0;        // looks for a key while a click's release waits
  uint64_t now_ms_ = 0;
  uint64_t wait_until_ = 0;
  uint64_t wait_start_ms_ = 0;  // when the wait under way began
  uint64_t last_check_ms_ = 0;  // the clock at the last look for input during it
  int64_t clock_base_s_;        // seconds since the epoch, local time, at ms 0
  int current_hz_ = 0;
  std::vector<SoundEvent> sounds_;
  platform::ScriptHooks hooks_;
  std::unique_ptr<TouchPad> touch_;  // null without touch targets
};

}  // namespace backends
