// The "ppdev" printer-port back end: a real parallel port through the kernel's ppdev interface
// (/dev/parportN). The port whose base address is the chosen DataPort is opened and claimed the
// first time it is needed and kept for the whole run; LPT1 to LPT3 fall back to the first,
// second and third port the system lists when no port has the standard address (add-in cards).
// Release hands every claimed port back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/lpt.h"
#include "platform/port.h"

namespace backends {

// The part of the kernel interface the back end uses, so that tests can stand in for it.
class PpdevSystem {
 public:
  struct PortInfo {
    int number = 0;     // parportN
    uint16_t base = 0;  // I/O base address; 0 when the system does not say
  };
  virtual ~PpdevSystem() = default;
  virtual std::vector<PortInfo> ListPorts() = 0;  // sorted by number
  // The kernel's name of the device that has parportN claimed now ("lp", "ppdev0", ...); ""
  // when none has.
  virtual std::string ActiveDevice(int number) = 0;
  // The programs that have the file open, as "NAME (process PID)", as far as the system shows.
  virtual std::vector<std::string> ProgramsUsing(const std::string& path) = 0;
  // Each returns 0 (Open: a descriptor of 0 or more) or -errno.
  virtual int Open(const std::string& path) = 0;
  // Claims the port; never waits for another holder: -EAGAIN when the port was taken.
  virtual int Claim(int fd) = 0;
  virtual int Release(int fd) = 0;
  virtual int WriteData(int fd, uint8_t value) = 0;
  virtual int ReadStatus(int fd, uint8_t* status) = 0;
  virtual void Close(int fd) = 0;
  // The USB printer adapters' device nodes (/dev/usb/lpN). They speak the printer protocol
  // only and cannot drive a unit's lines; they are listed to say so.
  virtual std::vector<std::string> UsbPrinters() { return ListUsbPrinters(); }

  // The lpN entries of dir, sorted, with dir in front.
  static std::vector<std::string> ListUsbPrinters(const std::string& dir = "/dev/usb");
};

// The real thing: /proc/sys/dev/parport and /dev/parportN with the ppdev ioctls.
std::unique_ptr<PpdevSystem> MakeKernelPpdevSystem();

class PpdevPort : public platform::PortBackend {
 public:
  explicit PpdevPort(std::unique_ptr<PpdevSystem> system);
  ~PpdevPort() override;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  // Opens and claims the system's port for this data register address now. False with a
  // message that says why and what to do when the port exists but cannot be had; true when it
  // is open, and also when the system has no such port (found then says so). A port that
  // another device has claimed is refused at once, naming the holder: the program never waits
  // for it, and never disturbs the holder.
  bool OpenFor(uint16_t data_port, std::string* error, bool* found = nullptr);
  // The port opened and claimed for this data register address, as "/dev/parport0 (LPT1,
  // 0x378)"; "" when none is.
  std::string Claimed(uint16_t data_port) const;

  std::string Name() const override { return "ppdev"; }
  bool RealTime() const override { return true; }
  void WriteData(uint16_t data_port, uint8_t value) override;
  uint8_t ReadStatus(uint16_t status_port) override;
  void Release() override;

 private:
  struct Handle {
    int fd = -1;  // -1: no port, or it could not be opened
    std::string path;
    std::string where;          // the path, the LPT and the address
    bool failure_said = false;  // a failed access has been reported
  };
  void SayFailure(Handle& h, int result);
  Handle& HandleFor(uint16_t data_port);

  std::unique_ptr<PpdevSystem> system_;
  std::map<uint16_t, Handle> handles_;  // by data register address
  bool released_ = false;
};

}  // namespace backends
