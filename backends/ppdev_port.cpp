#include "backends/ppdev_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace platform {
namespace {

std::string Hex(uint16_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%03X", v);
  return buf;
}

class KernelPpdevSystem : public PpdevSystem {
 public:
  std::vector<PortInfo> ListPorts() override {
    std::map<int, uint16_t> ports;
    // The parport driver lists each port with its base address ...
    ScanDir("/proc/sys/dev/parport", "parport", [&](int n, const std::string& entry) {
      std::ifstream in("/proc/sys/dev/parport/" + entry + "/base-addr");
      unsigned long base = 0;
      if (in >> base)
        ports[n] = static_cast<uint16_t>(base);
      else
        ports.emplace(n, 0);
    });
    // ... and ppdev gives each a device node.
    ScanDir("/dev", "parport", [&](int n, const std::string&) { ports.emplace(n, 0); });
    std::vector<PortInfo> list;
    for (const auto& [n, base] : ports) list.push_back({n, base});
    return list;
  }
  int Open(const std::string& path) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
  }
  int Claim(int fd) override { return Ioctl(fd, PPCLAIM, nullptr); }
  int Release(int fd) override { return Ioctl(fd, PPRELEASE, nullptr); }
  int WriteData(int fd, uint8_t value) override {
    unsigned char v = value;
    return Ioctl(fd, PPWDATA, &v);
  }
  int ReadStatus(int fd, uint8_t* status) override {
    unsigned char v = 0xFF;
    const int r = Ioctl(fd, PPRSTATUS, &v);
    *status = v;
    return r;
  }
  void Close(int fd) override { ::close(fd); }

 private:
  template <typename F>
  static void ScanDir(const char* dir, const std::string& prefix, F found) {
    DIR* d = ::opendir(dir);
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) continue;
      const std::string digits = name.substr(prefix.size());
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      found(std::atoi(digits.c_str()), name);
    }
    ::closedir(d);
  }
  static int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
      r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -errno : 0;
  }
};

std::string OpenAdvice(const std::string& what, int err) {
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return what +
             " cannot be opened: the ppdev kernel module is not loaded. Load it with "
             "\"sudo modprobe ppdev\" and start kstx again.";
    case EACCES:
    case EPERM:
      return what +
             " cannot be opened: permission denied. Add your user to the group lp "
             "(\"sudo usermod -aG lp $USER\"), log in again and start kstx again.";
    case EBUSY:
      return what +
             " is busy: another program (a printer spooler such as cupsd, or another kstx) "
             "holds it. Stop that program and start kstx again.";
    default:
      return what + " cannot be opened: " + std::strerror(err) + ".";
  }
}

}  // namespace

std::unique_ptr<PpdevSystem> MakeKernelPpdevSystem() {
  return std::make_unique<KernelPpdevSystem>();
}

PpdevPort::PpdevPort(std::unique_ptr<PpdevSystem> system) : system_(std::move(system)) {}

PpdevPort::~PpdevPort() {
  Release();
}

bool PpdevPort::OpenFor(uint16_t data_port, std::string* error, bool* found) {
  if (found) *found = false;
  auto existing = handles_.find(data_port);
  if (existing != handles_.end()) {
    if (found) *found = existing->second.fd >= 0;
    return true;
  }
  Handle& handle = handles_[data_port];
  const std::vector<PpdevSystem::PortInfo> ports = system_->ListPorts();
  const PpdevSystem::PortInfo* chosen = nullptr;
  for (const auto& p : ports) {
    if (p.base == data_port) chosen = &p;
  }
  const int lpt = LptOfAddress(data_port);
  // Only an add-in card (a port at none of the standard addresses) stands in for a missing
  // standard port: a port at another standard address is that port's own, and opening it a
  // second time for this address would wait for ever on its own claim.
  if (chosen == nullptr && lpt >= 1 && static_cast<size_t>(lpt) <= ports.size() &&
      LptOfAddress(ports[static_cast<size_t>(lpt - 1)].base) == 0) {
    chosen = &ports[static_cast<size_t>(lpt - 1)];
  }
  if (chosen == nullptr) return true;
  const std::string path = "/dev/parport" + std::to_string(chosen->number);
  const std::string what = "The parallel port " + path + " (LPT" + std::to_string(lpt) + ", " +
                           Hex(chosen->base != 0 ? chosen->base : data_port) + ")";
  const int fd = system_->Open(path);
  if (fd < 0) {
    if (error) *error = OpenAdvice(what, -fd);
    return false;
  }
  const int claimed = system_->Claim(fd);
  if (claimed < 0) {
    system_->Close(fd);
    if (error) *error = OpenAdvice(what, -claimed);
    return false;
  }
  handle.fd = fd;
  if (found) *found = true;
  return true;
}

PpdevPort::Handle& PpdevPort::HandleFor(uint16_t data_port) {
  auto it = handles_.find(data_port);
  if (it != handles_.end()) return it->second;
  std::string error;
  bool found = false;
  if (!released_ && !OpenFor(data_port, &error, &found)) {
    std::fprintf(stderr, "kstx: %s\n", error.c_str());
  } else if (!released_ && !found) {
    std::fprintf(stderr, "kstx: the system has no parallel port for %s\n", Hex(data_port).c_str());
  }
  return handles_[data_port];
}

void PpdevPort::WriteData(uint16_t data_port, uint8_t value) {
  const Handle& h = HandleFor(data_port);
  if (h.fd >= 0) system_->WriteData(h.fd, value);
}

uint8_t PpdevPort::ReadStatus(uint16_t status_port) {
  const Handle& h = HandleFor(static_cast<uint16_t>(status_port - 1));
  uint8_t status = 0xFF;
  if (h.fd >= 0 && system_->ReadStatus(h.fd, &status) < 0) status = 0xFF;
  return status;
}

void PpdevPort::Release() {
  for (auto& [address, h] : handles_) {
    if (h.fd < 0) continue;
    system_->Release(h.fd);
    system_->Close(h.fd);
    h.fd = -1;
  }
  released_ = true;
}

}  // namespace platform
