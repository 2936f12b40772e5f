// The protocol on a link's own lines (PortBackend::Lines): the same line sequence, delays and
// pauses as on the printer port's data register, and a memory at the far end that answers.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "link/link_support.h"
#include "link/unit_link.h"
#include "platform/bus_lines.h"
#include "platform/port.h"
#include "sim/memory_model.h"

namespace {

using link_test::TeePort;

// Two general-purpose lines and an enable line with a 24C02 behind them; every line state is
// logged as the data register would hold it.
class GpioLines final : public platform::BusLines, private sim::MemoryCells {
 public:
  void SetData(bool high) override { Drive(clock_, high, enable_); }
  void SetClock(bool high) override { Drive(high, data_, enable_); }
  void SetEnable(bool high) override { Drive(clock_, data_, high); }
  void SetAllLow() override { Drive(false, false, false); }
  bool ReadData() override {
    ++reads_;
    return data_ && memory_.Output();
  }
  void Delay(int units) override {
    delay_units_ += units;
    memory_.Elapse(units);
  }

  void Pass(int ms) { memory_.Elapse(ms * 1000); }  // the pause after a write

  std::vector<uint8_t> states_;
  long delay_units_ = 0;
  int reads_ = 0;
  std::array<uint8_t, 256> cells_{};

 private:
  void Drive(bool clock, bool data, bool enable) {
    clock_ = clock;
    data_ = data;
    enable_ = enable;
    states_.push_back(static_cast<uint8_t>((clock ? kClockLines : 0) | (enable ? kEnableLine : 0) |
                                           (data ? kDataLine : 0)));
    memory_.Drive(clock, data);
  }
  bool MemoryPresent() override { return true; }
  uint8_t ReadCell(uint8_t address) override { return cells_[address]; }
  void StoreCells(const std::vector<Write>& writes) override {
    for (const Write& w : writes) cells_[w.address] = w.value;
  }

  bool clock_ = false, data_ = false, enable_ = false;
  sim::SerialMemory memory_{this};
};

// A port that has its own lines and no registers.
class GpioPort final : public platform::PortBackend {
 public:
  explicit GpioPort(GpioLines* lines) : lines_(lines) {}
  std::string Name() const override { return "gpio"; }
  void WriteData(uint16_t, uint8_t) override { ++register_accesses_; }
  uint8_t ReadStatus(uint16_t) override {
    ++register_accesses_;
    return 0xFF;
  }
  void Pause(int ms) override {
    paused_ms_ += ms;
    lines_->Pass(ms);
  }
  platform::BusLines* Lines() override { return lines_; }
  int register_accesses_ = 0;
  int paused_ms_ = 0;

 private:
  GpioLines* lines_;
};

// A printer port with nothing behind it: the data line reads high.
class FloatingPort final : public platform::PortBackend {
 public:
  std::string Name() const override { return "floating"; }
  void WriteData(uint16_t, uint8_t) override {}
  uint8_t ReadStatus(uint16_t) override { return 0xFF; }
};

void Session(unit_link::UnitLink& link) {
  link.ResetBus();
  link.WriteMemoryByte(5, 0x5A);
  link.WriteMemoryWord(6, 0x1234);
  (void)link.ReadMemoryByte(5);
  (void)link.ReadMemoryWord(6);
  link.ReleaseBus();
}

// A unit link on the port, with LPT1 chosen.
std::unique_ptr<unit_link::UnitLink> LinkOn(std::unique_ptr<platform::PortBackend> port) {
  auto link = std::make_unique<unit_link::UnitLink>(std::move(port));
  link->SelectPort(1);
  return link;
}

TEST(OwnLines, SeeWhatThePrinterPortsDataRegisterSees) {
  auto tee = std::make_unique<TeePort>(std::make_unique<FloatingPort>());
  TeePort* printer = tee.get();
  auto printer_link = LinkOn(std::move(tee));
  Session(*printer_link);
  std::vector<uint8_t> writes;
  long status_reads = 0;
  for (const auto& a : printer->Log()) {
    if (a.write) {
      writes.push_back(a.value);
    } else {
      ++status_reads;
    }
  }
  ASSERT_FALSE(writes.empty());
  const std::vector<int> printer_pauses = printer->Pauses();

  GpioLines lines;
  auto port = std::make_unique<GpioPort>(&lines);
  GpioPort* gpio = port.get();
  auto link = LinkOn(std::move(port));
  Session(*link);
  EXPECT_EQ(lines.states_, writes);
  // Every status read of the printer port is a delay unit or a read of the data line.
  EXPECT_EQ(lines.delay_units_ + lines.reads_, status_reads);
  EXPECT_EQ(gpio->register_accesses_, 0) << "the printer port's registers were used";
  EXPECT_EQ(gpio->paused_ms_, 20 * static_cast<int>(printer_pauses.size()));
  EXPECT_EQ(link->BusState().LineShadow, 0) << "the printer port's shadow moved";
}

TEST(OwnLines, AMemoryOnThemStoresAndAnswers) {
  GpioLines lines;
  auto link = LinkOn(std::make_unique<GpioPort>(&lines));
  link->ResetBus();
  link->WriteMemoryByte(40, 0xC3);
  link->WriteMemoryWord(126, 25830);
  EXPECT_EQ(lines.cells_[40], 0xC3);
  EXPECT_EQ(link->ReadMemoryByte(40), 0xC3);
  EXPECT_EQ(link->ReadMemoryWord(126), 25830);
  EXPECT_EQ(lines.cells_[126], 0xE6);
  link->ReleaseBus();
  EXPECT_EQ(lines.states_.back(), 0);
}

}  // namespace
