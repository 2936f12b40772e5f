#include "link/bus.h"

#include "platform/port.h"
#include "runtime/system.h"

namespace unit_link {

namespace {

constexpr int kShortDelay = 31;
constexpr int kLongDelay = 151;
constexpr int kWritePauseMs = 20;

LptLines& PrinterPort() {
  static LptLines lines;
  return lines;
}

// The port's own lines when it has them, else the printer port's.
platform::BusLines& Lines() {
  platform::BusLines* own = platform::CurrentPort().Lines();
  return own ? *own : PrinterPort();
}

// The pause that gives the memory time to store what it was sent. A real memory needs it in
// real time, whatever the program's clock. While no printer port is chosen the port is not told.
void WritePause() {
  if (!PrinterPort().HavePort()) {
    runtime::Delay(kWritePauseMs);
    return;
  }
  platform::PortBackend& port = platform::CurrentPort();
  port.Pause(kWritePauseMs);
  if (port.RealTime()) {
    runtime::RealTimeDelay(kWritePauseMs);
  } else {
    runtime::Delay(kWritePauseMs);
  }
}

void SendAddress(int16_t address) {
  const auto a = static_cast<uint16_t>(address);
  SendControlWrite(static_cast<uint8_t>(a / 256));
  SendByte(static_cast<uint8_t>(a % 256));
}

uint8_t BlockOf(int16_t address) {
  return static_cast<uint8_t>(static_cast<uint16_t>(address) / 256);
}

}  // namespace

// --- The port in use ----------------------------------------------------------------------------

void SelectPort(int16_t lpt) {
  PrinterPort().SelectPort(lpt);
}

void SetPortNumber(int16_t lpt) {
  PrinterPort().SetPortNumber(lpt);
}

int16_t PortNumber() {
  return PrinterPort().State().LptNumber;
}

BusStateRecord CurrentBusState() {
  return PrinterPort().State();
}

void ResetBusState() {
  PrinterPort().Reset();
}

// --- Line control -------------------------------------------------------------------------------

void DataHigh() {
  Lines().SetData(true);
}

void DataLow() {
  Lines().SetData(false);
}

void ClockHigh() {
  Lines().SetClock(true);
}

void ClockLow() {
  Lines().SetClock(false);
}

void EnableLineOn() {
  Lines().SetEnable(true);
}

void AllLinesOff() {
  Lines().SetAllLow();
}

// --- Timing -------------------------------------------------------------------------------------

void ShortBusDelay() {
  Lines().Delay(kShortDelay);
}
void LongBusDelay() {
  Lines().Delay(kLongDelay);
}

// --- Bus symbols --------------------------------------------------------------------------------

void ClockPulse() {
  ShortBusDelay();
  ClockHigh();
  LongBusDelay();
  ClockLow();
  LongBusDelay();
}

void BusStart() {
  DataHigh();
  LongBusDelay();
  ClockHigh();
  LongBusDelay();
  DataLow();  // data falls while the clock is high: start
  LongBusDelay();
  ClockLow();
  LongBusDelay();
  DataHigh();
}

void BusStop() {
  DataLow();
  LongBusDelay();
  ClockHigh();
  LongBusDelay();
  DataHigh();  // data rises while the clock is high: stop
  LongBusDelay();
  ClockLow();
  LongBusDelay();
}

namespace {

// The eight bits of a byte, most significant first, without the acknowledge clock.
void SendBits(uint8_t value) {
  for (int i = 0; i < 8; ++i) {
    if (value & 0x80) {
      DataHigh();
    } else {
      DataLow();
    }
    ClockPulse();
    value = static_cast<uint8_t>(value << 1);
  }
}

}  // namespace

void SendByte(uint8_t value) {
  SendBits(value);
  // Release the data line for the memory's acknowledge, which is clocked but not looked at.
  DataHigh();
  ClockPulse();
}

uint8_t ReceiveByte() {
  DataHigh();
  uint8_t result = 0;
  ShortBusDelay();
  for (int i = 0; i < 8; ++i) {
    result = static_cast<uint8_t>(result << 1);
    if (Lines().ReadData()) result = static_cast<uint8_t>(result | 1);
    ClockPulse();
  }
  return result;
}

void SendControlWrite(uint8_t block) {
  SendByte(static_cast<uint8_t>(0xA0 + 2 * block));
}
void SendControlRead(uint8_t block) {
  SendByte(static_cast<uint8_t>(0xA1 + 2 * block));
}

// --- Memory transactions ------------------------------------------------------------------------

namespace {

// The memory transactions made of line changes.
class LineBus final : public platform::MemoryBus {
 public:
  // assert: the bus is idle (clock low, data high) on entry to each, and again on return.
  void WriteMemoryByte(int16_t address, uint8_t value) override {
    BusStart();
    SendAddress(address);
    SendByte(value);
    BusStop();
  }

  void WriteMemoryWord(int16_t address, uint16_t value) override {
    BusStart();
    SendAddress(address);
    SendByte(static_cast<uint8_t>(value & 0xFF));
    SendByte(static_cast<uint8_t>((value & 0xFF00) >> 8));
    BusStop();
  }

  uint8_t ReadMemoryByte(int16_t address) override {
    BusStart();
    SendAddress(address);
    BusStart();  // repeated start
    SendControlRead(BlockOf(address));
    const uint8_t byte = ReceiveByte();
    ClockPulse();  // data still high: no acknowledge, the memory stops sending
    BusStop();
    return byte;
  }

  uint16_t ReadMemoryWord(int16_t address) override {
    BusStart();
    SendAddress(address);
    BusStart();
    SendControlRead(BlockOf(address));
    const uint8_t low = ReceiveByte();
    // Acknowledge the low byte so that the memory sends the next one.
    DataLow();
    ShortBusDelay();
    ClockPulse();
    DataHigh();
    ShortBusDelay();
    const uint8_t high = ReceiveByte();
    ClockPulse();  // no acknowledge after the last byte
    BusStop();
    return static_cast<uint16_t>(high * 256 + low);
  }

  void ResetBus() override {
    BusStart();
    BusStop();
    BusStart();
    BusStop();
    EnableLineOn();
    BusStop();
  }

  void ReleaseBus() override {
    BusStart();
    BusStop();
    AllLinesOff();
  }
};

// The port's own transactions when it makes them, else the line sequences above.
platform::MemoryBus& Transactions() {
  static LineBus lines;
  platform::MemoryBus* own = platform::CurrentPort().Transactions();
  return own ? *own : lines;
}

}  // namespace

void WriteMemoryByte(int16_t address, uint16_t value) {
  Transactions().WriteMemoryByte(address, static_cast<uint8_t>(value & 0xFF));
  WritePause();
}

void WriteMemoryWord(int16_t address, uint16_t value) {
  Transactions().WriteMemoryWord(address, value);
  WritePause();
}

uint8_t ReadMemoryByte(int16_t address) {
  return Transactions().ReadMemoryByte(address);
}

uint16_t ReadMemoryWord(int16_t address) {
  return Transactions().ReadMemoryWord(address);
}

void ResetBus() {
  Transactions().ResetBus();
}

void ReleaseBus() {
  Transactions().ReleaseBus();
}

platform::BusLines* BusLinesInUse() {
  if (platform::CurrentPort().Transactions() != nullptr) return nullptr;
  return &Lines();
}

bool MemoryAcknowledges() {
  if (platform::MemoryBus* own = platform::CurrentPort().Transactions()) {
    own->ReadMemoryByte(0);
    return own->Acknowledged();
  }
  BusStart();
  SendBits(0xA0);  // the control byte of SendControlWrite(0)
  // The memory pulls the line low after the eighth clock falls and holds it through the ninth.
  DataHigh();
  ShortBusDelay();
  const bool acknowledged = !Lines().ReadData();
  ClockPulse();
  BusStop();
  return acknowledged;
}

}  // namespace unit_link
