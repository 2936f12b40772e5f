// The link check on a link whose lines can read the clock back (open-drain lines, as on a
// board's general-purpose pins): the clock's faults, the timing of a port too quick for the
// bus, and the write test putting the unit's memory back. The printer port's cases run the real
// program on simulated units (tests/shell/check_link_test.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/link_check.h"
#include "link/link_support.h"
#include "link/unit_link.h"
#include "platform/bus_lines.h"
#include "platform/port.h"
#include "records/unit_map.h"
#include "shell/check_link.h"
#include "sim/memory_model.h"
#include "sim/sim_port.h"
#include "sim/units.h"

namespace {

// Runs the link check on simulated memories and asserts on the steps it reports. The tests wrap
// clock and data lines, a message-carrying adapter or a simulated printer port as a port backend,
// give it to a unit link, select port 1 and collect the steps; the missing-device cases build a
// small system folder instead. On the simulated lines, delays and pauses advance the memory's own
// time, and the wall clock follows only when the port is not quick.
enum class ClockWire { Good, StuckLow, Open };

// Data and clock with pull-ups and a read-back of each, and a unit's memory behind them.
class OpenDrainLines final : public platform::BusLines, private sim::MemoryCells {
 public:
  OpenDrainLines(ClockWire wire, bool quick) : wire_(wire), quick_(quick) {}

  void SetData(bool high) override {
    data_ = high;
    Drive();
  }
  void SetClock(bool high) override {
    clock_ = high;
    Drive();
  }
  void SetEnable(bool) override {}
  // Both levels change before the single Drive, so the memory sees one step to low and not data
  // falling under a high clock, which would be a start.
  void SetAllLow() override {
    data_ = clock_ = false;
    Drive();
  }
  bool ReadData() override { return data_ && memory_.Output(); }
  bool CanReadClock() const override { return true; }
  bool ReadClock() override {
    switch (wire_) {
      case ClockWire::StuckLow:
        return false;
      case ClockWire::Open:
        return true;  // the read-back's pull-up alone: the output no longer reaches it
      case ClockWire::Good:
        break;
    }
    return clock_;
  }
  // 40 ns a unit (the bus's clock phase about 6 us), or no time at all on a quick port.
  void Delay(int units) override {
    // To the memory a unit is a thousandth of a millisecond, as in Pass, while the spin below
    // lasts 40 ns a unit: 150 units are 150 us to the memory and 6 us on the wall clock.
    memory_.Elapse(units);
    if (quick_) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(40) * units;
    while (std::chrono::steady_clock::now() < until) {
    }
  }
  // Advances the memory's time without sleeping, so the link's pauses cost the tests no real time.
  void Pass(int ms) { memory_.Elapse(int64_t{ms} * 1000); }

  sim::Image cells_ = sim::FactoryImage(777);
  bool present_ = true;  // false: no memory on the lines
  int stored_ = 0;       // write transactions stored

 private:
  // With a faulty clock wire the memory sees a clock that stays low: it gets no edges and cannot
  // answer, though the data line still reaches it.
  void Drive() { memory_.Drive(clock_ && wire_ == ClockWire::Good, data_); }
  bool MemoryPresent() override { return present_; }
  uint8_t ReadCell(uint8_t address) override { return cells_[address]; }
  void StoreCells(const std::vector<Write>& writes) override {
    ++stored_;
    for (const Write& w : writes) cells_[w.address] = w.value;
  }

  ClockWire wire_;
  bool quick_;
  bool data_ = true;
  bool clock_ = false;
  sim::SerialMemory memory_{this};
};

class LinesPort final : public platform::PortBackend {
 public:
  explicit LinesPort(OpenDrainLines* lines) : lines_(lines) {}
  std::string Name() const override { return "lines"; }
  void WriteData(uint16_t, uint8_t) override {}
  uint8_t ReadStatus(uint16_t) override { return 0xFF; }
  void Pause(int ms) override { lines_->Pass(ms); }
  platform::BusLines* Lines() override { return lines_; }
  bool RealTime() const override { return true; }

 private:
  // Not owned: the lines must outlive the link that holds this port. Callers keep them on their
  // stack and can inspect them after the link is gone.
  OpenDrainLines* lines_;
};

struct CheckRun {
  bool ok = false;
  std::vector<unit_link::CheckStep> steps;
  // Needs at least one step, since back() on an empty vector is undefined.
  const unit_link::CheckStep& Last() const { return steps.back(); }
};

CheckRun Check(OpenDrainLines& lines, bool write_test = false) {
  unit_link::UnitLink link(std::make_unique<LinesPort>(&lines));
  link.SelectPort(1);  // the setting a run starts with
  CheckRun run;
  unit_link::LinkCheckOptions options;
  options.write_test = write_test;
  run.ok = RunLinkCheck(link, options,
                        [&](const unit_link::CheckStep& step) { run.steps.push_back(step); });
  return run;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(LinkCheck, PassesAWorkingLinkAndChecksItsClock) {
  OpenDrainLines lines(ClockWire::Good, false);
  const sim::Image before = lines.cells_;
  const CheckRun run = Check(lines);
  ASSERT_TRUE(run.ok) << run.Last().text;
  std::vector<std::string> names;
  for (const unit_link::CheckStep& s : run.steps) names.push_back(s.name);
  // The order matters below, where steps are picked by index; a skipped write test still reports
  // its step, which keeps timing at index 4.
  EXPECT_EQ(names, (std::vector<std::string>{"lines", "unit", "identity", "write", "timing"}));
  EXPECT_TRUE(Has(run.steps[0].text, "; so does the clock")) << run.steps[0].text;
  EXPECT_TRUE(Has(run.steps[2].text, "unit number 777, type 1")) << run.steps[2].text;
  EXPECT_EQ(run.steps[3].result, unit_link::CheckResult::Skipped);
  EXPECT_TRUE(Has(run.steps[4].text, "the memory needs at least 4.7 us")) << run.steps[4].text;
  EXPECT_EQ(lines.stored_, 0);  // nothing written without the write test
  EXPECT_EQ(lines.cells_, before);
}

TEST(LinkCheck, NamesEachClockFaultOnTheLines) {
  struct Case {
    ClockWire wire;
    const char* words;
  } cases[] = {
      {ClockWire::StuckLow, "the clock line stays low when released"},
      {ClockWire::Open, "the clock line does not follow when driven low: it is open"},
  };
  // Each fault breaks one half of the read-back: the stuck line reads low after a release, the
  // open one reads high after being driven low.
  for (const Case& c : cases) {
    OpenDrainLines lines(c.wire, false);
    const CheckRun run = Check(lines);
    EXPECT_FALSE(run.ok);
    ASSERT_EQ(run.steps.size(), 1u) << "the check stops at the lines";
    EXPECT_EQ(run.Last().result, unit_link::CheckResult::Fault);
    EXPECT_TRUE(Has(run.Last().text, c.words)) << run.Last().text;
  }
}

TEST(LinkCheck, APortTooQuickForTheBusFailsOnTiming) {
  // The wire is good and the memory still gets its simulated time, so the earlier steps do not
  // fail; only the wall clock runs too short, which leaves the fault to the timing step.
  OpenDrainLines lines(ClockWire::Good, true);
  const CheckRun run = Check(lines);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.Last().name, "timing");
  EXPECT_TRUE(Has(run.Last().text, "this port is too quick for the bus")) << run.Last().text;
}

TEST(LinkCheck, TheWriteTestPutsTheByteBack) {
  OpenDrainLines lines(ClockWire::Good, false);
  // A known value makes the text predictable: the test byte is the complement, so 0x3C (0011 1100)
  // becomes 0xC3 (1100 0011) and every bit changes.
  lines.cells_[records::unit_addr::kScratchByte] = 0x3C;
  const sim::Image before = lines.cells_;
  const CheckRun run = Check(lines, true);
  ASSERT_TRUE(run.ok) << run.Last().text;
  EXPECT_EQ(run.steps[3].text, "byte 100 written as 0xC3, read back, and put back to 0x3C");
  // Equal cells alone would also result from a test that wrote nothing; two stored transactions
  // show that the byte was changed and then restored.
  EXPECT_EQ(lines.stored_, 2);  // the test value and the old one
  EXPECT_EQ(lines.cells_, before);
}

// --- The advice that fits the link ---------------------------------------------------------------

// A 256-byte memory at 0x50 behind an adapter that carries plain messages, as the kernel's at24
// sees one; nothing acknowledges while it is absent.
class MemoryOnAdapter final : public platform::PortBackend, public platform::I2cAdapter {
 public:
  explicit MemoryOnAdapter(const sim::Image& cells, bool present = true)
      : cells_(cells), present_(present) {}
  std::string Name() const override { return "i2c"; }
  void WriteData(uint16_t, uint8_t) override {}
  uint8_t ReadStatus(uint16_t) override { return 0xFF; }
  platform::I2cAdapter* Adapter() override { return this; }
  // Announces plain messages only, in line with SmbusXfer refusing every transfer, so the link has
  // to reach the memory through MasterXfer.
  uint32_t Functionality() const override { return platform::kFuncI2c; }
  // The first byte of each write message sets the pointer, further bytes are stored, and reads
  // continue from the pointer. Writing {100} and then reading two bytes returns cells 100 and 101
  // and leaves the pointer at 102. Only the first message's address is examined, so count must be
  // at least 1.
  int MasterXfer(platform::I2cMessage* messages, int count) override {
    if (!present_ || messages[0].address != 0x50) return -ENXIO;
    for (int m = 0; m < count; ++m) {
      platform::I2cMessage& message = messages[m];
      for (uint16_t i = 0; i < message.length; ++i) {
        if (message.read) {
          message.bytes[i] = cells_[pointer_++];
        } else if (i == 0) {
          pointer_ = message.bytes[0];
        } else {
          cells_[pointer_++] = message.bytes[i];
        }
      }
    }
    return count;
  }
  int SmbusXfer(platform::SmbusTransfer&) override { return -EOPNOTSUPP; }
  int Probe(uint16_t address) override { return present_ && address == 0x50 ? 1 : 0; }

 private:
  sim::Image cells_;
  bool present_;
  // Kept between messages and transfers, which lets a read follow the write that set the address.
  // Being 8 bits wide, it wraps from 255 to 0 and stays inside the memory.
  uint8_t pointer_ = 0;
};

std::vector<unit_link::CheckStep> CheckOn(std::unique_ptr<platform::PortBackend> port) {
  unit_link::UnitLink link(std::move(port));
  link.SelectPort(1);
  std::vector<unit_link::CheckStep> steps;
  RunLinkCheck(link, {}, [&](const unit_link::CheckStep& step) { steps.push_back(step); });
  return steps;
}

// kstx --check-link with --port=i2c:DEVICE on a system whose files (the device tree, /sys,
// /dev) are those a folder holds.
struct SystemFiles {
  std::string model_file;  // "" for a PC, whose device tree names no board
  std::string model;
  std::vector<std::string> present;  // files and folders the system has
};

std::vector<unit_link::CheckStep> CheckI2cOn(const SystemFiles& system, const std::string& device) {
  namespace fs = std::filesystem;
  const std::string root = ::testing::TempDir() + "/system";
  // Each case starts from an empty folder; an adapter left by the case before could change the
  // advice.
  fs::remove_all(root);
  fs::create_directories(root);
  if (!system.model_file.empty()) {
    // The listed paths are absolute, so they are joined as strings: the path operator / would drop
    // the root when its right side starts with a slash.
    fs::create_directories(fs::path(root + system.model_file).parent_path());
    // Device-tree strings end in a NUL byte, so the model is written with one.
    std::ofstream(root + system.model_file, std::ios::binary) << system.model << '\0';
  }
  for (const std::string& path : system.present) {
    fs::create_directories(fs::path(root + path).parent_path());
    if (path.find("/dev/") == 0) {
      std::ofstream(root + path) << "";
    } else {
      fs::create_directories(root + path);
    }
  }
  shell::Options options;
  options.port = "i2c:" + device;
  std::vector<unit_link::CheckStep> steps;
  shell::RunCheckLink(
      options, [&](const unit_link::CheckStep& step) { steps.push_back(step); }, root);
  return steps;
}

sim::Image Filled(uint8_t value) {
  sim::Image cells;
  cells.fill(value);
  return cells;
}

// The first 128 bytes of a DDR4 module's SPD EEPROM, as a PC's SMBus shows one at 0x50.
sim::Image SpdEeprom() {
  sim::Image cells = Filled(0);
  const uint8_t head[] = {0x23, 0x11, 0x0C, 0x02, 0x85, 0x21, 0x00, 0x08, 0x00, 0x60, 0x00, 0x03};
  std::copy(std::begin(head), std::end(head), cells.begin());
  // The identity step reads these four bytes as two words, low byte first: 0x5B and 0x0F give type
  // number 0x0F5B, which is 3931, and 0x3A and 0xC9 give check word 0xC93A.
  cells[124] = 0x5B;
  cells[125] = 0x0F;
  cells[126] = 0x3A;
  cells[127] = 0xC9;
  return cells;
}

// Changes one byte only, so just the low half of a two-byte word: 0x00 at the check word turns
// 0x64E6 into 0x6400, while the other cells keep their factory values.
sim::Image UnitWith(int16_t address, uint8_t value) {
  sim::Image cells = sim::FactoryImage(555);
  cells[address] = value;
  return cells;
}

TEST(LinkCheckAdvice, FitsTheLinkAndTheMemoryThatAnswers) {
  // Wanted for a damaged unit and banned for foreign memories, where following it would overwrite
  // data that belongs to something else.
  const std::string kRestore = "RESTORE DEFAULT SETTINGS (main menu) writes it";
  const SystemFiles pi4{
      "/sys/firmware/devicetree/base/model",
      "Raspberry Pi 4 Model B Rev 1.4",
      {"/sys/class/i2c-dev/i2c-20", "/sys/class/i2c-dev/i2c-21", "/dev/i2c-20", "/dev/i2c-21"}};
  struct Case {
    const char* name;
    std::function<std::vector<unit_link::CheckStep>()> run;
    const char* step;                // the step that finds the fault
    std::vector<std::string> says;   // the fault and its fix say these
    std::vector<std::string> never;  // and never these
  } cases[] = {
      {"nothing acknowledges on an adapter, which does not drive the enable line",
       [] { return CheckOn(std::make_unique<MemoryOnAdapter>(Filled(0xFF), false)); },
       "unit",
       {"no memory acknowledges at address 0x50", "its enable line is low or open",
        "tie its enable line high"},
       {}},
      {"nothing acknowledges on a printer port: a unit whose clock wire is open",
       [] {
         // The folder is deleted when this goes out of scope, after CheckOn has returned, so the
         // port has its files for the whole run.
         link_test::ScratchUnits units;
         units.NewUnit("U");
         sim::Fault open;
         open.kind = sim::FaultKind::ClockOpen;
         // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda has to
         // return the steps.
         EXPECT_TRUE(units.Folder().SaveFault("U", open, nullptr));
         units.Plug("U");
         return CheckOn(std::make_unique<sim::SimPort>(units.Dir()));
       },
       "unit",
       {"no memory acknowledges its control byte 0xA0", "the clock line (pins 6 to 9) is open",
        "the enable line (pin 4) is open", "check the clock and enable wires"},
       {}},
      {"nothing acknowledges on lines of a board's own",
       [] {
         // Quick lines spare the waits, as the fault comes before the timing step. On bare lines
         // the text names control byte 0xA0, which is address 0x50 shifted left by one with a
         // write bit of 0.
         OpenDrainLines lines(ClockWire::Good, true);
         lines.present_ = false;
         return CheckOn(std::make_unique<LinesPort>(&lines));
       },
       "unit",
       {"no memory acknowledges its control byte 0xA0", "its enable line does not reach it",
        "check the clock and enable wires"},
       {}},
      {"a memory module's SPD EEPROM at 0x50 of a PC's SMBus",
       [] { return CheckOn(std::make_unique<MemoryOnAdapter>(SpdEeprom())); },
       "identity",
       {"the check word reads 0xC93A, not 0x64E6, and the type number 3931, not 1",
        "is not a Kestrix unit's memory", "SPD EEPROM", "do not write it",
        "can damage what it belongs to", "i2cdetect -l"},
       {kRestore}},
      {"a blank memory, all zeros, on an adapter",
       [] { return CheckOn(std::make_unique<MemoryOnAdapter>(Filled(0))); },
       "identity",
       {"the check word reads 0x0000, not 0x64E6, and the type number 0, not 1",
        "is not a Kestrix unit's memory", "do not write it"},
       {kRestore}},
      {"another memory behind a board's own lines",
       [] {
         OpenDrainLines lines(ClockWire::Good, true);
         // Check word and type number both read 0x5A5A. Neither speaks for a unit; one match would
         // change the advice, as in the next two cases.
         lines.cells_ = Filled(0x5A);
         return CheckOn(std::make_unique<LinesPort>(&lines));
       },
       "identity",
       {"is not a Kestrix unit's memory", "do not write it",
        "Check that the lead goes to a Kestrix unit"},
       {kRestore, "SPD"}},
      {"a unit's memory whose check word is damaged: its type number says it is a unit's",
       [] {
         return CheckOn(
             std::make_unique<MemoryOnAdapter>(UnitWith(records::unit_addr::kCheckWord, 0x00)));
       },
       "identity",
       {"the check word reads 0x6400, not 0x64E6, though its type number is 1",
        "a Kestrix unit's memory whose check word is damaged", kRestore},
       {"do not write it"}},
      {"a unit of another type: its check word says it is a unit's",
       [] {
         // The check word stays 0x64E6, so the memory counts as a unit's although its type is not
         // 1; the number 555 comes from the factory image.
         return CheckOn(
             std::make_unique<MemoryOnAdapter>(UnitWith(records::unit_addr::kTypeNumber, 7)));
       },
       "identity",
       {"the unit is type 7 (unit number 555)", "RESTORE DEFAULT SETTINGS"},
       {"do not write it"}},
      {"a Raspberry Pi 4 whose I2C pins are off: only the HDMI outputs' adapters",
       [pi4] { return CheckI2cOn(pi4, "/dev/i2c-1"); },
       "port",
       {"/dev/i2c-1 does not exist", "Raspberry Pi 4 Model B Rev 1.4",
        "(only /dev/i2c-20, /dev/i2c-21, which are not the pins')", "raspi-config",
        "Interface Options, I2C", "dtparam=i2c_arm=on", "/boot/firmware/config.txt",
        "i2c-dev to /etc/modules", "reboot"},
       {}},
      {"a Raspberry Pi 5 whose I2C pins are off, its model in /proc/device-tree",
       [] {
         return CheckI2cOn({"/proc/device-tree/model", "Raspberry Pi 5 Model B Rev 1.0", {}},
                           "/dev/i2c-1");
       },
       "port",
       {"/dev/i2c-1 does not exist", "Raspberry Pi 5", "dtparam=i2c_arm=on", "reboot"},
       {"(only"}},
      {"a Raspberry Pi whose pins are off, another device named",
       [pi4] { return CheckI2cOn(pi4, "/dev/i2c-3"); },
       "port",
       {"/dev/i2c-3 does not exist", "dtparam=i2c_arm=on", "--port=i2c:/dev/i2c-1"},
       {}},
      {"a Raspberry Pi whose pins are on, without the i2c-dev module",
       [] {
         // Adapter 1 is on the bus, but neither the i2c-dev class nor /dev has an entry: the pins
         // are on and the module is missing, so advice on boot settings would be wrong.
         return CheckI2cOn({"/sys/firmware/devicetree/base/model",
                            "Raspberry Pi 4 Model B Rev 1.4",
                            {"/sys/bus/i2c/devices/i2c-1"}},
                           "/dev/i2c-1");
       },
       "port",
       {"the i2c-dev kernel module is not loaded"},
       {"dtparam"}},
      {"a PC without /dev/i2c-1 is no Raspberry Pi",
       [] {
         return CheckI2cOn({"", "", {"/sys/class/i2c-dev/i2c-0"}}, "/dev/i2c-1");
       },
       "port",
       {"does not exist: no I2C adapter has that name"},
       {"dtparam", "Raspberry Pi"}},
  };
  for (const Case& c : cases) {
    const std::vector<unit_link::CheckStep> steps = c.run();
    // Guards back() below. A failure here ends the whole test, so the cases after it do not run.
    ASSERT_FALSE(steps.empty()) << c.name;
    const unit_link::CheckStep& last = steps.back();
    EXPECT_EQ(last.name, c.step) << c.name << ": " << last.text;
    EXPECT_EQ(last.result, unit_link::CheckResult::Fault) << c.name << ": " << last.text;
    for (const std::string& part : c.says) {
      EXPECT_TRUE(Has(last.text, part)) << c.name << ": no \"" << part << "\" in: " << last.text;
    }
    for (const std::string& part : c.never) {
      EXPECT_FALSE(Has(last.text, part)) << c.name << ": \"" << part << "\" in: " << last.text;
    }
  }
}

}  // namespace
