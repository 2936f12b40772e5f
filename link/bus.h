// The two-wire bus to a unit's serial memory: the bus symbols (start, stop, bits, bytes,
// acknowledges) and the memory transactions of a 24C-family serial memory, written once against
// the bus lines (platform/bus_lines.h). The lines are a port back end's own when it offers them,
// else the printer port's (link/lpt_lines.h, the only code that touches the port registers),
// whose port in use and data register shadow the bus keeps. A port back end that makes the
// memory transactions itself (an I2C adapter, platform/memory_bus.h) gets them whole instead:
// the transactions below then send no line changes, and the pause after each write stays here.
//
// Acknowledges from the memory are clocked but never read: nothing here reports an error. A
// missing unit is found by the connection check and by the setup editor's read-back.
#pragma once

#include <cstdint>

#include "link/lpt_lines.h"
#include "platform/bus_lines.h"
#include "platform/lpt.h"

namespace unit_link {

// The printer port in use. The number becomes lpt (the main menu shows it); when it names LPT1
// to LPT3 the bus uses that port's registers from its next line change on, with the shadow as it
// is (the start-up sequence is not repeated); any other number leaves the registers as they were
// (none at start-up: then no register is touched).
void SelectPort(int16_t lpt);
// The number alone (the port screen starts on the saved number): the registers stay.
void SetPortNumber(int16_t lpt);
int16_t PortNumber();
// What the bus holds about the printer port, for tests; and back to the state at program start
// (no port, the shadow 0).
BusStateRecord CurrentBusState();
void ResetBusState();

// Line control.
void DataHigh();
void DataLow();
void ClockHigh();
void ClockLow();
void EnableLineOn();
void AllLinesOff();

// Timing: 31 and 151 of the lines' delay units (status register reads on the printer port).
void ShortBusDelay();
void LongBusDelay();

// Bus symbols. Each starts and ends with the clock low, except as noted.
void ClockPulse();
void BusStart();  // also the repeated start; leaves data high
void BusStop();   // leaves data high
// Most significant bit first, then the data line released and the acknowledge clocked (not read).
void SendByte(uint8_t value);
// Data released; each bit read before its clock pulse. Leaves data high, so that a following
// ClockPulse is a no-acknowledge.
uint8_t ReceiveByte();
void SendControlWrite(uint8_t block);  // 0xA0 + 2 x block
void SendControlRead(uint8_t block);   // 0xA1 + 2 x block

// Memory transactions (block = address div 256), each write followed by its 20 ms pause.
void WriteMemoryByte(int16_t address, uint16_t value);  // the low 8 bits of value
void WriteMemoryWord(int16_t address, uint16_t value);  // low byte at address
uint8_t ReadMemoryByte(int16_t address);
uint16_t ReadMemoryWord(int16_t address);  // the byte at address is the low byte
void ResetBus();                           // start-up: start, stop, start, stop, enable on, stop
void ReleaseBus();                         // shutdown: start, stop, all lines low

// For the link check, which looks at what the transactions above never look at.
// The lines the bus drives: the port's own, else the printer port's; null when the port makes
// whole transactions itself (an I2C adapter).
platform::BusLines* BusLinesInUse();
// Whether a memory acknowledges its control byte (write, block 0): start, the control byte with
// its acknowledge read, stop. No word address follows, so nothing is written. On a port that
// makes whole transactions, a read of a byte and whether the adapter saw it acknowledged.
bool MemoryAcknowledges();

}  // namespace unit_link
