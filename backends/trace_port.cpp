#include "backends/trace_port.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

namespace platform {
namespace {

constexpr uint8_t kDataBit = 0x01;
constexpr uint8_t kEnableBit = 0x04;
constexpr uint8_t kClockBits = 0xF0;
constexpr uint8_t kStatusDataIn = 0x10;

}  // namespace

TracePort::TracePort(std::unique_ptr<PortBackend> inner, std::FILE* file)
    : inner_(std::move(inner)), file_(file) {
  std::fputs(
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
      "0#\n",
      file_);
}

TracePort::~TracePort() {
  Finish();
}

void TracePort::Record() {
  const bool sda = pc_data_ && memory_released_;
  if (scl_ == scl_next_ && sda == sda_ && en_ == en_next_) return;
  if (now_us_ != last_stamp_) {
    std::fprintf(file_, "#%" PRIu64 "\n", now_us_);
    last_stamp_ = now_us_;
  }
  if (scl_next_ != scl_) std::fprintf(file_, "%d!\n", scl_next_ ? 1 : 0);
  if (sda != sda_) std::fprintf(file_, "%d\"\n", sda ? 1 : 0);
  if (en_next_ != en_) std::fprintf(file_, "%d#\n", en_next_ ? 1 : 0);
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
  if (file_ == nullptr) return;
  std::fprintf(file_, "#%" PRIu64 "\n", (now_us_ > last_stamp_ ? now_us_ : last_stamp_) + 1);
  std::fclose(file_);
  file_ = nullptr;
}

void TracePort::Release() {
  Finish();
  if (inner_) inner_->Release();
}

}  // namespace platform

std::unique_ptr<platform::PortBackend> MakeTracePort(std::unique_ptr<platform::PortBackend> inner,
                                                     const std::string& file, std::string* error) {
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (f == nullptr) {
    if (error) *error = "cannot create the trace file " + file + ": " + std::strerror(errno);
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IOFBF, 1 << 16);
  return std::make_unique<platform::TracePort>(std::move(inner), f);
}
