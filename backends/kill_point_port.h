// A printer-port back end that passes every access on to another and makes each line access a
// kill point of the crash-test hook (runtime/kill_point.h).
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/port.h"
#include "runtime/kill_point.h"

namespace backends {

class KillPointPort : public platform::PortBackend {
 public:
  explicit KillPointPort(std::unique_ptr<PortBackend> inner) : inner_(std::move(inner)) {}
  std::string Name() const override { return inner_->Name(); }
  void WriteData(uint16_t data_port, uint8_t value) override {
    runtime::KillPoint("port");
    inner_->WriteData(data_port, value);
  }
  uint8_t ReadStatus(uint16_t status_port) override {
    runtime::KillPoint("port");
    return inner_->ReadStatus(status_port);
  }
  void Pause(int ms) override { inner_->Pause(ms); }
  // A link whose adapter makes the transfers, or with lines of its own, keeps them, and a real port
  // its real-time pauses.
  platform::I2cAdapter* Adapter() override { return inner_->Adapter(); }
  platform::BusLines* Lines() override { return inner_->Lines(); }
  bool RealTime() const override { return inner_->RealTime(); }
  void Release() override { inner_->Release(); }

 private:
  std::unique_ptr<PortBackend> inner_;
};

}  // namespace backends
