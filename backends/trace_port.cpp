#include "backends/trace_port.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

namespace backends {
namespace {

constexpr uint8_t kDataBit = 0x01;
constexpr uint8_t kEnableBit = 0x04;
constexpr uint8_t kClockBits = 0xF0;
constexpr uint8_t kStatusDataIn = 0x10;
constexpr uint64_t kDrawnStepUs = 5;  // half a clock period at 100 kHz

}  // namespace

// Passes each transfer on to the wrapped port's adapter and then draws it.
class TracePort::DrawnAdapter : public platform::I2cAdapter {
 public:
  DrawnAdapter(TracePort* trace, platform::I2cAdapter* inner) : trace_(trace), inner_(inner) {}
  uint32_t Functionality() const override { return inner_->Functionality(); }
  int MasterXfer(platform::I2cMessage* messages, int count) override {
    const int r = inner_->MasterXfer(messages, count);
    if (r != -EOPNOTSUPP && r != -EINVAL) trace_->DrawMessages(messages, count, r >= 0);
    return r;
  }
  // An SMBus transfer puts on the wire what the plain messages of the same bytes do: the command
  // byte written, then the data written, or read after a repeated start.
  int SmbusXfer(platform::SmbusTransfer& t) override {
    const int r = inner_->SmbusXfer(t);
    if (r == -EOPNOTSUPP || r == -EINVAL) return r;
    std::array<uint8_t, 1 + platform::kSmbusBlockMax> written{t.command};
    std::copy(t.data.begin(), t.data.begin() + t.length, written.begin() + 1);
    if (t.read) {
      platform::I2cMessage messages[2] = {{t.address, false, 1, written.data()},
                                          {t.address, true, t.length, t.data.data()}};
      trace_->DrawMessages(messages, 2, r >= 0);
    } else {
      platform::I2cMessage message{t.address, false, static_cast<uint16_t>(1 + t.length),
                                   written.data()};
      trace_->DrawMessages(&message, 1, r >= 0);
    }
    return r;
  }
  int Probe(uint16_t address) override { return inner_->Probe(address); }
  void ResetBus() override {
    inner_->ResetBus();
    trace_->en_next_ = true;
    trace_->Draw(trace_->scl_next_, true);
  }
  void ReleaseBus() override {
    inner_->ReleaseBus();
    trace_->en_next_ = false;
    trace_->Draw(trace_->scl_next_, true);
  }

 private:
  TracePort* trace_;
  platform::I2cAdapter* inner_;
};

TracePort::TracePort(std::unique_ptr<platform::PortBackend> inner,
                     std::unique_ptr<files::OutputFile> file)
    : inner_(std::move(inner)), file_(std::move(file)) {
  file_->SetDescription("the trace file");
  // The zeros at #0 match the initial scl_, sda_, en_ and last_stamp_; Record() writes
  // differences, so the two must agree.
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

void TracePort::Record(uint64_t at) {
  const bool sda = pc_data_ && memory_released_;
  if (scl_ == scl_next_ && sda == sda_ && en_ == en_next_) return;
  std::string lines;
  if (at != last_stamp_) {
    lines += "#" + std::to_string(at) + "\n";
    last_stamp_ = at;
  }
  if (scl_next_ != scl_) lines += scl_next_ ? "1!\n" : "0!\n";
  if (sda != sda_) lines += sda ? "1\"\n" : "0\"\n";
  if (en_next_ != en_) lines += en_next_ ? "1#\n" : "0#\n";
  file_->Write(lines);
  scl_ = scl_next_;
  sda_ = sda;
  en_ = en_next_;
}

void TracePort::Settle() {
  if (!changed_) return;
  changed_ = false;
  if (!finished_) Record(changed_at_);
}

void TracePort::WriteData(uint16_t data_port, uint8_t value) {
  if (inner_) inner_->WriteData(data_port, value);
  ++now_us_;
  Settle();
  pc_data_ = (value & kDataBit) != 0;
  scl_next_ = (value & kClockBits) != 0;
  en_next_ = (value & kEnableBit) != 0;
  changed_ = true;
  changed_at_ = now_us_;
}

// The memory answers a change of the lines at once (it pulls the data line low for its
// acknowledge as the clock falls, and lets it go as the PC releases it), but the PC sees what it
// did only at its next status read: the level read there dates from the change.
uint8_t TracePort::ReadStatus(uint16_t status_port) {
  const uint8_t status = inner_ ? inner_->ReadStatus(status_port) : 0xFF;
  ++now_us_;
  // While the PC lets its data line go high the input shows what the memory does with it.
  if (pc_data_) memory_released_ = (status & kStatusDataIn) != 0;
  if (changed_) {
    Settle();
  } else if (!finished_) {
    Record(now_us_);  // the memory changed the line by itself
  }
  return status;
}

void TracePort::Pause(int ms) {
  if (inner_) inner_->Pause(ms);
  Settle();
  if (ms > 0) now_us_ += static_cast<uint64_t>(ms) * 1000;
}

platform::I2cAdapter* TracePort::Adapter() {
  platform::I2cAdapter* own = inner_ ? inner_->Adapter() : nullptr;
  if (own == nullptr) return nullptr;
  if (!drawn_) drawn_ = std::make_unique<DrawnAdapter>(this, own);
  return drawn_.get();
}

void TracePort::Draw(bool scl, bool pc_data, bool memory_released) {
  now_us_ += kDrawnStepUs;
  scl_next_ = scl;
  pc_data_ = pc_data;
  memory_released_ = memory_released;
  if (!finished_) Record(now_us_);
}

// assert: scl is low, or both lines are high (idle after a stop)
void TracePort::DrawStart() {
  // After a byte the clock is low, so data is raised first and the clock second; the other order
  // would show data rising under a high clock, which is a stop.
  if (!(scl_next_ && pc_data_)) {
    Draw(false, true);
    Draw(true, true);
  }
  Draw(true, false);  // data falls while the clock is high: start
  Draw(false, false);
}

// assert: scl is low; leaves both lines high
void TracePort::DrawStop() {
  Draw(false, false);
  Draw(true, false);
  Draw(true, true);  // data rises while the clock is high: stop
}

// Eight data bits, most significant first, and the acknowledge clock. A byte from the PC is
// acknowledged by the memory, a byte from the memory by the PC.
void TracePort::DrawByte(uint8_t value, bool from_pc, bool acknowledged) {
  for (int bit = 7; bit >= 0; --bit) {
    const bool level = (value >> bit) & 1;
    // Data changes while the clock is low and holds while it is high. The sender sets the level
    // and the other side releases the line, because SDA is the AND of both.
    Draw(false, from_pc ? level : true, from_pc ? true : level);
    Draw(true, from_pc ? level : true, from_pc ? true : level);
  }
  const bool low = acknowledged;
  // The receiver answers in the ninth clock: the sender releases the line and the receiver pulls
  // it low to acknowledge. With the closing step a byte takes 19 steps, 95 us.
  Draw(false, from_pc ? true : !low, from_pc ? !low : true);
  Draw(true, from_pc ? true : !low, from_pc ? !low : true);
  Draw(false, true);
}

void TracePort::DrawMessages(const platform::I2cMessage* messages, int count, bool acknowledged) {
  for (int m = 0; m < count; ++m) {
    const platform::I2cMessage& message = messages[m];
    DrawStart();  // after the first message, the repeated start
    const bool first = m == 0;
    // The adapter stops at the first address byte nobody acknowledges: the first, as far as it
    // can tell.
    DrawByte(static_cast<uint8_t>(message.address << 1 | (message.read ? 1 : 0)), true,
             !first || acknowledged);
    if (first && !acknowledged) break;
    for (int i = 0; i < message.length; ++i) {
      if (message.read) {
        DrawByte(message.bytes[i], false, i + 1 < message.length);
      } else {
        DrawByte(message.bytes[i], true, true);
      }
    }
  }
  DrawStop();
}

void TracePort::Finish() {
  if (finished_) return;
  Settle();
  finished_ = true;
  file_->Write("#" + std::to_string((now_us_ > last_stamp_ ? now_us_ : last_stamp_) + 1) + "\n");
  file_->Close();
}

void TracePort::Release() {
  // Later accesses still reach the wrapped port, but finished_ keeps them from writing to the
  // closed file.
  Finish();
  if (inner_) inner_->Release();
}

}  // namespace backends

std::unique_ptr<platform::PortBackend> MakeTracePort(std::unique_ptr<platform::PortBackend> inner,
                                                     const std::string& file, std::string* error) {
  auto output = files::OutputFile::Create(file, error);
  // The wrapped port was passed by value, so on failure it is destroyed too and the caller cannot
  // go on using it.
  if (!output) return nullptr;
  return MakeTracePort(std::move(inner), std::move(output));
}

std::unique_ptr<platform::PortBackend> MakeTracePort(std::unique_ptr<platform::PortBackend> inner,
                                                     std::unique_ptr<files::OutputFile> file) {
  return std::make_unique<backends::TracePort>(std::move(inner), std::move(file));
}
