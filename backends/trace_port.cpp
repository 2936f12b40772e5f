#include "backends/trace_port.h"

#include <string>

namespace platform {
namespace {

constexpr uint8_t kDataBit = 0x01;
constexpr uint8_t kEnableBit = 0x04;
constexpr uint8_t kClockBits = 0xF0;
constexpr uint8_t kStatusDataIn = 0x10;

}  // namespace

TracePort::TracePort(std::unique_ptr<PortBackend> inner, std::unique_ptr<OutputFile> file)
    : inner_(std::move(inner)), file_(std::move(file)) {
  file_->SetDescription("the trace file");
  file_->Write(
      "$timescale 1 us $end\n"
      "$scope module lpt $end\n"
      "$var wire 1 ! SCL $end\n"
      "$var wire 1 \" SDA $end\n"
      "$var wire 1 # EN $end\n"
      "$upscope $end\n"
      "$enddefinitions $end\n"
      "#0\n"
      "0!\n"
      "0\"\n"
      "0#\n");
}

TracePort::~TracePort() {
  Finish();
}

void TracePort::Record() {
  const bool sda = pc_data_ && memory_released_;
  if (scl_ == scl_next_ && sda == sda_ && en_ == en_next_) return;
  std::string lines;
  if (now_us_ != last_stamp_) {
    lines += "#" + std::to_string(now_us_) + "\n";
    last_stamp_ = now_us_;
  }
  if (scl_next_ != scl_) lines += scl_next_ ? "1!\n" : "0!\n";
  if (sda != sda_) lines += sda ? "1\"\n" : "0\"\n";
  if (en_next_ != en_) lines += en_next_ ? "1#\n" : "0#\n";
  file_->Write(lines);
  scl_ = scl_next_;
  sda_ = sda;
  en_ = en_next_;
}

void TracePort::WriteData(uint16_t data_port, uint8_t value) {
  if (inner_) inner_->WriteData(data_port, value);
  ++now_us_;
  pc_data_ = (value & kDataBit) != 0;
  scl_next_ = (value & kClockBits) != 0;
  en_next_ = (value & kEnableBit) != 0;
  if (!finished_) Record();
}

uint8_t TracePort::ReadStatus(uint16_t status_port) {
  const uint8_t status = inner_ ? inner_->ReadStatus(status_port) : 0xFF;
  ++now_us_;
  // While the PC lets its data line go high the input shows what the memory does with it.
  if (pc_data_) memory_released_ = (status & kStatusDataIn) != 0;
  if (!finished_) Record();
  return status;
}

void TracePort::Pause(int ms) {
  if (inner_) inner_->Pause(ms);
  if (ms > 0) now_us_ += static_cast<uint64_t>(ms) * 1000;
}

void TracePort::Finish() {
  if (finished_) return;
  finished_ = true;
  file_->Write("#" + std::to_string((now_us_ > last_stamp_ ? now_us_ : last_stamp_) + 1) + "\n");
  file_->Close();
}

void TracePort::Release() {
  Finish();
  if (inner_) inner_->Release();
}

}  // namespace platform

std::unique_ptr<platform::PortBackend> MakeTracePort(std::unique_ptr<platform::PortBackend> inner,
                                                     const std::string& file, std::string* error) {
  auto output = platform::OutputFile::Create(file, error);
  if (!output) return nullptr;
  return MakeTracePort(std::move(inner), std::move(output));
}

std::unique_ptr<platform::PortBackend> MakeTracePort(std::unique_ptr<platform::PortBackend> inner,
                                                     std::unique_ptr<platform::OutputFile> file) {
  return std::make_unique<platform::TracePort>(std::move(inner), std::move(file));
}
