#include "backends/ppdev_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "backends/retry_ioctl.h"

namespace backends {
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
  std::string ActiveDevice(int number) override {
    std::ifstream in("/proc/sys/dev/parport/parport" + std::to_string(number) + "/devices/active");
    std::string active;
    if (!(in >> active) || active == "none") return "";
    return active;
  }
  std::vector<std::string> ProgramsUsing(const std::string& path) override {
    std::vector<std::string> programs;
    const std::string self = std::to_string(::getpid());
    ScanDir("/proc", "", [&](int, const std::string& pid) {
      if (pid == self ||
          !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return;
      const std::string fds = "/proc/" + pid + "/fd";
      bool uses = false;
      ScanDir(fds.c_str(), "", [&](int, const std::string& fd) {
        char target[256];
        const ssize_t n = ::readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) uses = true;
      });
      if (!uses) return;
      std::string name;
      std::ifstream comm("/proc/" + pid + "/comm");
      std::getline(comm, name);
      programs.push_back((name.empty() ? "a program" : name) + " (process " + pid + ")");
    });
    return programs;
  }
  // The kernel's claim waits for another holder with ppdev's lock held, and so stops every
  // other program on ppdev, the holder included, until that holder lets go. The port is looked
  // at before the claim; should another device take it in between, a timer ends the wait.
  int Claim(int fd) override {
    struct sigaction quiet {};
    struct sigaction old {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0;  // no SA_RESTART: the timer ends the claim with EINTR
    ::sigaction(SIGALRM, &quiet, &old);
    itimerval timer{};
    timer.it_value.tv_usec = 200000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
    const int r = ::ioctl(fd, PPCLAIM, nullptr);
    const int err = errno;
    const itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &old, nullptr);
    if (r == 0) return 0;
    return err == EINTR ? -EAGAIN : -err;
  }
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
  // Each entry PREFIX followed by digits (any entry but . and .. for an empty prefix).
  template <typename F>
  static void ScanDir(const char* dir, const std::string& prefix, F found) {
    DIR* d = ::opendir(dir);
    if (d == nullptr) return;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      if (prefix.empty()) {
        found(0, name);
        continue;
      }
      if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) continue;
      const std::string digits = name.substr(prefix.size());
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      found(std::atoi(digits.c_str()), name);
    }
    ::closedir(d);
  }
  static int Ioctl(int fd, unsigned long request, void* arg) {
    const int r = RetryIoctl(fd, request, arg);
    return r < 0 ? r : 0;
  }
};

std::string Joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : ", ") + p;
  return text;
}

const char kStopAndRetry[] = " Stop that program and start kstx again.";

// Why open failed, and what to do.
std::string OpenAdvice(const std::string& what, int err) {
  switch (err) {
    case ENOENT:  // no device node: ppdev makes one for each port
    case ENODEV:  // a node, but no driver behind it
      return what +
             " cannot be opened: the ppdev kernel module is not loaded. Load it with "
             "\"sudo modprobe ppdev\" and start kstx again.";
    case ENXIO:
      return what + " cannot be opened: the system has no such port.";
    case EACCES:
    case EPERM:
      return what +
             " cannot be opened: permission denied. Add your user to the group lp "
             "(\"sudo usermod -aG lp $USER\"), log in again and start kstx again.";
    default:
      return what + " cannot be opened: " + std::strerror(err) + ".";
  }
}

// The programs that have the port open, or who they may be.
std::string Holders(const std::vector<std::string>& programs) {
  return programs.empty() ? "another program (perhaps another kstx)" : Joined(programs);
}

// The port is claimed by the device the kernel names active.
std::string BusyAdvice(const std::string& what, const std::string& active,
                       const std::vector<std::string>& programs) {
  if (active == "lp") {
    return what +
           " is busy: the printer driver lp is printing on it. Wait until the print job is "
           "done, or cancel it, and start kstx again.";
  }
  if (active.rfind("ppdev", 0) == 0) {
    return what + " is busy: " + Holders(programs) + " has it." + kStopAndRetry;
  }
  return what + " is busy: the kernel driver " + active +
         " has it. Unload that driver and start kstx again.";
}

// Why the claim failed, and what to do.
std::string ClaimAdvice(const std::string& what, int err,
                        const std::vector<std::string>& programs) {
  switch (err) {
    case ENXIO:  // ppdev could not register with the port: a device has it for itself alone
      return what + " is busy: " + Holders(programs) + " has it for its exclusive use." +
             kStopAndRetry;
    case EAGAIN:  // another device took it between the look and the claim
      return what + " is busy: " + Holders(programs) + " claimed it at the same moment." +
             kStopAndRetry;
    case EBUSY:
      return what + " is busy: " + Holders(programs) + " has it." + kStopAndRetry;
    default:
      return what + " cannot be claimed: " + std::strerror(err) + ".";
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
  const int lpt = platform::LptOfAddress(data_port);
  // Only an add-in card (a port at none of the standard addresses) stands in for a missing
  // standard port: a port at another standard address is that port's own, and opening it a
  // second time for this address would wait for ever on its own claim.
  if (chosen == nullptr && lpt >= 1 && static_cast<size_t>(lpt) <= ports.size() &&
      platform::LptOfAddress(ports[static_cast<size_t>(lpt - 1)].base) == 0) {
    chosen = &ports[static_cast<size_t>(lpt - 1)];
  }
  if (chosen == nullptr) return true;
  const std::string path = "/dev/parport" + std::to_string(chosen->number);
  const std::string where = path + " (LPT" + std::to_string(lpt) + ", " +
                            Hex(chosen->base != 0 ? chosen->base : data_port) + ")";
  const std::string what = "The parallel port " + where;
  const int fd = system_->Open(path);
  if (fd < 0) {
    if (error) *error = OpenAdvice(what, -fd);
    return false;
  }
  // A claim of a port that another device holds would wait inside the kernel and stop that
  // holder too, so a busy port is refused before the claim. The printer driver lp registers
  // on every port and claims it only while it prints: next to an idle lp the port is free.
  const std::string active = system_->ActiveDevice(chosen->number);
  if (!active.empty()) {
    system_->Close(fd);
    if (error) *error = BusyAdvice(what, active, system_->ProgramsUsing(path));
    return false;
  }
  const int claimed = system_->Claim(fd);
  if (claimed < 0) {
    system_->Close(fd);
    if (error) *error = ClaimAdvice(what, -claimed, system_->ProgramsUsing(path));
    return false;
  }
  handle.fd = fd;
  handle.path = path;
  handle.where = where;
  if (found) *found = true;
  return true;
}

std::string PpdevPort::Claimed(uint16_t data_port) const {
  const auto it = handles_.find(data_port);
  return it != handles_.end() && it->second.fd >= 0 ? it->second.where : "";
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

// The first failed access of a port is said, naming it; the later ones would only repeat it.
void PpdevPort::SayFailure(Handle& h, int result) {
  if (result >= 0 || h.failure_said) return;
  h.failure_said = true;
  std::fprintf(stderr, "kstx: the parallel port %s stopped working: %s\n", h.path.c_str(),
               std::strerror(-result));
}

void PpdevPort::WriteData(uint16_t data_port, uint8_t value) {
  Handle& h = HandleFor(data_port);
  if (h.fd >= 0) SayFailure(h, system_->WriteData(h.fd, value));
}

uint8_t PpdevPort::ReadStatus(uint16_t status_port) {
  Handle& h = HandleFor(static_cast<uint16_t>(status_port - 1));
  uint8_t status = 0xFF;
  if (h.fd >= 0) {
    const int result = system_->ReadStatus(h.fd, &status);
    SayFailure(h, result);
    if (result < 0) status = 0xFF;  // nothing connected
  }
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

std::vector<std::string> PpdevSystem::ListUsbPrinters(const std::string& dir) {
  std::vector<std::string> list;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return list;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 2 && name.compare(0, 2, "lp") == 0 &&
        name.find_first_not_of("0123456789", 2) == std::string::npos) {
      list.push_back(dir + "/" + name);
    }
  }
  ::closedir(d);
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace backends
