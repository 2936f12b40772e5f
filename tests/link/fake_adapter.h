// An adapter of transfers with a functionality mask of its choosing and a 24C02-type memory at
// 0x50 behind it: it carries only what its mask offers, and logs every transfer it is asked for.
#pragma once

#include <array>
#include <cerrno>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/i2c_transfer.h"
#include "platform/port.h"

namespace link_test {

// Answers a link's transfers from a 256-byte array, either as raw I2C messages or as SMBus
// commands. Both paths log the request first, then refuse what the mask lacks, then an absent
// memory or a wrong address, and then move bytes at a shared cell pointer. Refused attempts
// therefore stay in the log, which shows the order in which a caller tried its choices.
class FakeAdapter final : public platform::PortBackend, public platform::I2cAdapter {
 public:
  explicit FakeAdapter(uint32_t functionality) : functionality_(functionality) {}

  std::string Name() const override { return "i2c"; }
  // A link that has an adapter must not drive single lines; doing so fails the test.
  void WriteData(uint16_t, uint8_t) override { ADD_FAILURE() << "a line change on an adapter"; }
  uint8_t ReadStatus(uint16_t) override { return 0xFF; }
  // Records the time without waiting.
  void Pause(int ms) override { pauses.push_back(ms); }
  // Port and adapter are one object, so the pointer lasts as long as the port does.
  platform::I2cAdapter* Adapter() override { return this; }

  uint32_t Functionality() const override { return functionality_; }

  int MasterXfer(platform::I2cMessage* messages, int count) override {
    std::ostringstream entry;
    entry << "i2c";
    for (int m = 0; m < count; ++m) {
      // Reading a word at an address logs "i2c w1 r2": one address byte written, two bytes read.
      entry << (messages[m].read ? " r" : " w") << messages[m].length;
    }
    log.push_back(entry.str());
    if (!(functionality_ & platform::kFuncI2c)) return -EOPNOTSUPP;
    for (int m = 0; m < count; ++m) {
      const platform::I2cMessage& message = messages[m];
      // Checked for each message, so messages before a refused one have already taken effect.
      if (!present || message.address != 0x50) return -ENXIO;
      for (uint16_t i = 0; i < message.length; ++i) {
        if (message.read) {
          // The pointer has eight bits: after cell 255 comes cell 0.
          message.bytes[i] = memory[pointer_++];
        } else if (i == 0) {
          // A write's first byte sets the pointer and stores nothing: {40, 0xC3} puts 0xC3 in cell
          // 40 and leaves the pointer at 41. A read message then goes on from there.
          pointer_ = message.bytes[0];
        } else {
          memory[pointer_++] = message.bytes[i];
        }
      }
    }
    return count;
  }

  int SmbusXfer(platform::SmbusTransfer& t) override {
    static const char* const kSizes[] = {"byte", "word", "block"};
    // Indexes both kSizes and needs, so their order must follow the enum's values.
    const auto size = static_cast<size_t>(t.size);
    // A block read of 16 bytes from cell 32 logs "block r32x16".
    log.push_back(
        std::string(kSizes[size]) + (t.read ? " r" : " w") + std::to_string(t.command) +
        (t.size == platform::SmbusSize::I2cBlockData ? "x" + std::to_string(t.length) : ""));
    const uint32_t needs[3][2] = {
        {platform::kFuncSmbusWriteByteData, platform::kFuncSmbusReadByteData},
        {platform::kFuncSmbusWriteWordData, platform::kFuncSmbusReadWordData},
        {platform::kFuncSmbusWriteI2cBlock, platform::kFuncSmbusReadI2cBlock}};
    if (!(functionality_ & needs[size][t.read ? 1 : 0])) return -EOPNOTSUPP;
    const size_t length = t.size == platform::SmbusSize::ByteData   ? 1
                          : t.size == platform::SmbusSize::WordData ? 2
                                                                    : t.length;
    // Byte and word transfers must also state their length as 1 and 2.
    EXPECT_EQ(length, t.length) << log.back();
    if (!present || t.address != 0x50) return -ENXIO;
    pointer_ = t.command;
    for (size_t i = 0; i < length; ++i) {
      if (t.read) {
        t.data[i] = memory[pointer_++];
      } else {
        memory[pointer_++] = t.data[i];
      }
    }
    // Success is 0 here, but the message count in MasterXfer.
    return 0;
  }

  std::array<uint8_t, 256> memory{};
  bool present = true;
  std::vector<std::string> log;
  std::vector<int> pauses;  // the write times the link gave the memory

 private:
  uint32_t functionality_;
  // Kept between transfers, as in the real memory.
  uint8_t pointer_ = 0;
};

}  // namespace link_test
