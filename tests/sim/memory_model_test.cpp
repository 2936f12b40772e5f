// The simulated serial memory behaves like a 24C02 where the bus relies on it, and where a
// mistake in the bus would show.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "link/bus.h"
#include "link/link_support.h"

namespace {

class Memory : public link_test::SimBusFixture {
 protected:
  void SetUp() override {
    units_.NewUnit("M");
    sim::Image blank{};
    for (size_t i = 0; i < blank.size(); ++i) blank[i] = static_cast<uint8_t>(i);
    units_.SetImage("M", blank);
    units_.Plug("M");
    SimBusFixture::SetUp();
  }
  uint8_t Cell(int a) const { return units_.Image("M")[static_cast<size_t>(a)]; }
  // A byte write without the pause that follows it.
  void WriteWithoutPause(uint8_t address, uint8_t value) {
    Bus().BusStart();
    Bus().SendByte(0xA0);
    Bus().SendByte(address);
    Bus().SendByte(value);
    Bus().BusStop();
  }
};

TEST_F(Memory, StoresAWriteOnlyAtItsStop) {
  Bus().BusStart();
  Bus().SendByte(0xA0);
  Bus().SendByte(20);
  Bus().SendByte(0xAB);
  EXPECT_EQ(Cell(20), 20);
  Bus().BusStop();
  EXPECT_EQ(Cell(20), 0xAB);
  // Nothing but the image, the plugged file and the units lock is left in the folder: no
  // temporary file.
  std::set<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(units_.Dir())) {
    files.insert(e.path().filename().string());
  }
  EXPECT_EQ(files, (std::set<std::string>{"M.unit", "plugged", ".lock"}));
}

TEST_F(Memory, AWriteCutShortByAStartIsForgotten) {
  Bus().BusStart();
  Bus().SendByte(0xA0);
  Bus().SendByte(21);
  Bus().SendByte(0xCD);
  Bus().BusStart();
  Bus().BusStop();
  EXPECT_EQ(Cell(21), 21);
}

TEST_F(Memory, IsDeafWhileItStoresAWrite) {
  WriteWithoutPause(30, 0x11);
  WriteWithoutPause(31, 0x22);  // comes inside the write cycle: not acknowledged, lost
  EXPECT_EQ(Cell(30), 0x11);
  EXPECT_EQ(Cell(31), 31);
  Link().WriteMemoryByte(32, 0x33);  // the write cycle of 30 is over by now
  Link().WriteMemoryByte(33, 0x44);  // after the 20 ms pause of the one before
  EXPECT_EQ(Cell(32), 0x33);
  EXPECT_EQ(Cell(33), 0x44);
}

TEST_F(Memory, WritesWrapInsideTheirPageAndReadsRunOn) {
  Link().WriteMemoryWord(7, 0x2211);
  EXPECT_EQ(Cell(7), 0x11);
  EXPECT_EQ(Cell(0), 0x22);  // not 8: the page is 0 to 7
  EXPECT_EQ(Cell(8), 8);
  EXPECT_EQ(Link().ReadMemoryWord(255), 0x2200 | 255);  // 255, then 0
}

TEST_F(Memory, AnswersOnlyItsOwnDeviceAddress) {
  Link().WriteMemoryByte(256 + 40, 0x99);  // block 1: another device
  EXPECT_EQ(Cell(40), 40);
  EXPECT_EQ(Link().ReadMemoryByte(256 + 40), 0xFF);
  Bus().BusStart();
  Bus().SendByte(0x50);  // not the memory's device code
  Bus().SendByte(41);
  Bus().SendByte(0x77);
  Bus().BusStop();
  EXPECT_EQ(Cell(41), 41);
  EXPECT_EQ(Link().ReadMemoryByte(40), 40);
}

TEST_F(Memory, WordReadNeedsThePcsAcknowledgeToGoOn) {
  // Without the acknowledge between the two bytes the memory stops sending: the second byte
  // reads as the idle level.
  Bus().BusStart();
  Bus().SendByte(0xA0);
  Bus().SendByte(50);
  Bus().BusStart();
  Bus().SendByte(0xA1);
  EXPECT_EQ(Bus().ReceiveByte(), 50);
  Bus().ClockPulse();  // data high: no acknowledge
  EXPECT_EQ(Bus().ReceiveByte(), 0xFF);
  Bus().ClockPulse();
  Bus().BusStop();
  EXPECT_EQ(Link().ReadMemoryWord(50), 51 * 256 + 50);
}

TEST_F(Memory, UnpluggingBetweenTransactionsTakesTheMemoryAway) {
  EXPECT_EQ(Link().ReadMemoryByte(60), 60);
  std::string error;
  ASSERT_TRUE(sim::UnplugUnit(units_.Dir(), &error)) << error;
  EXPECT_EQ(Link().ReadMemoryByte(60), 0xFF);
  Link().WriteMemoryByte(60, 0);
  EXPECT_EQ(Cell(60), 60);
}

}  // namespace
