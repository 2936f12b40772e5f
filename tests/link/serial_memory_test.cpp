// The unit's memory over an adapter's transfers: which transfers each functionality mask gets,
// and that every mode leaves the same bytes in the memory and reads the same back.
#include "link/serial_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "link/fake_adapter.h"
#include "link/unit_link.h"

namespace {

using platform::kFuncI2c;
using platform::kFuncSmbusByteData;
using platform::kFuncSmbusI2cBlock;
using platform::kFuncSmbusReadI2cBlock;
using platform::kFuncSmbusWordData;
using platform::kFuncSmbusWriteByteData;
using Strings = std::vector<std::string>;

struct ModeCase {
  const char* name;
  uint32_t functionality;
  std::string modes;  // as --check-link names them
  Strings transfers;  // what the adapter was asked for
  int pauses;         // the write times the memory was given
  bool stores;        // the memory holds what was written, and reads it back
};

std::ostream& operator<<(std::ostream& os, const ModeCase& c) {
  return os << c.name;
}

class EveryMode : public ::testing::TestWithParam<ModeCase> {};

// A byte write, a word write, a byte read and a word read, as the unit operations make them.
TEST_P(EveryMode, CarriesTheTransactionsOfTheUnitOperations) {
  const ModeCase& c = GetParam();
  auto port = std::make_unique<link_test::FakeAdapter>(c.functionality);
  link_test::FakeAdapter* adapter = port.get();
  unit_link::UnitLink link(std::move(port));
  link.SelectPort(1);
  EXPECT_EQ(platform::ModesText(link.Memory().Modes()), c.modes);

  link.WriteMemoryByte(38, 7);
  link.WriteMemoryWord(126, 25830);
  const uint8_t byte = link.ReadMemoryByte(38);
  const uint16_t word = link.ReadMemoryWord(126);

  EXPECT_EQ(adapter->log, c.transfers);
  EXPECT_EQ(adapter->pauses, std::vector<int>(static_cast<size_t>(c.pauses), 20));
  std::array<uint8_t, 256> expected{};
  if (c.stores) {
    expected[38] = 7;
    expected[126] = 0xE6;
    expected[127] = 0x64;
    EXPECT_EQ(byte, 7);
    EXPECT_EQ(word, 25830);
  }
  EXPECT_EQ(adapter->memory, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, EveryMode,
    ::testing::Values(
        ModeCase{"PlainI2c", kFuncI2c, "plain I2C messages",
                 Strings{"i2c w2", "i2c w3", "i2c w1 r1", "i2c w1 r2"}, 2, true},
        ModeCase{"PlainBeforeEverySmbusTransfer",
                 kFuncI2c | kFuncSmbusI2cBlock | kFuncSmbusWordData | kFuncSmbusByteData,
                 "plain I2C messages", Strings{"i2c w2", "i2c w3", "i2c w1 r1", "i2c w1 r2"}, 2,
                 true},
        ModeCase{"SmbusI2cBlock", kFuncSmbusI2cBlock | kFuncSmbusByteData,
                 "SMBus I2C-block transfers",
                 Strings{"block w38x1", "block w126x2", "block r38x1", "block r126x2"}, 2, true},
        // A two-byte write stays one transaction; a lone byte goes as byte data.
        ModeCase{"SmbusWordData", kFuncSmbusWordData | kFuncSmbusByteData,
                 "SMBus word-data transfers",
                 Strings{"byte w38", "word w126", "byte r38", "word r126"}, 2, true},
        // Without word data a two-byte write is two, each followed by its write time.
        ModeCase{
            "SmbusByteData", kFuncSmbusByteData, "SMBus byte-data transfers",
            Strings{"byte w38", "byte w126", "byte w127", "byte r38", "byte r126", "byte r127"}, 3,
            true},
        ModeCase{"BlockReadsByteWrites", kFuncSmbusReadI2cBlock | kFuncSmbusWriteByteData,
                 "SMBus I2C-block transfers to read, SMBus byte-data transfers to write",
                 Strings{"byte w38", "byte w126", "byte w127", "block r38x1", "block r126x2"}, 3,
                 true},
        // Word data alone writes no lone byte: nothing is written, and a lone byte is read as
        // the low byte of a word.
        ModeCase{"WordDataAlone", kFuncSmbusWordData,
                 "SMBus word-data transfers to read, no transfer to write",
                 Strings{"word r38", "word r126"}, 2, false},
        ModeCase{"NoneOfThem", 0, "no transfer", Strings{}, 2, false}),
    [](const ::testing::TestParamInfo<ModeCase>& param) { return std::string(param.param.name); });

// A read longer than one transfer of the mode is made of as many as it needs, in order, and the
// bytes are the same in every mode; past the bound nothing is asked for.
TEST(SerialMemory, PageReadsGiveTheSameBytesInEveryMode) {
  for (const uint32_t functionality :
       {uint32_t{kFuncI2c}, kFuncSmbusI2cBlock, kFuncSmbusWordData | kFuncSmbusByteData,
        kFuncSmbusByteData}) {
    link_test::FakeAdapter adapter(functionality);
    for (size_t i = 0; i < adapter.memory.size(); ++i) {
      adapter.memory[i] = static_cast<uint8_t>(i ^ 0x5A);
    }
    unit_link::SerialMemory memory(adapter, [] {});
    std::array<uint8_t, unit_link::SerialMemory::kMaxBytes> page{};
    EXPECT_EQ(memory.Read(40, page.data(), 15), 0) << functionality;
    for (size_t i = 0; i < 15; ++i)
      EXPECT_EQ(page[i], (40 + i) ^ 0x5A) << functionality << " " << i;
    EXPECT_EQ(page[15], 0) << "read past the count";
    adapter.log.clear();
    EXPECT_EQ(memory.Read(40, page.data(), 0), -EINVAL);
    std::array<uint8_t, unit_link::SerialMemory::kMaxBytes + 1> longer{};
    EXPECT_EQ(memory.Read(40, longer.data(), longer.size()), -EINVAL);
    EXPECT_EQ(memory.Write(40, longer.data(), longer.size()), -EINVAL);
    EXPECT_TRUE(adapter.log.empty()) << functionality;
  }
}

// Nothing at the address: all ones, -ENXIO, and no acknowledge, in every mode.
TEST(SerialMemory, AnAbsentMemoryReadsAllOnesAndDoesNotAcknowledge) {
  for (const uint32_t functionality :
       {uint32_t{kFuncI2c}, kFuncSmbusI2cBlock, kFuncSmbusWordData | kFuncSmbusByteData,
        kFuncSmbusByteData}) {
    link_test::FakeAdapter adapter(functionality);
    unit_link::SerialMemory memory(adapter, [] {});
    EXPECT_TRUE(memory.Acknowledges()) << functionality;
    adapter.present = false;
    uint8_t bytes[2] = {0, 0};
    EXPECT_EQ(memory.Read(124, bytes, 2), -ENXIO) << functionality;
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(memory.Write(124, bytes, 2), -ENXIO) << functionality;
    EXPECT_FALSE(memory.Acknowledges()) << functionality;
  }
}

}  // namespace
