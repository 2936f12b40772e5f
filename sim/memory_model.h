// A 24C02-type two-wire serial memory (256 bytes, 8-byte write pages) at line level. It follows
// the clock and data lines as the PC drives them, recognises start and stop conditions, the
// control byte (device code 1010, block bits 000), the word address, data bytes and
// acknowledges, and drives its own data output. The bus line is the wired-AND of the PC's data
// line and that output.
//
// The cells themselves belong to the owner (MemoryCells): the model asks for a byte when it is
// about to send it, and hands over the bytes of a write transaction when its stop arrives. After
// a stored write the memory is busy for its write cycle and answers nothing until that time has
// passed (Elapse), as the real part does.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim {

class MemoryCells {
 public:
  virtual ~MemoryCells() = default;
  // A start condition after the bus was idle: the owner may look again at what is plugged in.
  virtual void TransactionStarting() {}
  // The stop condition that ends the transaction (after StoreCells for a write), or a reset
  // that abandons it.
  virtual void TransactionEnded() {}
  // Whether a working memory is there to answer at all.
  virtual bool MemoryPresent() = 0;
  // Whether the memory acknowledges a control byte addressed to it (reading: its read bit is
  // set); a lead that has lost contact answers nothing. A present memory, unless told.
  virtual bool Addressed(bool reading) {
    (void)reading;
    return MemoryPresent();
  }
  virtual uint8_t ReadCell(uint8_t address) = 0;
  struct Write {
    uint8_t address;
    uint8_t value;
  };
  // The bytes of one write transaction, in the order they were received (one per address).
  virtual void StoreCells(const std::vector<Write>& writes) = 0;
};

class SerialMemory {
 public:
  static constexpr uint8_t kDeviceCode = 0xA0;
  static constexpr int kPageSize = 8;
  static constexpr int kWriteCycleUs = 5000;

  explicit SerialMemory(MemoryCells* cells) : cells_(cells) {}

  // The PC drives the clock and its data line (true: high).
  void Drive(bool scl, bool pc_sda);
  // Bus time passes (port accesses, pauses).
  void Elapse(int64_t us) {
    if (busy_us_ > 0) busy_us_ -= us;
  }
  // The memory's own data output: false while it pulls the line low.
  bool Output() const { return out_; }
  bool Busy() const { return busy_us_ > 0; }
  // Forgets any transaction in progress (the unit was unplugged).
  void Reset();

 private:
  enum class Phase { Idle, Control, Address, WriteData, ReadData, Ignore };

  void OnStart();
  void OnStop();
  void OnRise(bool line);
  void OnFall();
  void ByteReceived(uint8_t byte);
  void LoadNextReadByte();

  MemoryCells* cells_;
  bool scl_ = false;
  bool line_ = true;  // bus level as last seen
  bool out_ = true;   // own output, true: released
  bool in_transaction_ = false;
  Phase phase_ = Phase::Idle;
  int rises_ = 0;  // clock rises in the current 9-clock frame
  uint8_t shift_ = 0;
  bool ack_ = false;  // acknowledge the byte just received
  bool master_ack_ = false;
  Phase after_ack_ = Phase::Idle;
  uint8_t pointer_ = 0;  // the memory's address counter
  uint8_t sending_ = 0;
  std::vector<MemoryCells::Write> pending_;
  int64_t busy_us_ = 0;
};

}  // namespace sim
