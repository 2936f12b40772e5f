#include "sim/sim_port.h"

#include <algorithm>
#include <cstdio>

#include "records/unit_map.h"

namespace sim {
namespace {

constexpr uint8_t kStatusDataIn = 0x10;
constexpr uint8_t kStatusOtherBits = 0xEF;  // the printer inputs float high

}  // namespace

SimPort::SimPort(std::string dir, WarningSink warn, uint16_t data_port)
    : folder_(std::move(dir)),
      plugged_file_(folder_.PluggedPath()),
      warn_(std::move(warn)),
      data_port_(data_port) {
  if (!folder_.Exists()) {
    Warn("the units folder " + folder_.Dir() + " does not exist: no unit is plugged in");
  }
  Refresh();
}

void SimPort::Warn(const std::string& message) {
  if (message == last_warning_) return;
  last_warning_ = message;
  if (warn_) {
    warn_(message);
  } else {
    std::fprintf(stderr, "kstx: %s\n", message.c_str());
  }
}

void SimPort::TransactionStarting() {
  lock_ = std::make_unique<UnitsLock>(folder_.Dir(), [this](const std::string& m) { Warn(m); });
  if (!lock_->Held()) {
    // Given up for a quit request while another program keeps the folder: nothing answers.
    lock_.reset();
    usable_ = false;
    return;
  }
  Refresh();
}

void SimPort::Refresh() {
  const std::string name = plugged_file_.Read(UnitsFolder::kSmallFileMax) == HeldFile::Look::Ok
                               ? UnitsFolder::PluggedNameIn(plugged_file_.Bytes())
                               : std::string();
  if (name != unit_) {
    memory_.Reset();  // another memory on the bus
    writes_ = 0;
    reads_ = 0;
  }
  unit_.clear();
  usable_ = false;
  fault_ = Fault{};
  if (name.empty()) return;
  HeldFile::Look look = HeldFile::Look::Missing;
  if (UnitsFolder::ValidName(name)) {
    if (image_file_.Path() != folder_.ImagePath(name)) {
      image_file_.Reset(folder_.ImagePath(name));
      fault_file_.Reset(folder_.FaultPath(name));
    }
    look = image_file_.Read(kImageSize + 1);  // one byte more, to tell a longer file
  }
  if (look == HeldFile::Look::Missing || look == HeldFile::Look::NotAFile) {
    Warn("the plugged file names " + name + ", but " + folder_.Dir() +
         " holds no such unit: no unit is plugged in");
    return;
  }
  unit_ = name;
  if (look == HeldFile::Look::Unreadable) {
    Warn("unit " + name + " is unusable: cannot read " + folder_.ImagePath(name));
    return;
  }
  const std::vector<uint8_t>& bytes = image_file_.Bytes();
  if (bytes.size() != kImageSize) {
    Warn(folder_.UnusableText(name, UnitsFolder::Load::BadSize, image_file_.Size()));
    return;
  }
  std::copy(bytes.begin(), bytes.end(), image_.begin());
  usable_ = true;
  const uint16_t powerings = ImageWord(image_, records::unit_addr::kPowerings);
  if (powerings != powerings_) reads_ = 0;  // powered up since
  powerings_ = powerings;
  if (fault_file_.Read(UnitsFolder::kSmallFileMax) == HeldFile::Look::Ok) {
    fault_ = UnitsFolder::FaultIn(fault_file_.Bytes());
  }
  last_warning_.clear();
}

bool SimPort::LeadLine() {
  const bool released = pc_sda_ && memory_.Output();
  if (released && !released_) released_at_ = now_us_;
  released_ = released;
  switch (fault_.kind) {
    case FaultKind::DataStuckLow:
      return false;
    case FaultKind::NoPullUp:
      return released && RisenWithoutPullUp();
    default:
      return released;
  }
}

uint8_t SimPort::ReadStatus(uint16_t status_port) {
  Elapse(1);
  if (status_port != data_port_ + 1) return kNothingConnected;
  // With no unit plugged in nothing joins the data line to the input, which floats high.
  const bool line = unit_.empty() || LeadLine();
  return static_cast<uint8_t>(kStatusOtherBits | (line ? kStatusDataIn : 0));
}

void SimPort::WriteData(uint16_t data_port, uint8_t value) {
  Elapse(1);
  if (data_port != data_port_) return;  // another port's lines: the unit sees nothing
  pc_sda_ = (value & 0x01) != 0;
  LeadLine();  // notes the moment the line is let go
  bool clock = (value & 0xF0) != 0;
  bool data = pc_sda_;
  switch (fault_.kind) {
    case FaultKind::ClockOpen:
      clock = false;  // the memory's clock input never moves
      break;
    case FaultKind::DataStuckLow:
      data = false;
      break;
    case FaultKind::NoPullUp:
      data = data && RisenWithoutPullUp();
      break;
    default:
      break;
  }
  memory_.Drive(clock, data);
}

uint8_t SimPort::ReadCell(uint8_t address) {
  switch (fault_.kind) {
    case FaultKind::WrongType:
      if (address == records::unit_addr::kTypeNumber)
        return static_cast<uint8_t>(fault_.value & 0xFF);
      if (address == records::unit_addr::kTypeNumber + 1) {
        return static_cast<uint8_t>((fault_.value >> 8) & 0xFF);
      }
      break;
    case FaultKind::BadCheck:
      if (address == records::unit_addr::kCheckWord) return kDamagedCheckWord & 0xFF;
      if (address == records::unit_addr::kCheckWord + 1) return kDamagedCheckWord >> 8;
      break;
    default:
      break;
  }
  return image_[address];
}

bool SimPort::Addressed(bool reading) {
  if (!usable_) return false;
  if (fault_.kind != FaultKind::DropReads) return true;
  // Contact is lost from just after read N - 1 to the end of read M.
  const uint64_t read = reads_ + 1;
  if (reading) ++reads_;
  return read < static_cast<uint64_t>(fault_.value) || read > static_cast<uint64_t>(fault_.last);
}

void SimPort::StoreCells(const std::vector<Write>& writes) {
  if (!usable_) return;
  ++writes_;
  if (fault_.kind == FaultKind::StuckWrites) return;
  if (fault_.kind == FaultKind::FlakyWrites && fault_.value > 0 &&
      writes_ % static_cast<uint64_t>(fault_.value) == 0) {
    return;
  }
  for (const Write& w : writes) image_[w.address] = w.value;
  powerings_ = ImageWord(image_, records::unit_addr::kPowerings);
  // Into the open image file (read at this transaction's start, under the lock: a 256-byte
  // image); only when that cannot be written, through a new file renamed over it.
  if (image_file_.Store(image_.data(), image_.size())) return;
  std::string error;
  if (!folder_.SaveImage(unit_, image_, &error)) Warn(error);
}

}  // namespace sim
