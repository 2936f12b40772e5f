// A printer-port back end for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/port.h"

namespace backends {

// A back end that records every access and answers status reads with a fixed value: for tests.
class RecordingPort : public platform::PortBackend {
 public:
  struct Access {
    bool write;
    uint16_t address;
    uint8_t value;
  };
  explicit RecordingPort(uint8_t status = 0xFF) : status_(status) {}
  std::string Name() const override { return "record"; }
  void WriteData(uint16_t data_port, uint8_t value) override {
    log_.push_back({true, data_port, value});
  }
  uint8_t ReadStatus(uint16_t status_port) override {
    log_.push_back({false, status_port, status_});
    return status_;
  }
  void SetStatus(uint8_t status) { status_ = status; }
  const std::vector<Access>& Log() const { return log_; }
  void Clear() { log_.clear(); }

 private:
  uint8_t status_;
  std::vector<Access> log_;
};

}  // namespace backends
