// A folder of its own with the delivered data files and a units folder, simulated units behind
// the printer port, and the headless back end with a script: for running the one-unit screens
// in this process.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "link/unit_link.h"
#include "platform/port.h"
#include "screen/field_form_harness.h"
#include "sim/script_hooks.h"
#include "sim/sim_port.h"
#include "sim/units.h"

// Counts the pauses after memory writes: one for every byte or word written.
class WriteCountingPort : public platform::PortBackend {
 public:
  explicit WriteCountingPort(std::unique_ptr<platform::PortBackend> inner)
      : inner_(std::move(inner)) {}
  std::string Name() const override { return inner_->Name(); }
  void WriteData(uint16_t port, uint8_t value) override { inner_->WriteData(port, value); }
  uint8_t ReadStatus(uint16_t port) override { return inner_->ReadStatus(port); }
  void Pause(int ms) override {
    ++writes;
    inner_->Pause(ms);
  }
  int writes = 0;

 private:
  std::unique_ptr<platform::PortBackend> inner_;
};

class SimUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "kstx-unit-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::current_path(dir_);
    for (const char* f : {"Rules.dat", "DefRules.dat", "Port.num"}) {
      std::filesystem::copy_file(std::string(KSTX_SOURCE_DIR) + "/data/" + f, dir_ / f);
    }
    std::filesystem::create_directory(dir_ / "units");
    auto port = std::make_unique<WriteCountingPort>(std::make_unique<sim::SimPort>(UnitsDir()));
    port_ = port.get();
    link_ = std::make_unique<unit_link::UnitLink>(std::move(port));
    link_->SelectPort(1);
    link_->ResetBus();
  }
  unit_link::UnitLink& Link() { return *link_; }
  void TearDown() override {
    link_.reset();
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string UnitsDir() const { return (dir_ / "units").string(); }
  sim::UnitsFolder Folder() const { return sim::UnitsFolder(UnitsDir()); }

  // A unit in factory state, plugged in (and so powered up).
  void NewUnit(const std::string& name, int16_t number = 101) {
    std::string error;
    ASSERT_TRUE(Folder().SaveImage(name, sim::FactoryImage(number), &error)) << error;
  }
  void Plug(const std::string& name) {
    std::string error;
    ASSERT_TRUE(sim::PlugUnit(UnitsDir(), name, &error)) << error;
  }
  void SetFault(const std::string& name, const std::string& text) {
    sim::Fault fault;
    std::string error;
    ASSERT_TRUE(sim::ParseFault(text, &fault, &error)) << error;
    ASSERT_TRUE(Folder().SaveFault(name, fault, &error)) << error;
  }
  sim::Image Image(const std::string& name) const {
    sim::Image image{};
    EXPECT_EQ(Folder().LoadImage(name, &image), sim::UnitsFolder::Load::Ok);
    return image;
  }
  void SetImage(const std::string& name, const sim::Image& image) {
    std::string error;
    ASSERT_TRUE(Folder().SaveImage(name, image, &error)) << error;
  }

  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs a screen on the script; plug, unplug and fly work on this folder's units.
  template <typename Screen>
  void Run(const std::string& script, Screen screen) {
    session_.reset();
    session_ = std::make_unique<HeadlessSession>(script, ::testing::TempDir(),
                                                 sim::SimScriptHooks(UnitsDir()));
    port_->writes = 0;
    try {
      screen();
    } catch (const backends::ScriptExhausted&) {
      ADD_FAILURE() << "the screen did not end on:\n" << script;
    }
  }

  std::unique_ptr<unit_link::UnitLink> link_;

  std::filesystem::path old_, dir_;
  WriteCountingPort* port_ = nullptr;
  std::unique_ptr<HeadlessSession> session_;
};
