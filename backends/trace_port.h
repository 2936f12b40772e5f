// A printer-port back end that records the bus lines while it passes every access on to the
// port it wraps: a Value Change Dump with the wires SCL, SDA (the line as the memory sees it,
// the wired-AND of the PC's data line and the memory's output) and EN. Every port access counts
// as 1 us of bus time and a pause as its length. The memory's output is what the status reads
// show; the memory answers a change of the lines at once, so the level the first read after a
// change shows is drawn from the change on (an acknowledge is low from the falling clock on,
// also where the PC releases the data line in it).
//
// A port whose adapter makes the transfers (an I2C adapter) has no lines to record: each transfer
// it is asked for is drawn instead, plain messages and SMBus transfers alike, each byte on SCL
// and SDA as an I2C adapter in standard mode (100 kHz) puts it on the wire, with the
// acknowledges the adapter saw. EN is high from the
// start-up sequence to the shutdown sequence: the time the enable line must be held high.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/output_file.h"
#include "platform/port.h"

namespace backends {

class TracePort : public platform::PortBackend {
 public:
  // inner may be null: then writes go nowhere and the status register reads all ones.
  TracePort(std::unique_ptr<platform::PortBackend> inner, std::unique_ptr<files::OutputFile> file);
  ~TracePort() override;
  TracePort(const TracePort&) = delete;
  TracePort& operator=(const TracePort&) = delete;

  std::string Name() const override { return inner_ ? inner_->Name() : "none"; }
  void WriteData(uint16_t data_port, uint8_t value) override;
  uint8_t ReadStatus(uint16_t status_port) override;
  void Pause(int ms) override;
  platform::I2cAdapter* Adapter() override;
  // A link with lines of its own keeps them; they are not drawn.
  platform::BusLines* Lines() override { return inner_ ? inner_->Lines() : nullptr; }
  bool RealTime() const override { return inner_ && inner_->RealTime(); }
  // Ends the file (one last timestamp, so that a complete trace is told from one cut short)
  // and releases the wrapped port.
  void Release() override;

  uint64_t BusTimeUs() const { return now_us_; }

 private:
  class DrawnAdapter;
  // Writes the lines' levels that differ from those in the file, dated at.
  void Record(uint64_t at);
  // Writes a line change of the PC that still waits for the memory's answer, as it stands.
  void Settle();
  void Finish();
  // Drawing a transaction: each step lets half a clock period pass and then sets the lines.
  void Draw(bool scl, bool pc_data, bool memory_released = true);
  void DrawStart();
  void DrawStop();
  void DrawByte(uint8_t value, bool from_pc, bool acknowledged);
  // One transaction: its messages with a repeated start between them, drawn up to the first
  // address that was not acknowledged.
  void DrawMessages(const platform::I2cMessage* messages, int count, bool acknowledged);

  std::unique_ptr<platform::PortBackend> inner_;
  std::unique_ptr<DrawnAdapter> drawn_;
  std::unique_ptr<files::OutputFile> file_;
  uint64_t now_us_ = 0;
  uint64_t last_stamp_ = 0;
  bool pc_data_ = false;
  bool memory_released_ = true;                  // as the status reads last showed it
  bool scl_next_ = false, en_next_ = false;      // as the PC drives them now
  bool scl_ = false, sda_ = false, en_ = false;  // as written to the file
  bool changed_ = false;  // the PC changed its lines at changed_at_; not yet written
  uint64_t changed_at_ = 0;
  bool finished_ = false;
};

}  // namespace backends

// Opens FILE for the trace and wraps the port in it; null with a message when it cannot be
// created.
std::unique_ptr<platform::PortBackend> MakeTracePort(std::unique_ptr<platform::PortBackend> inner,
                                                     const std::string& file, std::string* error);
// The same with a file created before (at start-up, before the port was opened).
std::unique_ptr<platform::PortBackend> MakeTracePort(std::unique_ptr<platform::PortBackend> inner,
                                                     std::unique_ptr<files::OutputFile> file);
