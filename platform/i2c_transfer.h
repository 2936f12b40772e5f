// Transfers on a two-wire bus, in messages: what an adapter carries to a device and back, in the
// way the kernel's I2C core separates a device's driver (at24 for the 24C family) from the
// adapter's master_xfer and smbus_xfer. The unit's memory is written once against this
// (link/serial_memory.h: the block in the control byte, the word address, page and word reads);
// the printer-port bus makes plain messages out of line changes (link/bus.h), and an I2C adapter
// through i2c-dev hands them, or SMBus transfers, to its kernel driver
// (backends/i2c_port.h). An adapter says what it can carry by its functionality mask.
//
// Every transfer returns, as the kernel's do, a count (of messages carried) or a negative errno:
// -ENXIO when nothing acknowledged its address, -EOPNOTSUPP for a transfer the adapter does not
// offer, -EINVAL for one that exceeds its bounds, another for a fault of the adapter itself.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What an adapter can carry, bit by bit (the kernel's I2C_FUNC_ names). SMBus reads and writes
// are separate bits: an adapter may offer one direction of a size and not the other.
enum I2cFunctionality : uint32_t {
  kFuncI2c = 1u << 0,  // plain messages (master_xfer), any count in one transaction
  kFuncSmbusReadByteData = 1u << 1,
  kFuncSmbusWriteByteData = 1u << 2,
  kFuncSmbusReadWordData = 1u << 3,
  kFuncSmbusWriteWordData = 1u << 4,
  kFuncSmbusReadI2cBlock = 1u << 5,
  kFuncSmbusWriteI2cBlock = 1u << 6,
};
constexpr uint32_t kFuncSmbusByteData = kFuncSmbusReadByteData | kFuncSmbusWriteByteData;
constexpr uint32_t kFuncSmbusWordData = kFuncSmbusReadWordData | kFuncSmbusWriteWordData;
constexpr uint32_t kFuncSmbusI2cBlock = kFuncSmbusReadI2cBlock | kFuncSmbusWriteI2cBlock;

// One plain message, as the kernel's struct i2c_msg: to or from the 7-bit device address, the
// bytes in the caller's buffer of length bytes. Messages handed over together form one
// transaction: a repeated start between them, one stop at the end.
struct I2cMessage {
  uint16_t address = 0;
  bool read = false;
  uint16_t length = 0;
  uint8_t* bytes = nullptr;
};

// The SMBus transfers the memory uses, each one transaction with a command byte first (the
// memory's word address): byte data (one data byte), word data (two, low byte first) and
// I2C-block data (1 to kSmbusBlockMax bytes: the memory's page and sequential reads). A read
// sends the command, then a repeated start and the bytes come back.
enum class SmbusSize { ByteData, WordData, I2cBlockData };
constexpr size_t kSmbusBlockMax = 32;  // the kernel's I2C_SMBUS_BLOCK_MAX

struct SmbusTransfer {
  uint16_t address = 0;
  bool read = false;
  uint8_t command = 0;
  SmbusSize size = SmbusSize::ByteData;
  // Byte data: 1; word data: 2; I2C block: 1 to kSmbusBlockMax. A read gives the count it asks
  // for and the adapter fills that many.
  uint8_t length = 0;
  std::array<uint8_t, kSmbusBlockMax> data{};
};

class I2cAdapter {
 public:
  virtual ~I2cAdapter() = default;

  virtual uint32_t Functionality() const = 0;
  // count messages, the first to be sent first; returns count when all were carried.
  virtual int MasterXfer(I2cMessage* messages, int count) = 0;
  // Returns 0 when carried.
  virtual int SmbusXfer(SmbusTransfer& transfer) = 0;

  // Whether a device acknowledges its address for writing: start, the address, stop, with no
  // byte after it, so that nothing is written (i2cdetect's quick write). The link check asks,
  // for the printer-port bus, which clocks the acknowledges of its transfers but does not read
  // them. returns 1 when acknowledged, 0 when not, -EOPNOTSUPP when the adapter cannot send an
  // address alone (the memory is then asked for a byte instead).
  virtual int Probe(uint16_t /*address*/) { return -EOPNOTSUPP; }

  // The line sequences run once at start-up (the bus idle, the unit enabled) and once at
  // shutdown. An adapter that keeps its own lines has nothing to do in them.
  virtual void ResetBus() {}
  virtual void ReleaseBus() {}
};

enum class TransferMode { None, Plain, I2cBlock, WordData, ByteData };

// "plain I2C messages", "SMBus I2C-block transfers", "SMBus word-data transfers", "SMBus
// byte-data transfers", "no transfer".
std::string ModeName(TransferMode mode);

struct TransferModes {
  // The mode of two bytes; under WordData a lone byte goes as byte data.
  TransferMode read = TransferMode::None;
  TransferMode write = TransferMode::None;
  bool operator==(const TransferModes& o) const { return read == o.read && write == o.write; }
};

// The modes the unit's memory (link/serial_memory.h) uses on an adapter with this functionality
// (kFunc... bits): reads in the order plain I2C, I2C-block, word data, byte data; writes of two
// bytes in the same order, word data only beside byte data (a lone byte needs it). None where the
// adapter has no way: such an adapter cannot reach the memory.
TransferModes ModesFor(uint32_t functionality);
// What --check-link says of them: the mode's name when reads and writes share it, else
// "READ MODE to read, WRITE MODE to write".
std::string ModesText(const TransferModes& modes);

}  // namespace platform
