// The "i2c:DEVICE" port back end: the unit's memory at address 0x50 on an I2C adapter that
// Linux drives (a USB-I2C adapter, a Raspberry Pi's I2C pins, ...), through the i2c-dev
// interface (/dev/i2c-N). The adapter makes the clock edges, starts and stops itself, so this
// back end is an adapter of transfers (platform/i2c_transfer.h) with no lines of its own: plain
// I2C messages go to the kernel as I2C_RDWR, SMBus transfers as I2C_SMBUS, and its
// functionality is the kernel driver's (I2C_FUNCS). Which of them the memory uses is the
// memory's choice (link/serial_memory.h). The LPT number the program keeps only names the
// setting.
#pragma once

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/i2c_transfer.h"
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

class I2cPort : public platform::PortBackend, public platform::I2cAdapter {
 public:
  static constexpr int kMemoryAddress = 0x50;  // the 24C family's device code 1010, block 0

  I2cPort(std::unique_ptr<I2cDevSystem> system, std::string device);
  ~I2cPort() override;
  I2cPort(const I2cPort&) = delete;
  I2cPort& operator=(const I2cPort&) = delete;

  // Opens the adapter and checks that it can read and write the memory in one of its modes
  // (platform::ModesFor: plain I2C, SMBus I2C-block, word or byte data). False with a message
  // that says why and what to do.
  bool Open(std::string* error);
  // The device, with the adapter's name when the system gives it: "/dev/i2c-1 (NAME)".
  std::string AdapterName() const;

  std::string Name() const override { return "i2c"; }
  void WriteData(uint16_t, uint8_t) override {}
  uint8_t ReadStatus(uint16_t) override { return 0xFF; }
  platform::I2cAdapter* Adapter() override { return this; }
  bool RealTime() const override { return true; }  // a real memory behind the adapter
  void Release() override;

  // The kernel driver's functionality, in platform::kFunc... bits; 0 while closed.
  uint32_t Functionality() const override { return functionality_; }
  int MasterXfer(platform::I2cMessage* messages, int count) override;
  int SmbusXfer(platform::SmbusTransfer& transfer) override;

 private:
  int Address(int address);  // SMBus calls go to the address last set; 0 or -errno
  int Failed(int err);
  std::string Described() const;

  std::unique_ptr<I2cDevSystem> system_;
  std::string device_;
  int adapter_ = -1;  // N of /dev/i2c-N; -1 when the name does not say
  int fd_ = -1;
  uint32_t functionality_ = 0;
  int address_ = -1;    // the address set for SMBus calls
  std::set<int> told_;  // errors already reported
};

}  // namespace backends
