#include "sim/memory_model.h"

namespace sim {

void SerialMemory::Reset() {
  if (in_transaction_) cells_->TransactionEnded();
  in_transaction_ = false;
  phase_ = Phase::Idle;
  rises_ = 0;
  shift_ = 0;
  out_ = true;
  pending_.clear();
  busy_us_ = 0;
}

void SerialMemory::Drive(bool scl, bool pc_sda) {
  const bool line = pc_sda && out_;
  if (scl_ && scl) {
    // The data line changing while the clock is high is a start (falling) or a stop (rising).
    if (line_ && !line) {
      OnStart();
    } else if (!line_ && line) {
      OnStop();
    }
  } else if (!scl_ && scl) {
    scl_ = true;
    OnRise(line);
  } else if (scl_ && !scl) {
    scl_ = false;
    OnFall();
  }
  scl_ = scl;
  line_ = pc_sda && out_;
}

void SerialMemory::OnStart() {
  if (!in_transaction_) cells_->TransactionStarting();
  in_transaction_ = true;
  pending_.clear();  // a write needs its stop; a new start abandons it
  phase_ = Phase::Control;
  rises_ = 0;
  shift_ = 0;
  out_ = true;
}

void SerialMemory::OnStop() {
  if (!pending_.empty()) {
    cells_->StoreCells(pending_);
    pending_.clear();
    busy_us_ = kWriteCycleUs;
  }
  if (in_transaction_) cells_->TransactionEnded();
  in_transaction_ = false;
  phase_ = Phase::Idle;
  rises_ = 0;
  out_ = true;
}

void SerialMemory::OnRise(bool line) {
  switch (phase_) {
    case Phase::Idle:
    case Phase::Ignore:
      return;
    case Phase::Control:
    case Phase::Address:
    case Phase::WriteData:
      if (rises_ < 8) {
        shift_ = static_cast<uint8_t>((shift_ << 1) | (line ? 1 : 0));
        if (++rises_ == 8) ByteReceived(shift_);
      } else {
        rises_ = 9;  // the acknowledge clock
      }
      return;
    case Phase::ReadData:
      if (rises_ < 8) {
        ++rises_;
      } else {
        master_ack_ = !line;  // the PC pulls the line low to ask for another byte
        rises_ = 9;
      }
      return;
  }
}

void SerialMemory::OnFall() {
  switch (phase_) {
    case Phase::Idle:
    case Phase::Ignore:
      return;
    case Phase::Control:
    case Phase::Address:
    case Phase::WriteData:
      if (rises_ == 8) {
        out_ = !ack_;  // acknowledge: hold the line low through the ninth clock
      } else if (rises_ == 9) {
        out_ = true;
        rises_ = 0;
        shift_ = 0;
        phase_ = after_ack_;
        if (phase_ == Phase::ReadData) LoadNextReadByte();
      }
      return;
    case Phase::ReadData:
      if (rises_ >= 1 && rises_ < 8) {
        out_ = ((sending_ >> (7 - rises_)) & 1) != 0;
      } else if (rises_ == 8) {
        out_ = true;  // let go for the PC's acknowledge
      } else if (rises_ == 9) {
        if (master_ack_) {
          LoadNextReadByte();
        } else {
          phase_ = Phase::Ignore;  // no acknowledge: stop sending, wait for the stop
          out_ = true;
        }
      }
      return;
  }
}

void SerialMemory::ByteReceived(uint8_t byte) {
  ack_ = false;
  switch (phase_) {
    case Phase::Control:
      if ((byte & 0xF0) != kDeviceCode || (byte & 0x0E) != 0 || Busy() ||
          !cells_->Addressed((byte & 1) != 0)) {
        phase_ = Phase::Ignore;  // not addressed, or still storing: no acknowledge
        return;
      }
      ack_ = true;
      after_ack_ = (byte & 1) ? Phase::ReadData : Phase::Address;
      return;
    case Phase::Address:
      pointer_ = byte;
      ack_ = true;
      after_ack_ = Phase::WriteData;
      return;
    case Phase::WriteData: {
      bool replaced = false;
      for (auto& w : pending_) {
        if (w.address == pointer_) {
          w.value = byte;
          replaced = true;
        }
      }
      if (!replaced) pending_.push_back({pointer_, byte});
      // The address counter wraps inside the write page.
      pointer_ =
          static_cast<uint8_t>((pointer_ & ~(kPageSize - 1)) | ((pointer_ + 1) & (kPageSize - 1)));
      ack_ = true;
      after_ack_ = Phase::WriteData;
      return;
    }
    default:
      return;
  }
}

void SerialMemory::LoadNextReadByte() {
  sending_ = cells_->ReadCell(pointer_);
  pointer_ = static_cast<uint8_t>(pointer_ + 1);  // reads run on through the whole memory
  rises_ = 0;
  out_ = (sending_ & 0x80) != 0;
}

}  // namespace sim
