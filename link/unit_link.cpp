#include "link/unit_link.h"

#include "records/little_endian.h"
#include "runtime/system.h"

namespace unit_link {

namespace {

constexpr int kWritePauseMs = 20;

// No port back end: writes go nowhere and the status register reads all ones (a floating
// input), as on a PC with nothing behind the port.
class NoPort final : public platform::PortBackend {
 public:
  std::string Name() const override { return "none"; }
  void WriteData(uint16_t, uint8_t) override {}
  uint8_t ReadStatus(uint16_t) override { return 0xFF; }
};

std::unique_ptr<platform::PortBackend> OrNoPort(std::unique_ptr<platform::PortBackend> port) {
  if (port) return port;
  return std::make_unique<NoPort>();
}

platform::BusLines& LinesOf(platform::PortBackend& port, LptLines& lpt) {
  platform::BusLines* own = port.Lines();
  return own ? *own : lpt;
}

}  // namespace

UnitLink::UnitLink(std::unique_ptr<platform::PortBackend> port)
    : port_(OrNoPort(std::move(port))),
      lpt_(*port_),
      bus_(LinesOf(*port_, lpt_)),
      own_adapter_(port_->Adapter() != nullptr),
      adapter_(own_adapter_ ? *port_->Adapter() : static_cast<platform::I2cAdapter&>(bus_)),
      memory_(adapter_, [this] { WritePause(); }) {}

// The pause that gives the memory time to store what it was sent. A real memory needs it in
// real time, whatever the program's clock. While no printer port is chosen the port is not told.
void UnitLink::WritePause() {
  if (!lpt_.HavePort()) {
    runtime::Delay(kWritePauseMs);
    return;
  }
  port_->Pause(kWritePauseMs);
  if (port_->RealTime()) {
    runtime::RealTimeDelay(kWritePauseMs);
  } else {
    runtime::Delay(kWritePauseMs);
  }
}

void UnitLink::WriteMemoryByte(int16_t address, uint16_t value) {
  const auto byte = static_cast<uint8_t>(value & 0xFF);
  memory_.Write(static_cast<uint16_t>(address), &byte, 1);
  WritePause();
}

void UnitLink::WriteMemoryWord(int16_t address, uint16_t value) {
  uint8_t bytes[2];
  records::PutLe16(bytes, value);
  memory_.Write(static_cast<uint16_t>(address), bytes, 2);
  WritePause();
}

uint8_t UnitLink::ReadMemoryByte(int16_t address) {
  uint8_t byte = 0xFF;
  memory_.Read(static_cast<uint16_t>(address), &byte, 1);
  return byte;
}

uint16_t UnitLink::ReadMemoryWord(int16_t address) {
  uint8_t bytes[2] = {0xFF, 0xFF};
  memory_.Read(static_cast<uint16_t>(address), bytes, 2);
  return records::GetLe16(bytes);
}

}  // namespace unit_link
