// The memory transactions of the unit link, as a link that carries whole transactions offers
// them: an I2C adapter with a kernel driver of its own makes the clock edges, starts and stops
// itself, so the program hands it the bytes of each transaction instead of line changes. The
// printer-port bus makes the same transactions out of line changes (link/bus.h); a port back end
// that offers a MemoryBus replaces that bit-banging whole.
#pragma once

#include <cstdint>

namespace platform {

class MemoryBus {
 public:
  virtual ~MemoryBus() = default;

  // Each transaction sends what the printer-port bus sends for it, with block = address div 256
  // and word address = address mod 256:
  //   write: start, 0xA0 + 2 x block, word address, the data bytes, stop;
  //   read:  start, 0xA0 + 2 x block, word address, repeated start, 0xA1 + 2 x block, the data
  //          bytes (each acknowledged by the PC but the last), stop.
  // The pause after a write is not theirs: the caller makes it.
  // returns: nothing for writes, which go unnoticed when no memory acknowledges them; the bytes
  //   read, or all ones when nothing answers (the level the printer port's data input rests at).
  virtual void WriteMemoryByte(int16_t address, uint8_t value) = 0;
  virtual void WriteMemoryWord(int16_t address, uint16_t value) = 0;  // low byte first
  virtual uint8_t ReadMemoryByte(int16_t address) = 0;
  virtual uint16_t ReadMemoryWord(int16_t address) = 0;  // the byte at address is the low byte

  // Whether the memory acknowledged the last transaction's control byte (traces draw it; the
  // program, like the printer-port bus, does not look).
  virtual bool Acknowledged() const { return true; }

  // The line sequences run once at start-up and once at shutdown. A link whose adapter keeps its
  // own lines has nothing to do in them.
  virtual void ResetBus() {}
  virtual void ReleaseBus() {}
};

}  // namespace platform
