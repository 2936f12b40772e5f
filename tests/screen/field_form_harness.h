// Runs the field form in this process on the headless back end: graphics mode, the pointer
// module started as the program starts it, and a wrapper round the back end that adds up the
// program's own delays, so that pauses can be measured apart from the virtual milliseconds the
// headless back end lets pass while the program polls during a script wait.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless.h"
#include "pointer/pointer.h"
#include "runtime/system.h"
#include "surface/graphics.h"

// A script for code that reads no input: the pointer module still polls the mouse.
constexpr const char* kIdle = "wait 86400000\n";

struct ToneEvent {
  uint64_t delayed_ms;  // the program's own delays so far
  uint64_t clock_ms;    // the virtual clock
  int hz;
};

class DelayCountingBackend : public platform::Backend {
 public:
  explicit DelayCountingBackend(std::unique_ptr<backends::HeadlessBackend> inner)
      : inner_(std::move(inner)) {}
  std::string Name() const override { return inner_->Name(); }
  bool KeyPressed() override { return inner_->KeyPressed(); }
  uint8_t ReadKey() override { return inner_->ReadKey(); }
  void DiscardKeys() override { inner_->DiscardKeys(); }
  bool MouseDriverInstalled() override { return inner_->MouseDriverInstalled(); }
  uint16_t MouseReset() override { return inner_->MouseReset(); }
  void MouseRead(int16_t& x, int16_t& y, int16_t& b) override { inner_->MouseRead(x, y, b); }
  void MouseSetPosition(int16_t x, int16_t y) override { inner_->MouseSetPosition(x, y); }
  void MouseSetRangeX(int16_t a, int16_t b) override { inner_->MouseSetRangeX(a, b); }
  void MouseSetRangeY(int16_t a, int16_t b) override { inner_->MouseSetRangeY(a, b); }
  void MouseSetShape(int16_t x, int16_t y, const uint16_t m[32]) override {
    inner_->MouseSetShape(x, y, m);
  }
  void MouseSetPage(int16_t p) override { inner_->MouseSetPage(p); }
  void MouseShowDriverPointer() override { inner_->MouseShowDriverPointer(); }
  void MouseHideDriverPointer() override { inner_->MouseHideDriverPointer(); }
  void Sound(int hz) override {
    tones.push_back({delayed, inner_->Milliseconds(), hz});
    inner_->Sound(hz);
  }
  void NoSound() override {
    tones.push_back({delayed, inner_->Milliseconds(), 0});
    inner_->NoSound();
  }
  void Delay(int ms) override {
    if (on_delay) on_delay(ms);
    if (ms > 0) delayed += static_cast<uint64_t>(ms);
    inner_->Delay(ms);
  }
  uint64_t Milliseconds() override { return inner_->Milliseconds(); }
  platform::DateTime Now() override { return inner_->Now(); }
  void Present() override {}

  uint64_t delayed = 0;
  std::vector<ToneEvent> tones;
  std::function<void(int ms)> on_delay;  // called at the start of every delay

 private:
  std::unique_ptr<backends::HeadlessBackend> inner_;
};

// One headless session: install with a script, then run the code under test.
class HeadlessSession {
 public:
  explicit HeadlessSession(const std::string& script, const std::string& shots_dir = "",
                           platform::ScriptHooks hooks = {}) {
    backends::HeadlessConfig c;
    // The pointer module polls the mouse while it starts; the script begins after that.
    c.script_text = "wait 50\n" + script;
    c.script_name = "form.script";
    c.throw_on_script_end = true;
    c.clock = "2026-03-07T14:05";
    c.shots_dir = shots_dir.empty() ? ::testing::TempDir() : shots_dir;
    std::string error;
    auto headless = backends::HeadlessBackend::Create(c, &error);
    if (!headless) {
      ADD_FAILURE() << error;
      headless = backends::HeadlessBackend::Create(backends::HeadlessConfig{}, &error);
    }
    headless->SetHooks(std::move(hooks));
    auto wrapper = std::make_unique<DelayCountingBackend>(std::move(headless));
    backend_ = wrapper.get();
    runtime::InstallBackend(std::move(wrapper));
    surface::ResetSurface();
    pointer::PointerModuleStart();
    surface::SetGraphMode(surface::kDriverMode);
    pointer::PreparePointer();
  }
  ~HeadlessSession() {
    pointer::HidePointer();
    runtime::ReleaseBackend();
  }
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  DelayCountingBackend& Backend() { return *backend_; }

  // The tones of one frequency.
  std::vector<ToneEvent> Tones(int hz) const {
    std::vector<ToneEvent> out;
    for (const auto& t : backend_->tones) {
      if (t.hz == hz) out.push_back(t);
    }
    return out;
  }

 private:
  DelayCountingBackend* backend_;
};
