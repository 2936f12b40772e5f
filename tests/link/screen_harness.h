// Runs a screen of the link in this process on the headless back end: a script for the keys, a
// simulated unit behind the port, and the screen's texts, pixels and sounds to look at.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends/headless.h"
#include "backends/png_writer.h"
#include "link/link_support.h"
#include "link/unit_link.h"
#include "pointer/pointer.h"
#include "runtime/system.h"
#include "surface/graphics.h"

namespace link_test {

class ScreenHarness : public SimBusFixture {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(units_.Dir());
    SimBusFixture::SetUp();
  }
  void TearDown() override {
    if (backend_) {
      pointer::PointerShutdown();
      runtime::ReleaseBackend();
    }
    surface::ResetSurface();
    SimBusFixture::TearDown();
    std::filesystem::current_path(old_cwd_);
  }
  // Starts the screen's world: graphics mode, the pointer, and the script.
  void Start(const std::string& script) {
    surface::ResetSurface();
    backends::HeadlessConfig config;
    config.script_text = script;
    config.throw_on_script_end = true;
    config.clock = "2026-06-13T10:30";
    config.shots_dir = KSTX_BINARY_DIR;
    std::string error;
    auto b = backends::HeadlessBackend::Create(config, &error);
    ASSERT_TRUE(b) << error;
    backend_ = b.get();
    runtime::InstallBackend(std::move(b));
    sim::UnitsFolder folder(units_.Dir());
    const std::string units = units_.Dir();
    backend_->SetHooks({[units](const std::string& name) { sim::PlugUnit(units, name, nullptr); },
                        [units] { sim::UnplugUnit(units, nullptr); }, nullptr});
    pointer::PointerModuleStart();
    surface::SetGraphMode(surface::kDriverMode);
    pointer::PreparePointer();
  }
  static const surface::DrawnText* FindText(const std::string& text) {
    for (const auto& t : surface::TextInventory()) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }
  static std::vector<uint8_t> Pixels() {
    const auto& f = surface::Framebuffer();
    return std::vector<uint8_t>(f.begin(), f.end());
  }
  static int Pixel(int x, int y) {
    return surface::Framebuffer()[static_cast<size_t>(y * surface::kWidth + x)];
  }
  static void Shot(const std::string& name) {
    std::string error;
    EXPECT_TRUE(backends::WritePng(std::string(KSTX_BINARY_DIR) + "/" + name, &error)) << error;
  }
  // How often the failure signal (1000 Hz, then 500 Hz) sounded.
  int FailureSignals() const {
    int n = 0;
    const auto& s = backend_->Sounds();
    for (size_t i = 0; i + 1 < s.size(); ++i) n += s[i].hz == 1000 && s[i + 1].hz == 500;
    return n;
  }
  backends::HeadlessBackend* backend_ = nullptr;
  std::filesystem::path old_cwd_;
};

}  // namespace link_test
