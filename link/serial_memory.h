// The unit's serial memory, a 24C-family memory, over the transfers of an adapter
// (platform/i2c_transfer.h), as the kernel's at24 driver reaches its memories: the memory
// answers at device address 0x50 + block, with the block (address div 256) in the control byte,
// and each transfer begins with the word address (address mod 256). Reads and writes go in the
// first of the adapter's transfers that can carry them:
//   reads:  plain I2C (a write of the word address, a repeated start, the bytes), SMBus I2C-block
//           data, SMBus word data (two bytes at a time; a lone byte as byte data, or as the low
//           byte of a word where the adapter has no byte data), SMBus byte data (one at a time);
//   writes: plain I2C or SMBus I2C-block data (the word address, then the bytes, in one
//           transaction), SMBus word data (two bytes in one transaction; a lone byte as byte
//           data), SMBus byte data (one byte each, the memory given its write time after each).
// The write time after the last byte of a write is the caller's, as is what it does when
// nothing answers: the memory reports, the link decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/i2c_transfer.h"

namespace unit_link {

class SerialMemory {
 public:
  static constexpr uint16_t kDeviceAddress = 0x50;  // device code 1010, block 0
  // The most bytes one read or write is asked for: the 24C16's page, and more than any unit
  // operation reads at once.
  static constexpr size_t kMaxBytes = 16;

  // write_time: lets the memory store a byte it was sent (the pause between the byte-data writes
  // a two-byte write is split into).
  SerialMemory(platform::I2cAdapter& adapter, std::function<void()> write_time);

  const platform::TransferModes& Modes() const { return modes_; }

  // Each returns 0 when every transfer was carried, else the first transfer's negative errno
  // (-ENXIO when nothing acknowledged, -EINVAL for a count of 0 or above kMaxBytes,
  // -EOPNOTSUPP when the adapter has no transfer for it). A read leaves all ones (the level the
  // printer port's data input rests at) in the bytes it did not get; a write that fails part way
  // goes on with the rest, as the printer-port bus, which does not look, would.
  int Read(uint16_t address, uint8_t* bytes, size_t count);
  int Write(uint16_t address, const uint8_t* bytes, size_t count);

  // Whether the memory acknowledges its address: the adapter's probe, else a read of the byte at
  // address 0.
  bool Acknowledges();

 private:
  int ReadChunk(uint16_t address, uint8_t* bytes, size_t count, platform::TransferMode mode);
  int WriteChunk(uint16_t address, const uint8_t* bytes, size_t count, platform::TransferMode mode);

  platform::I2cAdapter& adapter_;
  std::function<void()> write_time_;
  platform::TransferModes modes_;
};

}  // namespace unit_link
