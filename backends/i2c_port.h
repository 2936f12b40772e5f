// The "i2c:DEVICE" port back end: the unit's memory at address 0x50 on an I2C adapter that
// Linux drives (a USB-I2C adapter, a Raspberry Pi's I2C pins, ...), through the i2c-dev
// interface (/dev/i2c-N). The adapter makes the clock edges, starts and stops itself, so this
// back end carries whole memory transactions (platform/memory_bus.h) and has no lines of its own:
// it sends each transaction's bytes as plain I2C messages when the adapter offers them, else as
// SMBus I2C-block transfers, which put the same bytes on the wire for the 24C family's byte and
// word writes and random reads. The LPT number the program keeps only names the setting.
#pragma once

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/memory_bus.h"
#include "platform/port.h"

namespace backends {

// The part of the kernel interface the back end uses, so that tests can stand in for it.
class I2cDevSystem {
 public:
  struct AdapterInfo {
    int number = 0;    // i2c-N
    std::string name;  // as its driver names it
  };
  virtual ~I2cDevSystem() = default;
  // Whether the kernel has the i2c-dev interface (the module loaded, or built in).
  virtual bool DevInterfacePresent() = 0;
  virtual std::vector<AdapterInfo> ListAdapters() = 0;  // sorted by number
  // The name of the kernel driver's device at this address of adapter i2c-N; "" when none.
  virtual std::string DeviceAt(int adapter, int address) = 0;
  // Each returns 0 or more (Open: a descriptor) on success, else -errno.
  virtual int Open(const std::string& path) = 0;
  virtual int Functions(int fd, unsigned long* funcs) = 0;  // I2C_FUNCS
  virtual int SetAddress(int fd, int address) = 0;          // I2C_SLAVE
  virtual int Transfer(int fd, i2c_rdwr_ioctl_data* messages) = 0;
  virtual int Smbus(int fd, i2c_smbus_ioctl_data* call) = 0;
  virtual void Close(int fd) = 0;
};

// The real thing, with /sys and /dev under root ("" for the system's own).
std::unique_ptr<I2cDevSystem> MakeKernelI2cDevSystem(const std::string& root = "");

class I2cPort : public platform::PortBackend, public platform::MemoryBus {
 public:
  enum class Mode { Closed, Plain, SmbusBlock };
  static constexpr int kMemoryAddress = 0x50;  // the 24C family's device code 1010, block 0

  I2cPort(std::unique_ptr<I2cDevSystem> system, std::string device);
  ~I2cPort() override;
  I2cPort(const I2cPort&) = delete;
  I2cPort& operator=(const I2cPort&) = delete;

  // Opens the adapter and checks that it can carry the memory's transactions. False with a
  // message that says why and what to do.
  bool Open(std::string* error);
  Mode TransferMode() const { return mode_; }
  // The device, with the adapter's name when the system gives it: "/dev/i2c-1 (NAME)".
  std::string Adapter() const;

  std::string Name() const override { return "i2c"; }
  void WriteData(uint16_t, uint8_t) override {}
  uint8_t ReadStatus(uint16_t) override { return 0xFF; }
  platform::MemoryBus* Transactions() override { return this; }
  bool RealTime() const override { return true; }  // a real memory behind the adapter
  void Release() override;

  void WriteMemoryByte(int16_t address, uint8_t value) override;
  void WriteMemoryWord(int16_t address, uint16_t value) override;
  uint8_t ReadMemoryByte(int16_t address) override;
  uint16_t ReadMemoryWord(int16_t address) override;
  bool Acknowledged() const override { return acknowledged_; }

 private:
  void Write(int16_t address, const uint8_t* data, uint16_t count);
  void Read(int16_t address, uint8_t* data, uint16_t count);
  bool Address(int address);  // SMBus calls go to the address last set
  void Failed(int err);
  std::string Described() const;

  std::unique_ptr<I2cDevSystem> system_;
  std::string device_;
  int adapter_ = -1;  // N of /dev/i2c-N; -1 when the name does not say
  int fd_ = -1;
  Mode mode_ = Mode::Closed;
  int address_ = -1;  // the address set for SMBus calls
  bool acknowledged_ = true;
  std::set<int> told_;  // errors already reported
};

}  // namespace backends
