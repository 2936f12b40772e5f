#include "platform/port.h"

namespace platform {
namespace {

// No port back end: writes go nowhere and the status register reads all ones (a floating
// input), as on a PC with nothing behind the port.
class NoPort : public PortBackend {
 public:
  std::string Name() const override { return "none"; }
  void WriteData(uint16_t, uint8_t) override {}
  uint8_t ReadStatus(uint16_t) override { return 0xFF; }
};

struct PortRecord {
  std::unique_ptr<PortBackend> port;
};

PortRecord Ports;

}  // namespace

void InstallPort(std::unique_ptr<PortBackend> port) {
  Ports.port = std::move(port);
}

PortBackend& CurrentPort() {
  static NoPort none;
  return Ports.port ? *Ports.port : none;
}

bool HavePort() {
  return static_cast<bool>(Ports.port);
}

std::unique_ptr<PortBackend> TakePort() {
  return std::move(Ports.port);
}

}  // namespace platform
