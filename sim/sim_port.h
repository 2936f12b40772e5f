// The "sim" printer-port back end: a simulated unit behind the port. The unit named in the units
// folder's "plugged" file is looked at again whenever a transaction starts, so units can be
// plugged and unplugged (by kstx-sim or a script) while the program runs. The port keeps the
// plugged file, the unit's image and its fault file open between transactions (HeldFile) and
// reads them again only when they changed. Its memory is the
// line-level model of sim/memory_model.h; every write transaction that ends with its stop is
// stored in the unit's image file at once. The unit sits on one printer port (LPT1 unless told
// otherwise): on the others nothing is connected, so their data-in bit rests high and nothing
// answers, as with a real unit plugged into another port. From the start of each transaction
// to its stop the port holds the units lock, so that the image it read at the start is the one
// it changes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/port.h"
#include "sim/memory_model.h"
#include "sim/units.h"

namespace sim {

class SimPort : public platform::PortBackend, private MemoryCells {
 public:
  using WarningSink = std::function<void(const std::string&)>;
  // Warnings (a missing unit, an unusable image, a failed save) go to stderr unless a sink is
  // given; each is given once until the situation changes.
  // data_port: the data register address of the port the unit is plugged into.
  explicit SimPort(std::string dir, WarningSink warn = nullptr, uint16_t data_port = 0x378);

  std::string Name() const override { return "sim"; }
  void WriteData(uint16_t data_port, uint8_t value) override;
  uint8_t ReadStatus(uint16_t status_port) override;
  void Pause(int ms) override { Elapse(static_cast<int64_t>(ms) * 1000); }

  const std::string& PluggedUnit() const { return unit_; }  // "" when none
  bool MemoryUsable() const { return usable_; }

 private:
  void TransactionStarting() override;
  void TransactionEnded() override { lock_.reset(); }
  bool MemoryPresent() override { return usable_; }
  bool Addressed(bool reading) override;
  uint8_t ReadCell(uint8_t address) override;
  void StoreCells(const std::vector<Write>& writes) override;

  void Refresh();
  void Warn(const std::string& message);
  // Bus time passes: one microsecond for each port access.
  void Elapse(int64_t us) {
    memory_.Elapse(us);
    now_us_ += us;
  }
  // The data line at the far end of the unit's lead, as the memory and the port's input see it:
  // the wired-AND of the PC's line and the memory's output, as the lead's fault leaves it.
  bool LeadLine();
  // Whether a line without its pull-up has come up since it was let go.
  bool RisenWithoutPullUp() const { return now_us_ - released_at_ >= kSlowRiseUs; }

  static constexpr uint8_t kNothingConnected = 0xFF;  // every input floats high
  // How long a released data line without its pull-up takes to come up (the port input's own
  // leakage lifts it): some fifty times the bus's clock phase.
  static constexpr int64_t kSlowRiseUs = 8000;

  UnitsFolder folder_;
  HeldFile plugged_file_;
  HeldFile image_file_;  // of the plugged unit
  HeldFile fault_file_;
  std::unique_ptr<UnitsLock> lock_;  // held during a transaction
  WarningSink warn_;
  uint16_t data_port_;
  SerialMemory memory_{this};
  std::string unit_;
  bool usable_ = false;
  Image image_{};
  Fault fault_;
  uint64_t writes_ = 0;  // write transactions since this unit was plugged in
  // Read transactions since the unit was last powered up, which is seen as its powerings
  // counter moving other than by this port's writes (or a unit newly behind the port).
  uint64_t reads_ = 0;
  uint16_t powerings_ = 0;
  bool pc_sda_ = true;
  int64_t now_us_ = 0;
  bool released_ = true;  // neither the PC nor the memory pulls the data line low
  int64_t released_at_ = -kSlowRiseUs;
  std::string last_warning_;
};

}  // namespace sim
