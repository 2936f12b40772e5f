#include "link/bus.h"

namespace unit_link {

namespace {

constexpr int kShortDelay = 31;
constexpr int kLongDelay = 151;

}  // namespace

void Bus::ShortBusDelay() {
  lines_.Delay(kShortDelay);
}
void Bus::LongBusDelay() {
  lines_.Delay(kLongDelay);
}

void Bus::ClockPulse() {
  ShortBusDelay();
  ClockHigh();
  LongBusDelay();
  ClockLow();
  LongBusDelay();
}

void Bus::BusStart() {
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

void Bus::BusStop() {
  DataLow();
  LongBusDelay();
  ClockHigh();
  LongBusDelay();
  DataHigh();  // data rises while the clock is high: stop
  LongBusDelay();
  ClockLow();
  LongBusDelay();
}

// The eight bits of a byte, most significant first, without the acknowledge clock.
void Bus::SendBits(uint8_t value) {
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

void Bus::SendByte(uint8_t value) {
  SendBits(value);
  // Release the data line for the memory's acknowledge, which is clocked but not looked at.
  DataHigh();
  ClockPulse();
}

uint8_t Bus::ReceiveByte() {
  DataHigh();
  uint8_t result = 0;
  ShortBusDelay();
  for (int i = 0; i < 8; ++i) {
    result = static_cast<uint8_t>(result << 1);
    if (lines_.ReadData()) result = static_cast<uint8_t>(result | 1);
    ClockPulse();
  }
  return result;
}

int Bus::MasterXfer(platform::I2cMessage* messages, int count) {
  for (int m = 0; m < count; ++m) {
    const platform::I2cMessage& message = messages[m];
    BusStart();  // after the first message, the repeated start
    SendByte(static_cast<uint8_t>(message.address << 1 | (message.read ? 1 : 0)));
    for (uint16_t i = 0; i < message.length; ++i) {
      if (!message.read) {
        SendByte(message.bytes[i]);
        continue;
      }
      message.bytes[i] = ReceiveByte();
      if (i + 1 < message.length) {
        // Acknowledge the byte so that the memory sends the next one.
        DataLow();
        ShortBusDelay();
        ClockPulse();
        DataHigh();
        ShortBusDelay();
      } else {
        ClockPulse();  // data still high: no acknowledge, the memory stops sending
      }
    }
  }
  BusStop();
  return count;
}

int Bus::Probe(uint16_t address) {
  BusStart();
  SendBits(static_cast<uint8_t>(address << 1));
  // The memory pulls the line low after the eighth clock falls and holds it through the ninth.
  DataHigh();
  ShortBusDelay();
  const bool acknowledged = !lines_.ReadData();
  ClockPulse();
  BusStop();
  return acknowledged ? 1 : 0;
}

void Bus::ResetBus() {
  BusStart();
  BusStop();
  BusStart();
  BusStop();
  EnableLineOn();
  BusStop();
}

void Bus::ReleaseBus() {
  BusStart();
  BusStop();
  AllLinesOff();
}

}  // namespace unit_link
