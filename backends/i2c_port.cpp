/*
 * Carries transfers for the unit's memory to a Linux I2C adapter through an open device
 * descriptor. Opening reads the kernel's functionality bits, translates them into the back end's
 * own flags, and refuses an adapter that cannot both read and write; the flags kept then decide
 * which transfers are let through. A transfer is packed into the kernel's structure, handed to the
 * system interface, and comes back as a result or a negative errno. Transfers need a successful
 * open first and return -EBADF again after a release. The system interface keeps the device calls
 * and sysfs lookups apart from this logic.
 */
#include "backends/i2c_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "backends/retry_ioctl.h"

namespace backends {
namespace {

// N of "i2c-N"; -1 for any other name.
int AdapterNumber(const std::string& name) {
  // The length test matters because all_of is true for an empty range: "i2c-" alone would
  // otherwise pass and atoi would make it adapter 0. "i2c-12" gives 12.
  if (name.compare(0, 4, "i2c-") != 0 || name.size() == 4) return -1;
  const std::string digits = name.substr(4);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  return std::atoi(digits.c_str());
}

class KernelI2cDevSystem : public I2cDevSystem {
 public:
  explicit KernelI2cDevSystem(std::string root) : root_(std::move(root)) {}

  bool DevInterfacePresent() override {
    struct stat st {};
    return ::stat((root_ + "/sys/class/i2c-dev").c_str(), &st) == 0;
  }
  // A missing directory gives an empty list, not an error. The "." and ".." entries drop out
  // because AdapterNumber returns -1 for them.
  std::vector<AdapterInfo> ListAdapters() override {
    std::vector<AdapterInfo> list;
    const std::string dir = root_ + "/sys/class/i2c-dev";
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return list;
    while (const dirent* e = ::readdir(d)) {
      const int n = AdapterNumber(e->d_name);
      if (n < 0) continue;
      list.push_back({n, FirstLine(dir + "/" + e->d_name + "/name")});
    }
    ::closedir(d);
    // readdir promises no order. Comparing numbers rather than names puts i2c-2 before i2c-10.
    std::sort(list.begin(), list.end(),
              [](const AdapterInfo& a, const AdapterInfo& b) { return a.number < b.number; });
    return list;
  }
  std::string DeviceAt(int adapter, int address) override {
    char name[32];
    // Sysfs names a device by bus number and four hex digits of address: adapter 1 and address
    // 0x50 give "1-0050".
    std::snprintf(name, sizeof name, "%d-%04x", adapter, address);
    return FirstLine(root_ + "/sys/bus/i2c/devices/" + name + "/name");
  }
  int Open(const std::string& path) override {
    // O_CLOEXEC keeps the descriptor from being inherited by programs that this process starts
    // with exec.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
  }
  int Functions(int fd, unsigned long* funcs) override { return RetryIoctl(fd, I2C_FUNCS, funcs); }
  int SetAddress(int fd, int address) override {
    // I2C_SLAVE takes the address itself as its argument, not a pointer to it.
    return RetryIoctl(fd, I2C_SLAVE, static_cast<unsigned long>(address));
  }
  int Transfer(int fd, i2c_rdwr_ioctl_data* messages) override {
    return RetryIoctl(fd, I2C_RDWR, messages);
  }
  int Smbus(int fd, i2c_smbus_ioctl_data* call) override { return RetryIoctl(fd, I2C_SMBUS, call); }
  void Close(int fd) override { ::close(fd); }

 private:
  // A file that cannot be opened leaves the line empty, so callers see a missing name as "" and
  // need no separate error path.
  static std::string FirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
  }

  std::string root_;
};

// Errors by which an adapter says that nothing acknowledged: no unit, or an unpowered one. The
// printer-port bus does not notice a missing acknowledge either; the connection check does.
bool NoAcknowledge(int err) {
  return err == ENXIO || err == EREMOTEIO;
}

// The kernel's functionality bits for the transfers the memory may use, in the back end's
// terms.
constexpr struct {
  unsigned long kernel;
  uint32_t ours;
} kFunctions[] = {
    {I2C_FUNC_I2C, platform::kFuncI2c},
    {I2C_FUNC_SMBUS_READ_BYTE_DATA, platform::kFuncSmbusReadByteData},
    {I2C_FUNC_SMBUS_WRITE_BYTE_DATA, platform::kFuncSmbusWriteByteData},
    {I2C_FUNC_SMBUS_READ_WORD_DATA, platform::kFuncSmbusReadWordData},
    {I2C_FUNC_SMBUS_WRITE_WORD_DATA, platform::kFuncSmbusWriteWordData},
    {I2C_FUNC_SMBUS_READ_I2C_BLOCK, platform::kFuncSmbusReadI2cBlock},
    {I2C_FUNC_SMBUS_WRITE_I2C_BLOCK, platform::kFuncSmbusWriteI2cBlock},
};

// Kernel bits without a row in the table are dropped, so an ability that no transfer here uses
// cannot influence the choice of mode.
uint32_t FunctionalityOf(unsigned long funcs) {
  uint32_t ours = 0;
  for (const auto& f : kFunctions) {
    if (funcs & f.kernel) ours |= f.ours;
  }
  return ours;
}

constexpr const char* kAdapters =
    "an adapter with a Linux driver (MCP2221A, CP2112, i2c-tiny-usb, a Raspberry Pi's I2C "
    "pins)";

}  // namespace

std::unique_ptr<I2cDevSystem> MakeKernelI2cDevSystem(const std::string& root) {
  return std::make_unique<KernelI2cDevSystem>(root);
}

I2cPort::I2cPort(std::unique_ptr<I2cDevSystem> system, std::string device)
    : system_(std::move(system)), device_(std::move(device)) {
  // "/dev/i2c-1" is cut after its last slash to "i2c-1", which gives 1. A path with another kind
  // of name gives -1; that costs only the names shown in messages, since transfers go through the
  // descriptor.
  const size_t slash = device_.rfind('/');
  adapter_ = AdapterNumber(slash == std::string::npos ? device_ : device_.substr(slash + 1));
}

I2cPort::~I2cPort() {
  Release();
}

// The adapters are listed anew at each call, so the name is the one the system gives now. Without
// a match the bare device path is returned.
std::string I2cPort::AdapterName() const {
  std::string what = device_;
  for (const auto& a : system_->ListAdapters()) {
    if (a.number == adapter_ && !a.name.empty()) what += " (" + a.name + ")";
  }
  return what;
}

std::string I2cPort::Described() const {
  return "The I2C adapter " + AdapterName();
}

bool I2cPort::Open(std::string* error) {
  // Shared exit for failures at any stage: it closes a descriptor already stored and clears the
  // functionality, so that a port whose opening failed turns transfers away.
  auto fail = [&](const std::string& why) {
    if (fd_ >= 0) system_->Close(fd_);
    fd_ = -1;
    functionality_ = 0;
    if (error) *error = why;
    return false;
  };
  const int fd = system_->Open(device_);
  if (fd < 0) {
    const int err = -fd;
    // This must be tested before the general case below: without the i2c-dev interface there are
    // no device nodes either, and the user would be told to look for an unplugged adapter.
    if ((err == ENOENT || err == ENODEV || err == ENXIO) && !system_->DevInterfacePresent()) {
      return fail(device_ +
                  " does not exist: the i2c-dev kernel module is not loaded. Load it with "
                  "\"sudo modprobe i2c-dev\" (add i2c-dev to /etc/modules to load it at every "
                  "boot) and start kstx again.");
    }
    if (err == ENOENT || err == ENODEV || err == ENXIO) {
      std::string list;
      for (const auto& a : system_->ListAdapters()) {
        list += (list.empty() ? "" : ", ") + std::string("/dev/i2c-") + std::to_string(a.number);
        if (!a.name.empty()) list += " (" + a.name + ")";
      }
      return fail(device_ + " does not exist: no I2C adapter has that name. Check that the " +
                  "adapter is plugged in; \"i2cdetect -l\" lists the adapters (" +
                  (list.empty() ? std::string("there are none now") : "now: " + list) + ").");
    }
    if (err == EACCES || err == EPERM) {
      return fail(Described() +
                  " cannot be opened: permission denied. Add your user to the group i2c "
                  "(\"sudo usermod -aG i2c $USER\"; the i2c-tools package makes the group and "
                  "gives it the adapters), log in again and start kstx again.");
    }
    return fail(Described() + " cannot be opened: " + std::strerror(err) + ".");
  }
  fd_ = fd;
  unsigned long funcs = 0;
  if (const int r = system_->Functions(fd_, &funcs); r < 0) {
    return fail(device_ + " is not an I2C adapter (it does not answer the i2c-dev requests: " +
                std::strerror(-r) + "). Name an adapter's device, such as /dev/i2c-1; " +
                "\"i2cdetect -l\" lists them.");
  }
  functionality_ = FunctionalityOf(funcs);
  const platform::TransferModes modes = platform::ModesFor(functionality_);
  const bool reads = modes.read != platform::TransferMode::None;
  const bool writes = modes.write != platform::TransferMode::None;
  // Both directions are needed, and the wording names just what is lacking: with reads possible
  // but no writes, the message says "offers no transfer that writes a byte to the unit's memory".
  if (!reads || !writes) {
    const std::string what = !reads && !writes ? "reads or writes"
                             : !reads          ? "reads"
                                               : "writes a byte to";
    return fail(Described() + " offers no transfer that " + what +
                " the unit's memory: neither plain I2C messages nor SMBus I2C-block, word-data "
                "or byte-data transfers that do. Use " +
                kAdapters + ".");
  }
  // The address is set even for plain messages, which do not need it: the kernel refuses it
  // when one of its own drivers uses the address, and then the memory there is not the unit's.
  if (const int r = system_->SetAddress(fd_, kMemoryAddress); r < 0) {
    // Without an adapter number the sysfs name cannot be formed, so the message then goes without
    // the driver's name.
    const std::string driver = adapter_ >= 0 ? system_->DeviceAt(adapter_, kMemoryAddress) : "";
    if (-r == EBUSY) {
      return fail(Described() + " has a kernel driver" +
                  (driver.empty() ? std::string() : " (" + driver + ")") +
                  " at address 0x50: a memory of the system's own sits there, not a unit. Name "
                  "the adapter the unit is wired to; \"i2cdetect -l\" lists them.");
    }
    return fail(Described() + " refuses the address 0x50: " + std::strerror(-r) + ".");
  }
  // Remembering the address here spares the first SMBus transfer to the memory a second request to
  // set it.
  address_ = kMemoryAddress;
  return true;
}

// May be called repeatedly, as the destructor does after an explicit release: the descriptor is
// closed once. address_ keeps its old value, which does no harm to a later Open, since that sets
// it again before succeeding.
void I2cPort::Release() {
  if (fd_ >= 0) system_->Close(fd_);
  fd_ = -1;
  functionality_ = 0;
}

// Takes a positive errno and returns it negated, so callers can return the result directly. Each
// error code is printed once per port: two EIO failures give one line but -EIO both times. A
// missing acknowledge is returned without any message.
int I2cPort::Failed(int err) {
  if (!NoAcknowledge(err) && told_.insert(err).second) {
    std::fprintf(stderr, "kstx: i2c:%s: a transfer to the unit's memory failed: %s\n",
                 device_.c_str(), std::strerror(err));
  }
  return -err;
}

int I2cPort::Address(int address) {
  if (address == address_) return 0;
  const int r = system_->SetAddress(fd_, address);
  if (r < 0) return Failed(-r);
  // Stored only after the kernel accepted it; after a refusal the old value stays, and the next
  // call for the new address asks again.
  address_ = address;
  return 0;
}

// Each message carries its own address, so the address remembered for SMBus calls plays no part
// here.
int I2cPort::MasterXfer(platform::I2cMessage* messages, int count) {
  if (fd_ < 0) return -EBADF;
  if (!(functionality_ & platform::kFuncI2c)) return -EOPNOTSUPP;
  // The kernel takes at most this many messages in one transaction.
  std::array<i2c_msg, I2C_RDWR_IOCTL_MAX_MSGS> kernel{};
  // Must come before the loop, which writes one entry per message into an array of fixed size.
  if (count < 1 || static_cast<size_t>(count) > kernel.size()) return -EINVAL;
  for (int i = 0; i < count; ++i) {
    // The kernel gets the caller's own buffer, so bytes read arrive there directly and need no
    // copying back.
    kernel[static_cast<size_t>(i)] = {static_cast<__u16>(messages[i].address),
                                      static_cast<__u16>(messages[i].read ? I2C_M_RD : 0),
                                      messages[i].length, messages[i].bytes};
  }
  i2c_rdwr_ioctl_data call{kernel.data(), static_cast<__u32>(count)};
  const int r = system_->Transfer(fd_, &call);
  if (r < 0) return Failed(-r);
  // I2C_RDWR returns the number of messages done. If a pair of messages returns 1, the second did
  // not take place, and the caller gets -EIO instead of a partial count.
  if (r < count) return Failed(EIO);  // the adapter stopped before the last message
  return r;
}

// The length is checked against the kind of transfer first, then the adapter's functionality, and
// only then is the kernel called, so an unsuitable request returns without touching the bus. On
// failure t.data is left as it was.
int I2cPort::SmbusXfer(platform::SmbusTransfer& t) {
  if (fd_ < 0) return -EBADF;
  int size = 0;
  uint32_t needs = 0;
  i2c_smbus_data data{};
  switch (t.size) {
    case platform::SmbusSize::ByteData:
      if (t.length != 1) return -EINVAL;
      size = I2C_SMBUS_BYTE_DATA;
      needs = t.read ? platform::kFuncSmbusReadByteData : platform::kFuncSmbusWriteByteData;
      data.byte = t.data[0];
      break;
    case platform::SmbusSize::WordData:
      if (t.length != 2) return -EINVAL;
      size = I2C_SMBUS_WORD_DATA;
      needs = t.read ? platform::kFuncSmbusReadWordData : platform::kFuncSmbusWriteWordData;
      // Bytes 0x12, 0x34 become the word 0x3412; the read branch below splits a word the same way
      // round.
      data.word = static_cast<__u16>(t.data[0] | t.data[1] << 8);  // the low byte goes first
      break;
    case platform::SmbusSize::I2cBlockData:
      // The upper limit also keeps the copy below within the kernel's block buffer.
      if (t.length < 1 || t.length > I2C_SMBUS_BLOCK_MAX) return -EINVAL;
      size = I2C_SMBUS_I2C_BLOCK_DATA;
      needs = t.read ? platform::kFuncSmbusReadI2cBlock : platform::kFuncSmbusWriteI2cBlock;
      // The first byte of the block is the count and the data start at index 1. For a read, this
      // count tells the kernel how many bytes are wanted.
      data.block[0] = t.length;
      std::copy(t.data.begin(), t.data.begin() + t.length, data.block + 1);
      break;
  }
  if (!(functionality_ & needs)) return -EOPNOTSUPP;
  if (const int r = Address(t.address); r < 0) return r;
  i2c_smbus_ioctl_data call{static_cast<__u8>(t.read ? I2C_SMBUS_READ : I2C_SMBUS_WRITE), t.command,
                            static_cast<__u32>(size), &data};
  const int r = system_->Smbus(fd_, &call);
  if (r < 0) return Failed(-r);
  if (!t.read) return 0;
  switch (t.size) {
    case platform::SmbusSize::ByteData:
      t.data[0] = data.byte;
      break;
    case platform::SmbusSize::WordData:
      t.data[0] = static_cast<uint8_t>(data.word & 0xFF);
      t.data[1] = static_cast<uint8_t>(data.word >> 8);
      break;
    case platform::SmbusSize::I2cBlockData:
      // The kernel puts the count received in the first byte. Taking a short block as a success
      // would pass off leftover buffer contents as memory data.
      if (data.block[0] < t.length) return Failed(EIO);  // fewer bytes than asked for
      std::copy(data.block + 1, data.block + 1 + t.length, t.data.begin());
      break;
  }
  return 0;
}

}  // namespace backends
