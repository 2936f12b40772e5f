// The printer port as the PC wires it: the data and status register addresses of LPT1 to LPT3,
// the lines of the data register that drive a unit and the status bit that reads it back. The
// port in use and the data register's shadow are the bus's own (link/lpt_lines.h).
#pragma once

#include <cstdint>

namespace platform {

// The standard I/O addresses. The status register sits one above the data register.
struct LptAddresses {
  int lpt;
  uint16_t data;
  uint16_t status;
};
constexpr LptAddresses kLptTable[] = {
    {1, 0x378, 0x379},
    {2, 0x278, 0x279},
    {3, 0x3BC, 0x3BD},
};

// The data register address of LPT1 to LPT3; 0 for any other number.
uint16_t AddressOfLpt(int lpt);
// The LPT number (1 to 3) of a standard data register address; 0 for any other.
int LptOfAddress(uint16_t data_port);

}  // namespace platform

// Data register bits (pins 2 to 9 are bits 0 to 7); a set bit is a high line. Bits 1 and 3 are
// always 0.
constexpr uint8_t kDataLine = 0x01;    // bit 0, pin 2: data, PC to unit
constexpr uint8_t kEnableLine = 0x04;  // bit 2, pin 4: enable, PC to unit
constexpr uint8_t kClockLines = 0xF0;  // bits 4 to 7, pins 6 to 9: the clock, switched together
// Status register bit 4 (pin 13, the printer's select input), high when the line is high: the
// data line as the unit leaves it.
constexpr uint8_t kDataIn = 0x10;
