/*
 * Splits each read or write into chunks the adapter can carry, sends them one after another and
 * returns 0 or the first negative error code. Read and Write choose the chunk size from the mode
 * fixed at construction; ReadChunk and WriteChunk turn one chunk into plain I2C messages or an
 * SMBus transfer. DeviceOf and WordOf split the memory address for both directions. A failed chunk
 * does not stop the ones after it.
 */
#include "link/serial_memory.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace unit_link {

namespace {

using platform::SmbusSize;
using platform::SmbusTransfer;

// The memory at this address answers as device 0x50 + block, and the transfer's first byte is
// its word address.
uint16_t DeviceOf(uint16_t address) {
  // Address 300 is device 0x51, word address 44: one device address for each 256 bytes.
  return static_cast<uint16_t>(SerialMemory::kDeviceAddress + address / 256);
}
uint8_t WordOf(uint16_t address) {
  return static_cast<uint8_t>(address % 256);
}

SmbusTransfer Smbus(uint16_t address, bool read, SmbusSize size, size_t length) {
  SmbusTransfer t;
  t.address = DeviceOf(address);
  t.read = read;
  t.command = WordOf(address);
  t.size = size;
  t.length = static_cast<uint8_t>(length);
  return t;
}

}  // namespace

SerialMemory::SerialMemory(platform::I2cAdapter& adapter, std::function<void()> write_time)
    : adapter_(adapter),
      write_time_(std::move(write_time)),
      modes_(platform::ModesFor(adapter.Functionality())) {}

// One transfer, of at most what the mode carries at once: the whole count in plain I2C and
// I2C-block data, two bytes in word data, one in byte data.
int SerialMemory::ReadChunk(uint16_t address, uint8_t* bytes, size_t count,
                            platform::TransferMode mode) {
  switch (mode) {
    case platform::TransferMode::Plain: {
      uint8_t word = WordOf(address);
      // The first message writes only the word address, which sets where the memory starts
      // sending; the second reads from there after a repeated start.
      platform::I2cMessage messages[2] = {
          {DeviceOf(address), false, 1, &word},
          {DeviceOf(address), true, static_cast<uint16_t>(count), bytes}};
      const int r = adapter_.MasterXfer(messages, 2);
      return r == 2 ? 0 : (r < 0 ? r : -EIO);  // stopped before the bytes read
    }
    case platform::TransferMode::I2cBlock:
    case platform::TransferMode::WordData:
    case platform::TransferMode::ByteData: {
      const SmbusSize size = mode == platform::TransferMode::I2cBlock   ? SmbusSize::I2cBlockData
                             : mode == platform::TransferMode::WordData ? SmbusSize::WordData
                                                                        : SmbusSize::ByteData;
      SmbusTransfer t = Smbus(address, true, size, count);
      // A lone byte goes as byte data where the adapter has it, else as the low byte of a word.
      if (size == SmbusSize::WordData && count == 1) {
        if (adapter_.Functionality() & platform::kFuncSmbusReadByteData) {
          t.size = SmbusSize::ByteData;
        } else {
          t.length = 2;
        }
      }
      const int r = adapter_.SmbusXfer(t);
      if (r < 0) return r;
      std::memcpy(bytes, t.data.data(), count);
      return 0;
    }
    case platform::TransferMode::None:
      break;
  }
  return -EOPNOTSUPP;
}

int SerialMemory::Read(uint16_t address, uint8_t* bytes, size_t count) {
  if (count == 0 || count > kMaxBytes) return -EINVAL;
  // 0xFF is also what a released data line reads as, so bytes that could not be read look like an
  // absent memory.
  std::fill(bytes, bytes + count, 0xFF);
  const platform::TransferMode mode = modes_.read;
  // Plain and block modes take everything in one pass. Five bytes in word data go as 2, 2 and 1;
  // None also makes one pass and gets -EOPNOTSUPP.
  const size_t step = mode == platform::TransferMode::WordData   ? 2
                      : mode == platform::TransferMode::ByteData ? 1
                                                                 : count;
  int result = 0;
  for (size_t i = 0; i < count; i += step) {
    const size_t n = std::min(step, count - i);
    const int r = ReadChunk(static_cast<uint16_t>(address + i), bytes + i, n, mode);
    if (r < 0) {
      // Filled again because a plain read hands this buffer to the adapter, which may have put
      // some bytes in it before it failed.
      std::fill(bytes + i, bytes + i + n, 0xFF);
      if (result == 0) result = r;
    }
  }
  return result;
}

int SerialMemory::WriteChunk(uint16_t address, const uint8_t* bytes, size_t count,
                             platform::TransferMode mode) {
  switch (mode) {
    case platform::TransferMode::Plain: {
      // The word address and the data must go in one message, as the memory takes the first byte
      // as the address and stores the rest.
      std::array<uint8_t, 1 + kMaxBytes> message{WordOf(address)};
      std::copy(bytes, bytes + count, message.begin() + 1);
      platform::I2cMessage m{DeviceOf(address), false, static_cast<uint16_t>(1 + count),
                             message.data()};
      const int r = adapter_.MasterXfer(&m, 1);
      return r == 1 ? 0 : (r < 0 ? r : -EIO);  // the adapter carried no message
    }
    case platform::TransferMode::I2cBlock:
    case platform::TransferMode::WordData:
    case platform::TransferMode::ByteData: {
      // Chosen by count within the two smaller modes, so the odd last byte of a word data write
      // goes as byte data.
      const SmbusSize size = mode == platform::TransferMode::I2cBlock ? SmbusSize::I2cBlockData
                             : count == 2                             ? SmbusSize::WordData
                                                                      : SmbusSize::ByteData;
      SmbusTransfer t = Smbus(address, false, size, count);
      std::copy(bytes, bytes + count, t.data.begin());
      return adapter_.SmbusXfer(t);
    }
    case platform::TransferMode::None:
      break;
  }
  return -EOPNOTSUPP;
}

int SerialMemory::Write(uint16_t address, const uint8_t* bytes, size_t count) {
  if (count == 0 || count > kMaxBytes) return -EINVAL;
  const platform::TransferMode mode = modes_.write;
  const size_t step = mode == platform::TransferMode::WordData   ? 2
                      : mode == platform::TransferMode::ByteData ? 1
                                                                 : count;
  int result = 0;
  for (size_t i = 0; i < count; i += step) {
    // Runs between chunks only, giving the memory time to store one before the next arrives. The
    // last chunk has no wait here.
    if (i > 0) write_time_();
    const size_t n = std::min(step, count - i);
    const int r = WriteChunk(static_cast<uint16_t>(address + i), bytes + i, n, mode);
    if (r < 0 && result == 0) result = r;
  }
  return result;
}

bool SerialMemory::Acknowledges() {
  const int r = adapter_.Probe(kDeviceAddress);
  // Any answer but 1 means no, errors included; only an adapter that cannot probe goes on to the
  // trial read, where a transfer without an error counts as an acknowledge.
  if (r != -EOPNOTSUPP) return r == 1;
  uint8_t byte = 0xFF;
  return Read(0, &byte, 1) == 0;
}

}  // namespace unit_link
