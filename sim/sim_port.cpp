#include "sim/sim_port.h"

#include <cstdio>

#include "records/unit_map.h"

namespace sim {
namespace {

constexpr uint8_t kStatusDataIn = 0x10;
constexpr uint8_t kStatusOtherBits = 0xEF;  // the printer inputs float high

}  // namespace

SimPort::SimPort(std::string dir, WarningSink warn, uint16_t data_port)
    : folder_(std::move(dir)), warn_(std::move(warn)), data_port_(data_port) {
  if (!folder_.Exists()) {
    Warn("the units folder " + folder_.Dir() + " does not exist: no unit is plugged in");
  }
  Refresh();
  UpdateStatus();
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
  const std::string name = folder_.PluggedName();
  if (name != unit_) {
    memory_.Reset();  // another memory on the bus
    writes_ = 0;
  }
  unit_.clear();
  usable_ = false;
  fault_ = Fault{};
  if (name.empty()) return;
  if (!folder_.HasUnit(name)) {
    Warn("the plugged file names " + name + ", but " + folder_.Dir() +
         " holds no such unit: no unit is plugged in");
    return;
  }
  unit_ = name;
  size_t size = 0;
  switch (const UnitsFolder::Load load = folder_.LoadImage(name, &image_, &size)) {
    case UnitsFolder::Load::Ok:
      usable_ = true;
      fault_ = folder_.LoadFault(name);
      last_warning_.clear();
      return;
    case UnitsFolder::Load::BadSize:
    case UnitsFolder::Load::NotAFile:
      Warn(folder_.UnusableText(name, load, size));
      return;
    default:
      Warn("unit " + name + " is unusable: cannot read " + folder_.ImagePath(name));
      return;
  }
}

void SimPort::UpdateStatus() {
  // With no unit plugged in nothing joins the data line to the input, which floats high.
  const bool line = unit_.empty() || (pc_sda_ && memory_.Output());
  status_ = static_cast<uint8_t>(kStatusOtherBits | (line ? kStatusDataIn : 0));
}

void SimPort::WriteData(uint16_t data_port, uint8_t value) {
  memory_.Elapse(1);
  if (data_port != data_port_) return;  // another port's lines: the unit sees nothing
  pc_sda_ = (value & 0x01) != 0;
  memory_.Drive((value & 0xF0) != 0, pc_sda_);
  UpdateStatus();
}

uint8_t SimPort::ReadCell(uint8_t address) {
  switch (fault_.kind) {
    case FaultKind::WrongType:
      if (address == unit_addr::kTypeNumber) return static_cast<uint8_t>(fault_.value & 0xFF);
      if (address == unit_addr::kTypeNumber + 1) {
        return static_cast<uint8_t>((fault_.value >> 8) & 0xFF);
      }
      break;
    case FaultKind::BadCheck:
      if (address == unit_addr::kCheckWord) return kDamagedCheckWord & 0xFF;
      if (address == unit_addr::kCheckWord + 1) return kDamagedCheckWord >> 8;
      break;
    default:
      break;
  }
  return image_[address];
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
  std::string error;
  if (!folder_.StoreImage(unit_, image_, &error)) Warn(error);
}

}  // namespace sim
