// The two-wire bus against the simulated memory, and its line sequences on a recording port.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "backends/headless.h"
#include "backends/recording_port.h"
#include "link/bus.h"
#include "link/link_support.h"
#include "platform/port.h"
#include "runtime/system.h"

using link_test::BusEvent;
using link_test::Rd;
using link_test::SimBusFixture;
using link_test::Transaction;
using link_test::Wr;

namespace {

// Two fixtures put a simulated unit, or an empty socket, behind the bus; a third, BusLines, puts a
// recording port there. The simulated tests send bytes and words through the link, then look at
// the unit's image file, the tee's log or the warnings. The BusLines tests count reads and writes
// and compare the line shadow, which holds the last line levels whichever port is chosen. There a
// test must choose a port itself before anything reaches the log.
class BusOnUnit : public SimBusFixture {
 protected:
  void SetUp() override {
    // The unit is made and plugged in before the base fixture's SetUp runs, so the first
    // transaction of a test already finds it.
    units_.NewUnit("A");
    units_.Plug("A");
    SimBusFixture::SetUp();
  }
};

TEST_F(BusOnUnit, BytesAndWordsRoundTripThroughTheMemory) {
  struct Case {
    int16_t address;
    uint16_t value;
  };
  // The addresses take in both ends of the memory, 0 and 255, and each value fits in eight bits,
  // so what is read back must equal what was passed.
  for (const Case c : {Case{0, 0}, Case{5, 0xA5}, Case{77, 0xFF}, Case{127, 1}, Case{255, 0x80}}) {
    Link().WriteMemoryByte(c.address, c.value);
    EXPECT_EQ(Link().ReadMemoryByte(c.address), c.value) << c.address;
    EXPECT_EQ(units_.Image("A")[static_cast<size_t>(c.address)], c.value) << c.address;
  }
  // Low byte at the lower address: 0x8001 at 36 leaves 0x01 in cell 36 and 0x80 in cell 37.
  // Comparing the image as well catches a swap made alike in writing and reading, which the round
  // trip alone would hide.
  for (const Case c : {Case{36, 0x8001}, Case{32, 0xFFFF}, Case{120, 0x1234}, Case{0, 0x00FF}}) {
    Link().WriteMemoryWord(c.address, c.value);
    EXPECT_EQ(Link().ReadMemoryWord(c.address), c.value) << c.address;
    const sim::Image image = units_.Image("A");
    EXPECT_EQ(image[static_cast<size_t>(c.address)], c.value & 0xFF);
    EXPECT_EQ(image[static_cast<size_t>(c.address) + 1], c.value >> 8);
  }
}

TEST_F(BusOnUnit, WordIsLowByteFirstInOneTransaction) {
  // Drops what was logged before, so that Sent() holds this one write.
  tee_->Clear();
  Link().WriteMemoryWord(126, 25830);
  // 25830 is 0x64E6, so 0xE6 goes out first and 0x64 follows in the same transaction, without a
  // second address.
  EXPECT_EQ(Sent(), (std::vector<Transaction>{Wr(126, {0xE6, 0x64})}));
  // The memory acknowledged every byte: the wired-AND line was low on each ninth clock.
  int bytes = 0;
  for (const BusEvent& e : link_test::DecodeWire(tee_->Log())) {
    if (e.kind != BusEvent::Byte) continue;
    EXPECT_TRUE(e.acked) << int{e.value};
    ++bytes;
  }
  // The device address, the cell address 126 and the two data bytes.
  EXPECT_EQ(bytes, 4);

  // Both cells are set behind the link's back to 0xFF; the word 0xFFFF must come out as -1 once
  // taken as signed.
  sim::Image stored = units_.Image("A");
  stored[36] = 0xFF;
  stored[37] = 0xFF;
  units_.SetImage("A", stored);
  EXPECT_EQ(static_cast<int16_t>(Link().ReadMemoryWord(36)), -1);
}

TEST_F(BusOnUnit, ByteWriteSendsOnlyTheLowEightBits) {
  tee_->Clear();
  Link().WriteMemoryByte(42, 150 + 300);  // 450 = 0x1C2
  EXPECT_EQ(Sent(), (std::vector<Transaction>{Wr(42, {0xC2})}));
  EXPECT_EQ(units_.Image("A")[42], 0xC2);
  // Had the high byte 0x01 been sent too, it would have landed in cell 43, which must still hold
  // its factory value.
  EXPECT_EQ(units_.Image("A")[43], sim::FactoryImage(1001)[43]);
}

TEST_F(BusOnUnit, EveryWritePausesTwentyMilliseconds) {
  std::string error;
  // The runtime clock needs a back end. The exact 40 below holds because the headless clock
  // advances by the pauses asked for, not by the time the test takes.
  auto backend = backends::HeadlessBackend::Create({}, &error);
  ASSERT_TRUE(backend) << error;
  runtime::InstallBackend(std::move(backend));
  const uint64_t start = runtime::Milliseconds();
  Link().WriteMemoryByte(1, 1);
  Link().WriteMemoryWord(2, 2);
  // Two writes of 20 ms each: the word's two bytes share one transaction and so one pause.
  EXPECT_EQ(runtime::Milliseconds() - start, 40u);
  EXPECT_EQ(tee_->Pauses(), (std::vector<int>{20, 20}));
  Link().ReadMemoryWord(2);
  EXPECT_EQ(runtime::Milliseconds() - start, 40u);  // reads do not pause
  // The back end is global to the process, so it is given back before another test runs. The
  // checks after its installation are EXPECTs, which let a failing test still get here.
  runtime::ReleaseBackend();
}

TEST_F(BusOnUnit, DataRegisterBitsOneAndThreeStayClear) {
  Link().WriteMemoryByte(10, 0x5A);
  Link().ReadMemoryByte(10);
  Link().ReadMemoryWord(10);
  Link().ReleaseBus();
  Link().ResetBus();
  // Without an access in the log the loop below would pass having checked nothing.
  ASSERT_FALSE(tee_->Log().empty());
  for (const auto& a : tee_->Log()) {
    if (a.write) {
      // 0x0A is bits 1 and 3 together; a write with either set fails here.
      EXPECT_EQ(a.value & 0x0A, 0) << int{a.value};
      EXPECT_EQ(a.address, 0x378);
    } else {
      EXPECT_EQ(a.address, 0x379);
    }
  }
}

// The port keeps the unit's files open between transactions: every change made between two of
// them from outside is seen by the next, however it is made (a save through a rename, as
// kstx-sim makes it, a write in place, as another port's store, the unit's fault, a removal,
// another unit plugged in), and a write is in the file as soon as its transaction ends.
TEST_F(BusOnUnit, ChangesFromOutsideBetweenTransactionsAreSeenAtTheNext) {
  units_.NewUnit("B", 1002);
  EXPECT_EQ(Link().ReadMemoryWord(122), 1001);
  struct Case {
    const char* what;
    std::function<void()> change;
    int address;
    uint16_t want;
  };
  // Reads the image afresh and changes a single byte, so the changes of earlier cases survive. A
  // failed ASSERT leaves just this lambda, not the test.
  auto set = [this](const char* name, int address, uint8_t value, bool in_place) {
    sim::Image image = units_.Image(name);
    image[static_cast<size_t>(address)] = value;
    if (in_place) {
      ASSERT_TRUE(units_.Folder().StoreImage(name, image, nullptr));
    } else {
      units_.SetImage(name, image);
    }
  };
  // The order matters, as each case starts from the state the one before it left: the fault must
  // be gone before B is plugged in, and A must be plugged again before its image is removed. The
  // last case makes A anew with number 1003, which tells it from the old 1001.
  const Case cases[] = {
      {"saved through a rename", [&] { set("A", 38, 7, false); }, 38,
       0x3207},  // ident 7, fire burst 50,
      {"written in place", [&] { set("A", 38, 9, true); }, 38, 0x3209},
      {"written in place again", [&] { set("A", 38, 10, true); }, 38, 0x320A},
      {"a fault", [&] { units_.WriteRaw("A.fault", "wrong-type=5\n"); }, 124, 5},
      {"the fault gone", [&] { std::filesystem::remove(units_.Dir() + "/A.fault"); }, 124, 1},
      {"another unit plugged in", [&] { units_.Plug("B"); }, 122, 1002},
      {"the plugged file written in place", [&] { units_.WriteRaw("plugged", "A\n"); }, 122, 1001},
      {"the image removed", [&] { std::filesystem::remove(units_.Dir() + "/A.unit"); }, 122,
       0xFFFF},
      {"the image back", [&] { units_.NewUnit("A", 1003); }, 122, 1003},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(Link().ReadMemoryWord(c.address), c.want) << c.what;
    // With no change in between, a second look must give the same answer, so the new state has to
    // last beyond the transaction that noticed it.
    EXPECT_EQ(Link().ReadMemoryWord(c.address), c.want) << c.what << ", looked at again";
  }
  Link().WriteMemoryByte(40, 0x5A);
  EXPECT_EQ(units_.Image("A")[40], 0x5A);
  set("A", 40, 0x11, false);  // replaced by a rename: the next write goes into the new file
  Link().WriteMemoryByte(41, 0x22);
  // A write into the replaced file would leave 0x22 out of the new one, and a write of remembered
  // contents would bring 0x5A back to cell 40. Both cells together rule out either.
  EXPECT_EQ(units_.Image("A")[40], 0x11);
  EXPECT_EQ(units_.Image("A")[41], 0x22);
}

// Nothing is plugged in at the start; a test that wants a unit file or a plugged name makes it
// itself.
class BusWithoutUnit : public SimBusFixture {};

TEST_F(BusWithoutUnit, ReadsGiveTheIdleLevelAndWritesGoNowhere) {
  EXPECT_EQ(Link().ReadMemoryByte(126), 0xFF);
  // Each of the two bytes reads as 0xFF, which gives 0xFFFF.
  EXPECT_EQ(Link().ReadMemoryWord(124), 0xFFFF);
  Link().WriteMemoryByte(3, 0);  // completes without any complaint
  EXPECT_EQ(Link().ReadMemoryByte(3), 0xFF);
}

TEST_F(BusWithoutUnit, AnUnusableImageIsNoMemoryAndStaysAsItWas) {
  units_.WriteRaw("SHORT.unit", std::string(100, '\0'));
  units_.WriteRaw("plugged", "SHORT\n");
  // Cell 0 of the short file holds 0, so 0xFF shows that its bytes were not used.
  EXPECT_EQ(Link().ReadMemoryByte(0), 0xFF);
  Link().WriteMemoryByte(0, 7);
  EXPECT_EQ(std::filesystem::file_size(units_.Dir() + "/SHORT.unit"), 100u);
  // One warning for both transactions, the read and the write.
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("SHORT"), std::string::npos);
  EXPECT_NE(warnings_[0].find("100 bytes"), std::string::npos);
}

TEST_F(BusWithoutUnit, PluggedFileNamingAMissingUnitPlugsNothing) {
  units_.NewUnit("B");
  units_.WriteRaw("plugged", "NOSUCH\n");
  EXPECT_EQ(Link().ReadMemoryWord(126), 0xFFFF);
  EXPECT_EQ(Link().ReadMemoryWord(126), 0xFFFF);
  ASSERT_EQ(warnings_.size(), 1u);  // said once, on one line
  EXPECT_NE(warnings_[0].find("NOSUCH"), std::string::npos);
  // The name in the plugged file ends with a newline, which must not be carried into the message.
  EXPECT_EQ(warnings_[0].find('\n'), std::string::npos);
  // Plugging a unit in between transactions is seen at the next one.
  units_.Plug("B");
  EXPECT_EQ(Link().ReadMemoryWord(126), 25830);
}

// --- Line sequences on a recording port
// -----------------------------------------------------------

class BusLines : public ::testing::Test {
 protected:
  // The recorder answers status reads with 0xFF. The link owns it; port_ merely looks at it and is
  // valid as long as link_ lives. No port is selected here.
  void SetUp() override {
    auto port = std::make_unique<backends::RecordingPort>(0xFF);
    port_ = port.get();
    link_ = std::make_unique<unit_link::UnitLink>(std::move(port));
  }
  unit_link::UnitLink& Link() { return *link_; }
  // The link's bus on the printer port's lines (it has no adapter of its own).
  unit_link::Bus& Bus() {
    // An ASSERT cannot be used in a function that returns a reference, so a missing bus ends the
    // run instead.
    unit_link::Bus* bus = link_->LineBus();
    if (bus == nullptr) std::abort();
    return *bus;
  }
  uint8_t LastWrite() const {
    // Searches from the end, since status reads of the delays may follow the last write.
    for (auto it = port_->Log().rbegin(); it != port_->Log().rend(); ++it) {
      if (it->write) return it->value;
    }
    ADD_FAILURE() << "no write";
    // A value that differs from the 0x05 and 0x00 the tests look for, so their comparison fails
    // too.
    return 0xEE;
  }
  size_t Reads() const {
    size_t n = 0;
    for (const auto& a : port_->Log()) n += a.write ? 0 : 1;
    return n;
  }
  size_t Writes() const { return port_->Log().size() - Reads(); }
  backends::RecordingPort* port_ = nullptr;
  std::unique_ptr<unit_link::UnitLink> link_;
};

TEST_F(BusLines, NoPortIsTouchedUntilAPortIsChosen) {
  Link().ResetBus();
  Link().WriteMemoryWord(36, 1234);
  EXPECT_EQ(Link().ReadMemoryByte(38), 0xFF);
  Link().ReleaseBus();
  EXPECT_TRUE(port_->Log().empty());

  Link().SelectPort(7);  // not a port: nothing changes
  // A data port of 0 means that none is chosen.
  EXPECT_EQ(Link().BusState().DataPort, 0);
  Bus().EnableLineOn();
  EXPECT_TRUE(port_->Log().empty());
  // The shadow follows a line change even with no port to write to. It equals the enable line
  // alone, so the release above left the other lines clear.
  EXPECT_EQ(Link().BusState().LineShadow, kEnableLine);
}

TEST_F(BusLines, ResetLeavesFiveAndReleaseLeavesZero) {
  Link().SelectPort(2);
  Link().ResetBus();
  EXPECT_EQ(LastWrite(), 0x05);
  EXPECT_EQ(Link().BusState().LineShadow, 0x05);
  // The decoder takes the tee's access type, so the recorder's entries are copied over field by
  // field.
  std::vector<link_test::TeePort::Access> log;
  for (const auto& a : port_->Log()) log.push_back({a.write, a.address, a.value});
  using E = BusEvent;
  EXPECT_EQ(link_test::DecodeWrites(log),
            (std::vector<BusEvent>{{E::Start}, {E::Stop}, {E::Start}, {E::Stop}, {E::Stop}}));
  Link().ReleaseBus();
  EXPECT_EQ(LastWrite(), 0x00);
  // The log was not cleared, so this covers the reset and the release: data at 0x278, status at
  // 0x279.
  for (const auto& a : port_->Log()) {
    EXPECT_EQ(a.address, a.write ? 0x278 : 0x279);
  }
}

TEST_F(BusLines, CountedDelaysReadTheStatusRegister) {
  Link().SelectPort(1);
  Bus().ShortBusDelay();
  EXPECT_EQ(Reads(), 31u);
  port_->Clear();
  Bus().LongBusDelay();
  EXPECT_EQ(Reads(), 151u);
  port_->Clear();
  Bus().ClockPulse();
  // One short delay and two long ones, 333 reads, around two writes that raise and lower the
  // clock.
  EXPECT_EQ(Reads(), 31u + 151u + 151u);
  EXPECT_EQ(Writes(), 2u);
}

TEST_F(BusLines, ReceiveSamplesEachBitWhileTheClockIsLow) {
  // A status input that shows 1 0 1 1 0 0 1 0 at the eight sampling reads.
  struct Pattern : platform::PortBackend {
    std::string Name() const override { return "pattern"; }
    void WriteData(uint16_t, uint8_t v) override { shadow = v; }
    uint8_t ReadStatus(uint16_t) override {
      ++reads;
      // The sample is the first read after the short delay or after a pulse's last long delay.
      const bool sample = reads >= 32 && (reads - 32) % 334 == 0;
      // Other reads see a low line, so a bit taken at the wrong moment loses its ones and the byte
      // no longer matches.
      if (!sample) return 0x00;
      EXPECT_EQ(shadow & kClockLines, 0) << "sampled with the clock high";
      // Highest bit first: the first sample shows bit 7 of 0xB2, the last bit 0.
      const int bit = 7 - static_cast<int>(bits++);
      return ((0xB2 >> bit) & 1) ? 0x10 : 0x00;
    }
    uint8_t shadow = 0;
    int reads = 0;
    unsigned bits = 0;
  };
  auto pattern = std::make_unique<Pattern>();
  Pattern* p = pattern.get();
  unit_link::UnitLink link(std::move(pattern));
  link.SelectPort(1);
  EXPECT_EQ(link.LineBus()->ReceiveByte(), 0xB2);
  EXPECT_EQ(p->bits, 8u);
  EXPECT_EQ(link.BusState().LineShadow & kDataLine, kDataLine);  // left high
}

TEST_F(BusLines, AnotherPortGetsTheShadowAtTheNextLineChange) {
  Link().SelectPort(1);
  Link().ResetBus();
  port_->Clear();
  Link().SelectPort(3);
  EXPECT_EQ(Link().BusState().StatusPort, 0x3BD);
  // Choosing a port writes nothing; the new port's lines stay as they are until the first line
  // change.
  EXPECT_TRUE(port_->Log().empty());
  Link().ReadMemoryByte(0);
  ASSERT_FALSE(port_->Log().empty());
  EXPECT_EQ(port_->Log().front().address, 0x3BC);
  // The write carries the whole shadow, so the enable line raised by the reset on port 1 reaches
  // port 3 without another reset.
  EXPECT_EQ(port_->Log().front().value, 0x05);  // data high again, enable kept
  for (const auto& a : port_->Log()) EXPECT_EQ(a.address, a.write ? 0x3BC : 0x3BD);
}

}  // namespace
