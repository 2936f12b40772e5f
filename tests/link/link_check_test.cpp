// The link check on a link whose lines can read the clock back (open-drain lines, as on a
// board's general-purpose pins): the clock's faults, the timing of a port too quick for the
// bus, and the write test putting the unit's memory back. The printer port's cases run the real
// program on simulated units (tests/shell/check_link_test.sh).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "link/bus.h"
#include "link/link_check.h"
#include "platform/bus_lines.h"
#include "platform/port.h"
#include "records/unit_map.h"
#include "sim/memory_model.h"
#include "sim/units.h"

namespace {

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
    memory_.Elapse(units);
    if (quick_) return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(40) * units;
    while (std::chrono::steady_clock::now() < until) {
    }
  }
  void Pass(int ms) { memory_.Elapse(int64_t{ms} * 1000); }

  sim::Image cells_ = sim::FactoryImage(777);
  int stored_ = 0;  // write transactions stored

 private:
  void Drive() { memory_.Drive(clock_ && wire_ == ClockWire::Good, data_); }
  bool MemoryPresent() override { return true; }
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
  OpenDrainLines* lines_;
};

struct CheckRun {
  bool ok = false;
  std::vector<unit_link::CheckStep> steps;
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
  OpenDrainLines lines(ClockWire::Good, true);
  const CheckRun run = Check(lines);
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.Last().name, "timing");
  EXPECT_TRUE(Has(run.Last().text, "this port is too quick for the bus")) << run.Last().text;
}

TEST(LinkCheck, TheWriteTestPutsTheByteBack) {
  OpenDrainLines lines(ClockWire::Good, false);
  lines.cells_[records::unit_addr::kScratchByte] = 0x3C;
  const sim::Image before = lines.cells_;
  const CheckRun run = Check(lines, true);
  ASSERT_TRUE(run.ok) << run.Last().text;
  EXPECT_EQ(run.steps[3].text, "byte 100 written as 0xC3, read back, and put back to 0x3C");
  EXPECT_EQ(lines.stored_, 2);  // the test value and the old one
  EXPECT_EQ(lines.cells_, before);
}

}  // namespace
