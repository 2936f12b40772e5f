// Shared by the link and sim tests: a scratch units folder, a port that logs what passes through
// it, and a decoder that turns the clock and data lines back into starts, stops, bytes and
// memory transactions.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/unit_link.h"
#include "platform/lpt.h"
#include "platform/port.h"
#include "sim/sim_port.h"
#include "sim/units.h"

namespace link_test {

class ScratchUnits {
 public:
  ScratchUnits() {
    std::string templ = (std::filesystem::temp_directory_path() / "kstx-units-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = templ;
  }
  ~ScratchUnits() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchUnits(const ScratchUnits&) = delete;
  ScratchUnits& operator=(const ScratchUnits&) = delete;

  const std::string& Dir() const { return dir_; }
  sim::UnitsFolder Folder() const { return sim::UnitsFolder(dir_); }

  void NewUnit(const std::string& name, int16_t number = 1001) const {
    ASSERT_TRUE(Folder().SaveImage(name, sim::FactoryImage(number), nullptr));
  }
  void Plug(const std::string& name) const {
    std::string error;
    ASSERT_TRUE(sim::PlugUnit(dir_, name, &error)) << error;
  }
  sim::Image Image(const std::string& name) const {
    sim::Image image{};
    EXPECT_EQ(Folder().LoadImage(name, &image), sim::UnitsFolder::Load::Ok);
    return image;
  }
  void SetImage(const std::string& name, const sim::Image& image) const {
    ASSERT_TRUE(Folder().SaveImage(name, image, nullptr));
  }
  void WriteRaw(const std::string& file, const std::string& bytes) const {
    std::ofstream(dir_ + "/" + file, std::ios::binary) << bytes;
  }

 private:
  std::string dir_;
};

// Passes every access on and keeps a log of them.
class TeePort : public platform::PortBackend {
 public:
  struct Access {
    bool write;
    uint16_t address;
    uint8_t value;
  };
  explicit TeePort(std::unique_ptr<platform::PortBackend> inner) : inner_(std::move(inner)) {}
  std::string Name() const override { return inner_->Name(); }
  void WriteData(uint16_t port, uint8_t value) override {
    log_.push_back({true, port, value});
    inner_->WriteData(port, value);
  }
  uint8_t ReadStatus(uint16_t port) override {
    const uint8_t v = inner_->ReadStatus(port);
    log_.push_back({false, port, v});
    return v;
  }
  void Pause(int ms) override {
    pauses_.push_back(ms);
    inner_->Pause(ms);
  }
  platform::I2cAdapter* Adapter() override { return inner_->Adapter(); }
  bool RealTime() const override { return inner_->RealTime(); }
  void Release() override { inner_->Release(); }
  std::vector<Access>& Log() { return log_; }
  std::vector<int>& Pauses() { return pauses_; }
  void Clear() {
    log_.clear();
    pauses_.clear();
  }

 private:
  std::unique_ptr<platform::PortBackend> inner_;
  std::vector<Access> log_;
  std::vector<int> pauses_;
};

struct BusEvent {
  enum Kind { Start, Stop, Byte } kind;
  uint8_t value = 0;
  bool acked = false;  // the ninth bit was low
  bool operator==(const BusEvent& o) const {
    return kind == o.kind && (kind != Byte || (value == o.value && acked == o.acked));
  }
};

// Follows the two lines and reports what a protocol analyser would.
class LineDecoder {
 public:
  void Sample(bool scl, bool sda) {
    if (scl_ && scl && sda != sda_) {
      events_.push_back({sda ? BusEvent::Stop : BusEvent::Start});
      bits_ = 0;
      shift_ = 0;
    } else if (!scl_ && scl) {
      if (bits_ < 8) {
        shift_ = static_cast<uint8_t>((shift_ << 1) | (sda ? 1 : 0));
        ++bits_;
      } else {
        events_.push_back({BusEvent::Byte, shift_, !sda});
        bits_ = 0;
        shift_ = 0;
      }
    }
    scl_ = scl;
    sda_ = sda;
  }
  const std::vector<BusEvent>& Events() const { return events_; }

 private:
  bool scl_ = false, sda_ = true;
  int bits_ = 0;
  uint8_t shift_ = 0;
  std::vector<BusEvent> events_;
};

// The PC's side of the lines, from the data register writes of a log.
inline std::vector<BusEvent> DecodeWrites(const std::vector<TeePort::Access>& log) {
  LineDecoder d;
  for (const auto& a : log) {
    if (a.write) d.Sample((a.value & 0xF0) != 0, (a.value & 0x01) != 0);
  }
  return d.Events();
}

// Both sides of the lines as the memory sees them (the wired-AND of the PC's data line and the
// memory's output), from the writes and status reads of a log.
inline std::vector<BusEvent> DecodeWire(const std::vector<TeePort::Access>& log) {
  LineDecoder seen;
  bool pc_data = true, released = true, scl = false;
  for (const auto& a : log) {
    if (a.write) {
      pc_data = (a.value & 1) != 0;
      scl = (a.value & 0xF0) != 0;
    } else if (pc_data) {
      released = (a.value & kDataIn) != 0;  // what the memory does with the line
    }
    seen.Sample(scl, pc_data && released);
  }
  return seen.Events();
}

// The SCL and SDA levels of a trace, one sample per timestamp.
inline std::vector<BusEvent> DecodeVcd(const std::string& vcd, int* en_rises, int* en_falls) {
  LineDecoder d;
  std::istringstream in(vcd.substr(vcd.find("$enddefinitions")));
  std::string line;
  std::getline(in, line);
  bool scl = false, sda = false, en = false, pending = false;
  *en_rises = *en_falls = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (pending) d.Sample(scl, sda);
      pending = false;
      continue;
    }
    const bool level = line[0] == '1';
    const std::string id = line.substr(1);
    if (id == "!") scl = level;
    if (id == "\"") sda = level;
    if (id == "#") {
      if (level && !en) ++*en_rises;
      if (!level && en) ++*en_falls;
      en = level;
    }
    pending = true;
  }
  if (pending) d.Sample(scl, sda);
  return d.Events();
}

// One memory transaction as the PC asked for it.
struct Transaction {
  bool read;
  int address;
  std::vector<uint8_t> data;  // the bytes written; for a read, as many entries as bytes read
  bool operator==(const Transaction& o) const {
    return read == o.read && address == o.address &&
           (read ? data.size() == o.data.size() : data == o.data);
  }
};

inline std::ostream& operator<<(std::ostream& os, const Transaction& t) {
  os << (t.read ? "read " : "write ") << t.address << " [";
  for (size_t i = 0; i < t.data.size(); ++i) os << (i ? " " : "") << int{t.data[i]};
  return os << "]";
}

inline Transaction Wr(int address, std::vector<uint8_t> data) {
  return {false, address, data};
}
inline Transaction Rd(int address, size_t bytes = 1) {
  return {true, address, std::vector<uint8_t>(bytes, 0)};
}

inline std::vector<Transaction> Transactions(const std::vector<BusEvent>& events) {
  std::vector<Transaction> out;
  std::vector<std::vector<uint8_t>> segments;  // bytes after each start
  for (const BusEvent& e : events) {
    if (e.kind == BusEvent::Start) {
      segments.emplace_back();
    } else if (e.kind == BusEvent::Byte) {
      if (!segments.empty()) segments.back().push_back(e.value);
    } else {
      if (!segments.empty() && segments[0].size() >= 2 && segments[0][0] == 0xA0) {
        Transaction t{false, segments[0][1], {}};
        if (segments.size() >= 2 && !segments[1].empty() && segments[1][0] == 0xA1) {
          t.read = true;
          t.data.assign(segments[1].size() - 1, 0);
        } else {
          t.data.assign(segments[0].begin() + 2, segments[0].end());
        }
        out.push_back(t);
      }
      segments.clear();
    }
  }
  return out;
}

// A unit link on a simulated port on the units folder, with port 1 chosen and the bus idle.
class SimBusFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tee = std::make_unique<TeePort>(std::make_unique<sim::SimPort>(
        units_.Dir(), [this](const std::string& w) { warnings_.push_back(w); }));
    tee_ = tee.get();
    link_ = std::make_unique<unit_link::UnitLink>(std::move(tee));
    link_->SelectPort(1);
    link_->ResetBus();
    tee_->Clear();
  }
  unit_link::UnitLink& Link() { return *link_; }
  // The link's bus on the printer port's lines (it has no adapter of its own).
  unit_link::Bus& Bus() {
    unit_link::Bus* bus = link_->LineBus();
    if (bus == nullptr) std::abort();
    return *bus;
  }
  std::vector<Transaction> Sent() { return Transactions(DecodeWrites(tee_->Log())); }

  ScratchUnits units_;
  TeePort* tee_ = nullptr;
  std::vector<std::string> warnings_;
  std::unique_ptr<unit_link::UnitLink> link_;
};

}  // namespace link_test
