// A graphics screen driven by the headless back end: a script for the keyboard and mouse, the
// pointer prepared as at start-up, and helpers to look at pixels and the text inventory.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/headless.h"
#include "backends/png_writer.h"
#include "pointer/pointer.h"
#include "runtime/system.h"
#include "surface/graphics.h"

class HeadlessScreen {
 public:
  explicit HeadlessScreen(const std::string& script, bool mouse_driver = true,
                          bool prepare_pointer = true) {
    surface::ResetSurface();
    backends::HeadlessConfig config;
    config.script_text = script;
    config.throw_on_script_end = true;
    config.mouse_driver = mouse_driver;
    config.clock = "2024-05-01T10:00";
    config.shots_dir = KSTX_BINARY_DIR;
    std::string error;
    auto b = backends::HeadlessBackend::Create(config, &error);
    if (!b) {
      ADD_FAILURE() << error;
      return;
    }
    backend_ = b.get();
    runtime::InstallBackend(std::move(b));
    pointer::PointerModuleStart();
    if (prepare_pointer) pointer::PreparePointer();
  }
  ~HeadlessScreen() {
    pointer::PointerShutdown();
    runtime::ReleaseBackend();
    surface::ResetSurface();
  }
  HeadlessScreen(const HeadlessScreen&) = delete;
  HeadlessScreen& operator=(const HeadlessScreen&) = delete;

  backends::HeadlessBackend& Backend() { return *backend_; }

  static int Pixel(int x, int y) {
    return surface::Framebuffer()[static_cast<size_t>(y * surface::kWidth + x)];
  }
  static std::vector<uint8_t> Pixels() {
    const auto& f = surface::Framebuffer();
    return std::vector<uint8_t>(f.begin(), f.end());
  }
  // The texts in the inventory, with their top-left corner and colour.
  static const surface::DrawnText* FindText(const std::string& text) {
    for (const auto& t : surface::TextInventory()) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }
  // Writes a screenshot next to the test binaries, for looking at.
  static void Shot(const std::string& name) {
    std::string error;
    EXPECT_TRUE(backends::WritePng(std::string(KSTX_BINARY_DIR) + "/" + name, &error)) << error;
  }

 private:
  backends::HeadlessBackend* backend_ = nullptr;
};
