// The two-wire bus on the printer port: line control with a shadow of the data register, the
// counted delays, the bus symbols and the memory transactions of a 24C-family serial memory.
// This is the only code that touches the port registers. A port back end that makes the
// memory transactions itself (an I2C adapter, platform/memory_bus.h) gets them whole instead:
// the transactions below then send no line changes, and the pause after each write stays here.
#pragma once

#include <cstdint>

#include "platform/lpt.h"

// Line control.
void DataHigh();
void DataLow();
void ClockHigh();
void ClockLow();
void EnableLineOn();
void AllLinesOff();

// Timing.
void ShortBusDelay();
void LongBusDelay();

// Bus symbols.
void ClockPulse();
void BusStart();
void BusStop();
void SendByte(uint8_t value);
uint8_t ReceiveByte();
void SendControlWrite(uint8_t block);
void SendControlRead(uint8_t block);

// Memory transactions, each followed by its pause when it writes.
void WriteMemoryByte(int16_t address, uint16_t value);
void WriteMemoryWord(int16_t address, uint16_t value);
uint8_t ReadMemoryByte(int16_t address);
uint16_t ReadMemoryWord(int16_t address);
void ResetBus();
void ReleaseBus();
