// The I2C back end against a stand-in for the kernel's i2c-dev interface: the bytes each memory
// transaction puts on the wire (the same as the printer-port bus where the adapter can carry it
// so), plain messages or SMBus I2C-block, word-data or byte-data calls by what the adapter
// offers, and the advice for an adapter that cannot be had.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "backends/i2c_port.h"
#if KSTX_TEST_HOOKS
#include "backends/kill_point_port.h"
#endif
#include "backends/trace_port.h"
#include "link/link_support.h"
#include "link/unit_link.h"
#include "sim/units.h"
#include "support/program_run.h"

using link_test::BusEvent;

namespace {

// What the kernel would do: one adapter with a 24C02-type memory at 0x50, and a log of the wire
// as an I2C analyser would show it.
struct KernelState {
  bool interface_present = true;
  std::vector<backends::I2cDevSystem::AdapterInfo> adapters{{1, "i2c-tiny-usb at bus 001"}};
  std::map<std::pair<int, int>, std::string> drivers;  // (adapter, address) -> device name
  // The error fields hold positive errno values, with 0 for success. FakeKernel returns them
  // negated, as in -EIO, the way its callers expect a failure.
  int open_error = 0;
  int funcs_error = 0;
  // Both ways are offered by default, and the port then uses plain messages. A test that wants the
  // SMBus way must narrow this before the port is opened.
  unsigned long funcs = I2C_FUNC_I2C | I2C_FUNC_SMBUS_I2C_BLOCK;
  int address_error = 0;
  int transfer_error = 0;    // for every transfer
  bool short_reads = false;  // reads end a message or a byte early, and say so
  uint8_t memory[256] = {};
  bool memory_present = true;
  // An SMBus call carries no address of its own, so Smbus works with the one set here. Plain
  // messages each name their address and ignore this field.
  int address = -1;  // I2C_SLAVE
  std::vector<BusEvent> wire;
  std::vector<std::string> calls;
  // Goes up only on a successful open and down on each close, so a count above 0 after a failed or
  // released port means a descriptor was left open.
  int open_fds = 0;
};

class FakeKernel : public backends::I2cDevSystem {
 public:
  explicit FakeKernel(KernelState* k) : k_(k) {}
  bool DevInterfacePresent() override { return k_->interface_present; }
  std::vector<AdapterInfo> ListAdapters() override { return k_->adapters; }
  std::string DeviceAt(int adapter, int address) override {
    const auto it = k_->drivers.find({adapter, address});
    return it == k_->drivers.end() ? "" : it->second;
  }
  int Open(const std::string& path) override {
    k_->calls.push_back("open " + path);
    if (k_->open_error) return -k_->open_error;
    ++k_->open_fds;
    return 7;
  }
  int Functions(int fd, unsigned long* funcs) override {
    EXPECT_EQ(fd, 7);
    if (k_->funcs_error) return -k_->funcs_error;
    *funcs = k_->funcs;
    return 0;
  }
  int SetAddress(int, int address) override {
    if (k_->address_error) return -k_->address_error;
    k_->address = address;
    return 0;
  }
  // Plain messages: one start, a repeated start before each further message, one stop.
  int Transfer(int, i2c_rdwr_ioctl_data* m) override {
    EXPECT_TRUE(k_->funcs & I2C_FUNC_I2C) << "plain messages on an adapter without them";
    k_->calls.push_back("messages");
    if (k_->transfer_error) return -k_->transfer_error;
    // An adapter that stops early says how many messages it carried.
    const __u32 carried = k_->short_reads && m->nmsgs > 1 ? m->nmsgs - 1 : m->nmsgs;
    for (__u32 i = 0; i < carried; ++i) {
      const i2c_msg& msg = m->msgs[i];
      const bool read = (msg.flags & I2C_M_RD) != 0;
      if (!Control(msg.addr, read)) return -ENXIO;
      for (__u16 b = 0; b < msg.len; ++b) {
        if (read) {
          msg.buf[b] = Next();
          k_->wire.push_back({BusEvent::Byte, msg.buf[b], b + 1 < msg.len});
        } else {
          Receive(msg.buf[b], b == 0);
        }
      }
    }
    k_->wire.push_back({BusEvent::Stop});
    return static_cast<int>(carried);
  }
  // SMBus calls: the command byte first, then the data written, or a repeated start and the
  // data read. Byte and word data carry their bytes in the call (a word low byte first), an
  // I2C block in its block with the count before it.
  int Smbus(int, i2c_smbus_ioctl_data* call) override {
    const bool write = call->read_write == I2C_SMBUS_WRITE;
    int count = 0;
    uint8_t* bytes = nullptr;
    uint8_t word[2] = {static_cast<uint8_t>(call->data->word & 0xFF),
                       static_cast<uint8_t>(call->data->word >> 8)};
    switch (call->size) {
      case I2C_SMBUS_BYTE_DATA:
        EXPECT_TRUE(k_->funcs &
                    (write ? I2C_FUNC_SMBUS_WRITE_BYTE_DATA : I2C_FUNC_SMBUS_READ_BYTE_DATA));
        k_->calls.push_back("byte");
        count = 1;
        bytes = &call->data->byte;
        break;
      case I2C_SMBUS_WORD_DATA:
        EXPECT_TRUE(k_->funcs &
                    (write ? I2C_FUNC_SMBUS_WRITE_WORD_DATA : I2C_FUNC_SMBUS_READ_WORD_DATA));
        k_->calls.push_back("word");
        count = 2;
        bytes = word;
        break;
      case I2C_SMBUS_I2C_BLOCK_DATA:
        EXPECT_TRUE(k_->funcs &
                    (write ? I2C_FUNC_SMBUS_WRITE_I2C_BLOCK : I2C_FUNC_SMBUS_READ_I2C_BLOCK));
        k_->calls.push_back("smbus");
        count = call->data->block[0];
        bytes = call->data->block + 1;
        break;
      default:
        ADD_FAILURE() << "SMBus size " << call->size;
        return -EINVAL;
    }
    if (k_->transfer_error) return -k_->transfer_error;
    if (!Control(static_cast<__u16>(k_->address), false)) return -ENXIO;
    Receive(call->command, true);
    if (write) {
      for (int b = 0; b < count; ++b) Receive(bytes[b], false);
    } else {
      // An adapter that stops early says how many bytes it read.
      if (k_->short_reads && call->size == I2C_SMBUS_I2C_BLOCK_DATA) {
        call->data->block[0] = static_cast<__u8>(--count);
      }
      Control(static_cast<__u16>(k_->address), true);
      for (int b = 0; b < count; ++b) {
        bytes[b] = Next();
        k_->wire.push_back({BusEvent::Byte, bytes[b], b + 1 < count});
      }
      if (call->size == I2C_SMBUS_WORD_DATA) {
        call->data->word = static_cast<__u16>(word[0] | word[1] << 8);
      }
    }
    k_->wire.push_back({BusEvent::Stop});
    return 0;
  }
  void Close(int) override {
    k_->calls.push_back("close");
    --k_->open_fds;
  }

 private:
  // A start (or repeated start) and the control byte, which the memory acknowledges at 0x50.
  bool Control(__u16 address, bool read) {
    k_->wire.push_back({BusEvent::Start});
    const bool ack = k_->memory_present && address == 0x50;
    // The seven address bits sit above the read bit, so 0x50 goes out as 0xA0 for a write and 0xA1
    // for a read.
    k_->wire.push_back({BusEvent::Byte, static_cast<uint8_t>(address << 1 | (read ? 1 : 0)), ack});
    if (!ack) k_->wire.push_back({BusEvent::Stop});
    return ack;
  }
  // A byte from the PC: the first is the word address, the others are stored from there on.
  void Receive(uint8_t byte, bool word_address) {
    k_->wire.push_back({BusEvent::Byte, byte, true});
    if (word_address) {
      pointer_ = byte;
    } else {
      // The pointer is eight bits wide and wraps from 255 to 0, so it cannot run past the 256
      // bytes.
      k_->memory[pointer_++] = byte;
    }
  }
  uint8_t Next() { return k_->memory[pointer_++]; }

  KernelState* k_;
  // Kept between messages, so the address set by a write message serves the read message that
  // follows it.
  uint8_t pointer_ = 0;
};

// A simulated unit on the printer-port bus first, for comparison; Install puts the I2C link in
// its place.
class I2cLink : public link_test::SimBusFixture {
 protected:
  void SetUp() override {
    units_.NewUnit("A");
    units_.Plug("A");
    SimBusFixture::SetUp();
  }
  // The adapter's kernel state goes before the base's link would close the adapter in it.
  void TearDown() override { link_.reset(); }
  std::unique_ptr<backends::I2cPort> Port(std::string* error = nullptr) {
    auto port =
        std::make_unique<backends::I2cPort>(std::make_unique<FakeKernel>(&k_), "/dev/i2c-1");
    std::string why;
    if (!port->Open(&why)) {
      if (error) *error = why;
      return nullptr;
    }
    return port;
  }
  // Gives the link the adapter (seen through a port that logs the pauses, and through wrap
  // when given), chooses LPT1 as the settings do, and runs the start-up sequence, as the
  // program does.
  void Install(const std::function<std::unique_ptr<platform::PortBackend>(
                   std::unique_ptr<platform::PortBackend>)>& wrap = nullptr) {
    std::string error;
    auto port = Port(&error);
    ASSERT_TRUE(port) << error;
    auto tee = std::make_unique<link_test::TeePort>(std::move(port));
    tee_ = tee.get();
    std::unique_ptr<platform::PortBackend> used = std::move(tee);
    if (wrap) used = wrap(std::move(used));
    ASSERT_TRUE(used);
    link_ = std::make_unique<unit_link::UnitLink>(std::move(used));
    link_->SelectPort(1);
    link_->ResetBus();
  }

  KernelState k_;
};

// The transactions the unit operations use, and what they read back.
std::vector<uint16_t> RunTransactions(unit_link::UnitLink& link) {
  link.WriteMemoryByte(38, 0x1FF);  // only the low eight bits go
  link.WriteMemoryWord(126, 25830);
  link.WriteMemoryWord(36, 0x8001);
  return {link.ReadMemoryByte(38), link.ReadMemoryWord(126), link.ReadMemoryWord(36)};
}

// The wire of the same transactions with every two-byte write and read split in two byte
// transactions.
std::vector<BusEvent> SplitWords(const std::vector<BusEvent>& wire) {
  std::vector<BusEvent> out;
  std::vector<BusEvent> transaction;
  for (const BusEvent& e : wire) {
    transaction.push_back(e);
    if (e.kind != BusEvent::Stop) continue;
    // start, control byte, word address, two data bytes, stop: a two-byte write
    if (transaction.size() == 6 && transaction[1].value == 0xA0) {
      const uint8_t at = transaction[2].value;
      for (int i = 0; i < 2; ++i) {
        out.push_back(transaction[0]);
        out.push_back(transaction[1]);
        out.push_back({BusEvent::Byte, static_cast<uint8_t>(at + i), true});
        out.push_back(transaction[3 + static_cast<size_t>(i)]);
        out.push_back(transaction[5]);
      }
    } else if (transaction.size() == 8 && transaction[1].value == 0xA0) {
      // start, control, word address, repeated start, control, two bytes read, stop
      const uint8_t at = transaction[2].value;
      for (int i = 0; i < 2; ++i) {
        out.insert(out.end(), transaction.begin(), transaction.begin() + 2);
        out.push_back({BusEvent::Byte, static_cast<uint8_t>(at + i), true});
        out.insert(out.end(), transaction.begin() + 3, transaction.begin() + 5);
        out.push_back({BusEvent::Byte, transaction[5 + static_cast<size_t>(i)].value, false});
        out.push_back(transaction[7]);
      }
    } else {
      out.insert(out.end(), transaction.begin(), transaction.end());
    }
    transaction.clear();
  }
  return out;
}

TEST_F(I2cLink, EachTransactionPutsThePrinterPortBusBytesOnTheWire) {
  // The printer-port bus on a simulated unit: the bytes, acknowledges and stops to match.
  const sim::Image before = units_.Image("A");
  const std::vector<uint16_t> lpt_read = RunTransactions(Link());
  const std::vector<BusEvent> lpt_wire = link_test::DecodeWire(tee_->Log());
  const sim::Image lpt_image = units_.Image("A");
  const std::vector<int> lpt_pauses = tee_->Pauses();
  ASSERT_EQ(lpt_read[0], 0xFF);
  ASSERT_EQ(lpt_pauses, (std::vector<int>{20, 20, 20}));

  // Every mode leaves the same bytes in the memory and reads the same back. Only an adapter
  // without word data splits a two-byte write, and gives the memory its write time after each
  // half.
  struct Case {
    const char* name;
    unsigned long funcs;
    std::vector<std::string> calls;
    bool split;
  };
  const std::vector<std::string> byte_word{"byte", "word", "word", "byte", "word", "word"};
  for (const Case& c : {
           Case{"plain I2C", I2C_FUNC_I2C | I2C_FUNC_SMBUS_I2C_BLOCK,
                std::vector<std::string>(6, "messages"), false},
           Case{"SMBus I2C-block", I2C_FUNC_SMBUS_I2C_BLOCK | I2C_FUNC_SMBUS_BYTE_DATA,
                std::vector<std::string>(6, "smbus"), false},
           Case{"SMBus word data", I2C_FUNC_SMBUS_WORD_DATA | I2C_FUNC_SMBUS_BYTE_DATA, byte_word,
                false},
           Case{"SMBus byte data", I2C_FUNC_SMBUS_BYTE_DATA, std::vector<std::string>(10, "byte"),
                true},
       }) {
    k_ = KernelState{};
    k_.funcs = c.funcs;
    std::copy(before.begin(), before.end(), k_.memory);
    Install();
    k_.wire.clear();
    k_.calls.clear();
    EXPECT_EQ(RunTransactions(Link()), lpt_read) << c.name;
    EXPECT_EQ(k_.wire, c.split ? SplitWords(lpt_wire) : lpt_wire) << c.name;
    EXPECT_TRUE(std::equal(lpt_image.begin(), lpt_image.end(), k_.memory)) << c.name;
    EXPECT_EQ(k_.calls, c.calls) << c.name;
    EXPECT_EQ(tee_->Pauses(), c.split ? std::vector<int>(5, 20) : lpt_pauses) << c.name;
    EXPECT_TRUE(tee_->Log().empty()) << c.name << ": the lines are not the link's";
    Link().ReleaseBus();
    Link().Release();
    EXPECT_EQ(k_.open_fds, 0) << c.name;
    EXPECT_EQ(Link().ReadMemoryByte(38), 0xFF) << c.name << ": released";
  }
}

TEST_F(I2cLink, TheTraceDrawsEachTransactionAsTheWireCarriesIt) {
  const std::vector<BusEvent> lpt_wire =
      (RunTransactions(Link()), link_test::DecodeWire(tee_->Log()));
  link_test::ScratchUnits dir;
  const std::string file = dir.Dir() + "/bus.vcd";
  for (const bool unit : {true, false}) {
    k_ = KernelState{};
    k_.memory_present = unit;
    std::string error;
    Install([&](std::unique_ptr<platform::PortBackend> port) {
      return MakeTracePort(std::move(port), file, &error);
    });
    ASSERT_TRUE(error.empty()) << error;
    k_.wire.clear();
    RunTransactions(Link());
    Link().ReleaseBus();
    Link().Release();
    int rises = 0, falls = 0;
    EXPECT_EQ(link_test::DecodeVcd(kstx_test::ReadFile(file), &rises, &falls), k_.wire) << unit;
    if (unit) {
      EXPECT_EQ(k_.wire, lpt_wire);
    }
    EXPECT_EQ(rises, 1);
    EXPECT_EQ(falls, 1);
  }
}

#if KSTX_TEST_HOOKS
TEST_F(I2cLink, TheCrashTestsHookKeepsTheTransactionsOfTheLink) {
  // The hook wraps whatever port the program opened; the memory is still reached whole.
  Install([](std::unique_ptr<platform::PortBackend> port) {
    return std::make_unique<backends::KillPointPort>(std::move(port));
  });
  EXPECT_TRUE(Link().Port().RealTime());
  k_.wire.clear();
  k_.calls.clear();
  Link().WriteMemoryWord(126, 25830);
  EXPECT_EQ(Link().ReadMemoryWord(126), 25830);
  EXPECT_EQ(k_.calls, (std::vector<std::string>{"messages", "messages"}));
  EXPECT_EQ(tee_->Pauses(), (std::vector<int>{20}));
}
#endif

TEST_F(I2cLink, NothingAnsweringReadsAllOnesAndSaysNothing) {
  k_.memory_present = false;
  Install();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Link().ReadMemoryByte(55), 0xFF);
  EXPECT_EQ(Link().ReadMemoryWord(126), 0xFFFF);
  Link().WriteMemoryByte(55, 170);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(I2cLink, AReadThatEndsEarlyIsAFailureNotBytesOfTheMemory) {
  for (const unsigned long funcs : {I2C_FUNC_I2C, I2C_FUNC_SMBUS_I2C_BLOCK}) {
    k_ = KernelState{};
    k_.funcs = funcs;
    k_.memory[124] = 0x34;
    k_.memory[125] = 0x12;
    Install();
    k_.short_reads = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Link().ReadMemoryWord(124), 0xFFFF) << funcs;
    EXPECT_EQ(Link().ReadMemoryByte(124), 0xFF) << funcs;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "kstx: i2c:/dev/i2c-1: a transfer to the unit's memory failed: " +
                  std::string(std::strerror(EIO)) + "\n")
        << funcs;
    k_.short_reads = false;
    EXPECT_EQ(Link().ReadMemoryWord(124), 0x1234) << funcs;
    Link().Release();
  }
}

TEST_F(I2cLink, AFailingAdapterIsReportedOnceNamingTheDevice) {
  Install();
  k_.transfer_error = EIO;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Link().ReadMemoryWord(124), 0xFFFF);
  Link().WriteMemoryByte(0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kstx: i2c:/dev/i2c-1: a transfer to the unit's memory failed: " +
                std::string(std::strerror(EIO)) + "\n");
}

TEST_F(I2cLink, AnAdapterThatCannotBeHadSaysWhyAndWhatToDo) {
  struct Case {
    const char* name;
    void (*set)(KernelState&);
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"no i2c-dev",
       [](KernelState& k) { k.open_error = ENOENT, k.interface_present = false; },
       {"/dev/i2c-1", "i2c-dev kernel module is not loaded", "sudo modprobe i2c-dev"}},
      {"no such adapter",
       [](KernelState& k) {
         k.open_error = ENOENT, k.adapters = {{0, "i801"}};
       },
       {"/dev/i2c-1 does not exist", "plugged in", "i2cdetect -l", "/dev/i2c-0 (i801)"}},
      {"permission",
       [](KernelState& k) { k.open_error = EACCES; },
       {"/dev/i2c-1 (i2c-tiny-usb at bus 001)", "permission denied", "group i2c",
        "sudo usermod -aG i2c $USER", "log in again"}},
      {"not an adapter",
       [](KernelState& k) { k.funcs_error = ENOTTY; },
       {"/dev/i2c-1 is not an I2C adapter", "i2cdetect -l"}},
      {"none of the memory's transfers",
       [](KernelState& k) { k.funcs = I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_BLOCK_DATA; },
       {"offers no transfer that reads or writes the unit's memory",
        "neither plain I2C messages nor SMBus I2C-block, word-data or byte-data transfers",
        "MCP2221A", "CP2112", "i2c-tiny-usb", "Raspberry Pi"}},
      {"byte reads alone",
       [](KernelState& k) { k.funcs = I2C_FUNC_SMBUS_READ_BYTE_DATA; },
       {"offers no transfer that writes a byte to the unit's memory"}},
      {"word data alone",
       [](KernelState& k) { k.funcs = I2C_FUNC_SMBUS_WORD_DATA; },
       {"offers no transfer that writes a byte to the unit's memory"}},
      {"writes alone",
       [](KernelState& k) { k.funcs = I2C_FUNC_SMBUS_WRITE_I2C_BLOCK; },
       {"offers no transfer that reads the unit's memory"}},
      {"a driver at 0x50",
       [](KernelState& k) {
         k.address_error = EBUSY, k.drivers[{1, 0x50}] = "ee1004";
       },
       {"kernel driver (ee1004) at address 0x50", "not a unit", "i2cdetect -l"}},
  };
  for (const Case& c : cases) {
    k_ = KernelState{};
    c.set(k_);
    std::string error;
    EXPECT_FALSE(Port(&error)) << c.name;
    for (const std::string& part : c.says) {
      EXPECT_NE(error.find(part), std::string::npos) << c.name << ": " << error;
    }
    EXPECT_EQ(k_.open_fds, 0) << "left open: " << c.name;
  }
}

// Uses the real implementation on a scratch folder in place of the file system root, so the result
// does not depend on the machine's own adapters.
TEST_F(I2cLink, TheKernelInterfaceReadsTheAdaptersFromSys) {
  link_test::ScratchUnits root;
  namespace fs = std::filesystem;
  auto system = backends::MakeKernelI2cDevSystem(root.Dir());
  EXPECT_FALSE(system->DevInterfacePresent());
  // Adapter 10 is made before 2, and as text "i2c-10" also sorts first, so finding 2 in front
  // proves a numeric order. The entry "other" must be skipped.
  for (const char* entry : {"i2c-10", "i2c-2", "other"}) {
    fs::create_directories(root.Dir() + "/sys/class/i2c-dev/" + entry);
    std::ofstream(root.Dir() + "/sys/class/i2c-dev/" + entry + "/name") << entry << " adapter\n";
  }
  // The folder name is the adapter number and the address in four hex digits: 2-0050 is address
  // 0x50 on adapter 2.
  fs::create_directories(root.Dir() + "/sys/bus/i2c/devices/2-0050");
  std::ofstream(root.Dir() + "/sys/bus/i2c/devices/2-0050/name") << "at24\n";
  EXPECT_TRUE(system->DevInterfacePresent());
  const auto adapters = system->ListAdapters();
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].number, 2);
  // The newline that ends the name file has been removed.
  EXPECT_EQ(adapters[0].name, "i2c-2 adapter");
  EXPECT_EQ(adapters[1].number, 10);
  EXPECT_EQ(system->DeviceAt(2, 0x50), "at24");
  EXPECT_EQ(system->DeviceAt(10, 0x50), "");

  // A file that is not an adapter does not answer the adapter requests.
  std::ofstream(root.Dir() + "/not-an-adapter") << "x";
  backends::I2cPort port(backends::MakeKernelI2cDevSystem(root.Dir()),
                         root.Dir() + "/not-an-adapter");
  std::string error;
  // An ordinary file can be opened, so the refusal has to come from the adapter requests made
  // afterwards.
  EXPECT_FALSE(port.Open(&error));
  EXPECT_NE(error.find("is not an I2C adapter"), std::string::npos) << error;
}

}  // namespace
