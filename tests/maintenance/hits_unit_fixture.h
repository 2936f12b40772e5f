// Runs the one-unit screens in this process: a folder of its own with simulated units behind the
// printer port, and the headless back end on a script. The script's "plug NAME" command takes a
// snapshot of the screen under NAME instead of plugging a unit, so that a test can look at the
// screen while the code under test waits for a key.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless.h"
#include "link/unit_link.h"
#include "platform/port.h"
#include "pointer/pointer.h"
#include "runtime/system.h"
#include "sim/sim_port.h"
#include "sim/units.h"
#include "surface/graphics.h"

namespace unit_screens {

// What the screen showed at one moment.
struct Snapshot {
  std::array<uint8_t, surface::kWidth * surface::kHeight> pixels{};
  std::string inventory;
  int Pixel(int x, int y) const { return pixels[static_cast<size_t>(y * surface::kWidth + x)]; }
};

// Counts the pauses after memory writes: one for every byte or word written.
class WriteCountingPort : public platform::PortBackend {
 public:
  explicit WriteCountingPort(std::unique_ptr<platform::PortBackend> inner)
      : inner_(std::move(inner)) {}
  std::string Name() const override { return inner_->Name(); }
  void WriteData(uint16_t port, uint8_t value) override {
    ++accesses;
    inner_->WriteData(port, value);
  }
  uint8_t ReadStatus(uint16_t port) override {
    ++accesses;
    return inner_->ReadStatus(port);
  }
  void Pause(int ms) override {
    ++writes;
    inner_->Pause(ms);
  }
  int writes = 0;
  long accesses = 0;

 private:
  std::unique_ptr<platform::PortBackend> inner_;
};

// A line of the text inventory: X Y COLOUR "TEXT", the text escaped as the inventory does.
inline std::string At(int x, int y, int colour, const std::string& text) {
  std::string quoted;
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(colour) + " \"" +
         quoted + "\"";
}

inline bool Has(const std::string& inventory, const std::string& line) {
  return ("\n" + inventory).find("\n" + line + "\n") != std::string::npos;
}

class OneUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "kstx-oneunit-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::current_path(dir_);
    std::filesystem::create_directory(dir_ / "units");
    auto port = std::make_unique<WriteCountingPort>(std::make_unique<sim::SimPort>(UnitsDir()));
    port_ = port.get();
    link_ = std::make_unique<unit_link::UnitLink>(std::move(port));
    link_->SelectPort(1);
    link_->ResetBus();
  }
  unit_link::UnitLink& Link() { return *link_; }
  void TearDown() override {
    if (runtime::HaveBackend()) runtime::ReleaseBackend();
    link_.reset();
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string UnitsDir() const { return (dir_ / "units").string(); }
  sim::UnitsFolder Folder() const { return sim::UnitsFolder(UnitsDir()); }

  // A unit in factory state with the changes given, plugged in (and so powered up).
  void PlugUnit(const std::map<int, uint8_t>& bytes = {}, const std::string& fault = "") {
    sim::Image image = sim::FactoryImage(101);
    for (const auto& [address, value] : bytes) image[static_cast<size_t>(address)] = value;
    std::string error;
    ASSERT_TRUE(Folder().SaveImage("u", image, &error)) << error;
    if (!fault.empty()) {
      sim::Fault f;
      ASSERT_TRUE(sim::ParseFault(fault, &f, &error)) << error;
      ASSERT_TRUE(Folder().SaveFault("u", f, &error)) << error;
    }
    ASSERT_TRUE(sim::PlugUnit(UnitsDir(), "u", &error)) << error;
  }
  sim::Image Image() const {
    sim::Image image{};
    EXPECT_EQ(Folder().LoadImage("u", &image), sim::UnitsFolder::Load::Ok);
    return image;
  }

  // Runs code on the script; true when it ended before the script did.
  template <typename Code>
  bool Run(const std::string& script, Code code) {
    if (runtime::HaveBackend()) runtime::ReleaseBackend();
    backends::HeadlessConfig c;
    // The pointer module polls the mouse while it starts; the script begins after that.
    c.script_text = "wait 50\n" + script;
    c.script_name = "oneunit.script";
    c.throw_on_script_end = true;
    c.clock = "2026-03-07T14:05";
    c.shots_dir = ::testing::TempDir();
    std::string error;
    auto headless = backends::HeadlessBackend::Create(c, &error);
    if (!headless) {
      ADD_FAILURE() << error;
      return false;
    }
    platform::ScriptHooks hooks;
    hooks.plug = [this](const std::string& name) {
      Snapshot& s = shots_[name];
      s.pixels = surface::Framebuffer();
      s.inventory = surface::TextInventoryDump();
    };
    headless->SetHooks(hooks);
    headless_ = headless.get();
    runtime::InstallBackend(std::move(headless));
    surface::ResetSurface();
    pointer::PointerModuleStart();
    surface::SetGraphMode(surface::kDriverMode);
    pointer::PreparePointer();
    port_->writes = 0;
    port_->accesses = 0;
    shots_.clear();
    bool ended = true;
    try {
      code();
    } catch (const backends::ScriptExhausted&) {
      ended = false;
    }
    ended_with_script_left_ = ended && !headless_->ScriptFinished();
    pointer::HidePointer();
    return ended;
  }

  // The sounds of the last run, in hertz (0: silence).
  std::vector<int> Tones() const {
    std::vector<int> hz;
    for (const auto& e : headless_->Sounds()) hz.push_back(e.hz);
    return hz;
  }

  std::unique_ptr<unit_link::UnitLink> link_;

  std::filesystem::path old_, dir_;
  WriteCountingPort* port_ = nullptr;
  backends::HeadlessBackend* headless_ = nullptr;
  std::map<std::string, Snapshot> shots_;
  bool ended_with_script_left_ = false;
};

}  // namespace unit_screens
