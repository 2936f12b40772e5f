// The real-port back end against a stand-in for the kernel's ppdev interface, and the choice of
// back end that --port makes.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "backends/ppdev_port.h"
#include "link/link_support.h"
#include "link/unit_link.h"
#include "shell/port_open.h"

namespace {

// What the kernel would do, with a log of every call.
struct KernelState {
  std::vector<backends::PpdevSystem::PortInfo> ports;
  std::map<std::string, int> open_error;  // path -> errno
  int claim_error = 0;
  std::map<int, std::string> active;                         // by port number
  std::map<std::string, std::vector<std::string>> programs;  // path -> programs using it
  uint8_t status = 0x7F;
  std::vector<std::string> calls;
  std::map<int, std::string> open_fds;                // fd -> path
  std::vector<std::pair<std::string, uint8_t>> data;  // path, value
  std::vector<std::string> usb_printers;
  int transfer_error = 0;  // errno of every data and status access (a port that went away)
  int next_fd = 10;
};

class FakeKernel : public backends::PpdevSystem {
 public:
  explicit FakeKernel(KernelState* k) : k_(k) {}
  std::vector<PortInfo> ListPorts() override { return k_->ports; }
  std::string ActiveDevice(int number) override {
    k_->calls.push_back("look at parport" + std::to_string(number));
    return k_->active[number];
  }
  std::vector<std::string> ProgramsUsing(const std::string& path) override {
    return k_->programs[path];
  }
  int Open(const std::string& path) override {
    k_->calls.push_back("open " + path);
    const auto e = k_->open_error.find(path);
    if (e != k_->open_error.end()) return -e->second;
    if (path.rfind("/dev/parport", 0) != 0) return -ENOENT;
    const int fd = k_->next_fd++;
    k_->open_fds[fd] = path;
    return fd;
  }
  int Claim(int fd) override {
    k_->calls.push_back("claim " + k_->open_fds.at(fd));
    return -k_->claim_error;
  }
  int Release(int fd) override {
    k_->calls.push_back("release " + k_->open_fds.at(fd));
    return 0;
  }
  int WriteData(int fd, uint8_t value) override {
    if (k_->transfer_error != 0) return -k_->transfer_error;
    k_->data.push_back({k_->open_fds.at(fd), value});
    return 0;
  }
  int ReadStatus(int fd, uint8_t* status) override {
    k_->open_fds.at(fd);
    if (k_->transfer_error != 0) return -k_->transfer_error;
    *status = k_->status;
    return 0;
  }
  std::vector<std::string> UsbPrinters() override { return k_->usb_printers; }
  void Close(int fd) override {
    k_->calls.push_back("close " + k_->open_fds.at(fd));
    k_->open_fds.erase(fd);
  }

 private:
  KernelState* k_;
};

// Runs each test in a folder of its own, where "Port.num" can be written.
class PortChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(units_.Dir());
  }
  void TearDown() override {
    link_.reset();
    std::filesystem::current_path(old_);
  }
  // The unit link on the port, as the program makes it.
  void Install(std::unique_ptr<platform::PortBackend> port) {
    link_ = std::make_unique<unit_link::UnitLink>(std::move(port));
  }
  unit_link::UnitLink& Link() { return *link_; }
  void PortNum(const std::string& text) { std::ofstream("Port.num", std::ios::binary) << text; }
  std::unique_ptr<platform::PortBackend> Open(const std::string& kind, std::string* error) {
    return shell::OpenPortBackendWith(kind, units_.Dir(), std::make_unique<FakeKernel>(&k_), error);
  }

  link_test::ScratchUnits units_;
  std::filesystem::path old_;
  KernelState k_;
  std::unique_ptr<unit_link::UnitLink> link_;
};

TEST_F(PortChoice, ClaimsThePortOfPortNumOnceForTheWholeRun) {
  k_.ports = {{0, 0x378}, {1, 0x278}};
  PortNum("  2\r\n");
  std::string error;
  auto port = Open("ppdev", &error);
  ASSERT_TRUE(port) << error;
  EXPECT_EQ(port->Name(), "ppdev");
  EXPECT_EQ(k_.calls, (std::vector<std::string>{"open /dev/parport1", "look at parport1",
                                                "claim /dev/parport1"}));
  Install(std::move(port));

  Link().SelectPort(2);
  Link().ResetBus();
  k_.status = 0xEF;  // data-in low
  EXPECT_EQ(Link().ReadMemoryByte(0), 0x00);
  EXPECT_EQ(k_.calls.size(), 3u);  // no more opening
  ASSERT_FALSE(k_.data.empty());
  for (const auto& [path, value] : k_.data) EXPECT_EQ(path, "/dev/parport1");
  EXPECT_EQ(k_.data.back().second, 0x05);

  Link().ReleaseBus();
  EXPECT_EQ(k_.data.back().second, 0x00);
  Link().Release();
  Link().Release();
  EXPECT_EQ(k_.calls, (std::vector<std::string>{"open /dev/parport1", "look at parport1",
                                                "claim /dev/parport1", "release /dev/parport1",
                                                "close /dev/parport1"}));
}

// A port that stops working mid-run (a card pulled out, a driver unloaded) is said once, naming
// the port; its status then reads as nothing connected, so the screens report a missing unit.
TEST_F(PortChoice, APortThatStopsWorkingIsReportedOnceNamingIt) {
  k_.ports = {{0, 0x378}};
  PortNum("1\r\n");
  std::string error;
  auto port = Open("ppdev", &error);
  ASSERT_TRUE(port) << error;
  Install(std::move(port));
  Link().SelectPort(1);
  k_.transfer_error = ENODEV;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Link().ReadMemoryByte(0), 0xFF);
  EXPECT_EQ(Link().ReadMemoryByte(1), 0xFF);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "kstx: the parallel port /dev/parport0 stopped working: " +
                      std::string(std::strerror(ENODEV)) + "\n");
}

TEST_F(PortChoice, AddInCardsStandInForLptOneToThreeInTheirOrder) {
  k_.ports = {{0, 0xD010}, {3, 0xD020}, {4, 0xE000}};
  PortNum("3\r\n");
  std::string error;
  auto port = Open("ppdev", &error);
  ASSERT_TRUE(port) << error;
  EXPECT_EQ(k_.calls.front(), "open /dev/parport4");
  auto* ppdev = static_cast<backends::PpdevPort*>(port.get());
  // A port chosen later is opened when first used.
  ppdev->WriteData(0x278, 0x05);
  EXPECT_EQ(k_.data.back(), (std::pair<std::string, uint8_t>{"/dev/parport3", 0x05}));
  EXPECT_EQ(k_.calls.size(), 6u);
}

TEST_F(PortChoice, AStandardPortNeverStandsInForAnotherLpt) {
  // The only port sits at LPT2's address: LPT1 has no port, and LPT2 gets it.
  k_.ports = {{0, 0x278}};
  PortNum("1\r\n");
  std::string error;
  auto lone = Open("ppdev", &error);
  ASSERT_TRUE(lone) << error;
  EXPECT_TRUE(k_.calls.empty());
  lone->WriteData(0x278, 0x05);
  EXPECT_EQ(k_.calls, (std::vector<std::string>{"open /dev/parport0", "look at parport0",
                                                "claim /dev/parport0"}));
  lone.reset();

  // An add-in card first, the standard LPT1 second: LPT2's turn in the list is LPT1's port,
  // which is never opened twice (a second claim of a claimed port waits for ever).
  KernelState fresh;
  k_ = fresh;
  k_.ports = {{0, 0xD000}, {1, 0x378}};
  auto both = Open("ppdev", &error);
  ASSERT_TRUE(both) << error;
  both->WriteData(0x278, 0x05);
  both->WriteData(0x378, 0x05);
  EXPECT_EQ(k_.calls, (std::vector<std::string>{"open /dev/parport1", "look at parport1",
                                                "claim /dev/parport1"}));
  EXPECT_EQ(k_.data.size(), 1u);
}

TEST_F(PortChoice, APortThatCannotBeHadSaysWhyAndWhatToDo) {
  struct Case {
    int open_error, claim_error;
    std::string says;
  };
  for (const Case& c : {Case{ENOENT, 0, "modprobe ppdev"}, Case{ENODEV, 0, "modprobe ppdev"},
                        Case{EACCES, 0, "group lp"}, Case{ENXIO, 0, "no such port"},
                        Case{0, EBUSY, "is busy"}, Case{0, EAGAIN, "claimed it at the same moment"},
                        // ppdev cannot register next to a device that has the port for itself alone
                        Case{0, ENXIO, "exclusive use"}, Case{EIO, 0, "cannot be opened"},
                        Case{0, EIO, "cannot be claimed"}}) {
    KernelState fresh;
    k_ = fresh;
    k_.ports = {{0, 0x378}};
    if (c.open_error) k_.open_error["/dev/parport0"] = c.open_error;
    k_.claim_error = c.claim_error;
    PortNum("1\r\n");
    std::string error;
    EXPECT_FALSE(Open("ppdev", &error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    if (c.claim_error) {
      EXPECT_EQ(error.find("modprobe"), std::string::npos) << error;
    }
    EXPECT_NE(error.find("/dev/parport0"), std::string::npos) << error;
    EXPECT_TRUE(k_.open_fds.empty()) << "left open: " << c.says;
    // auto never falls back to simulated units for a port that exists.
    EXPECT_FALSE(Open("auto", &error)) << c.says;
  }
}

// A claim of a port another device has claimed would wait inside the kernel with ppdev's lock
// held, freezing that holder as well: a busy port is refused before any claim, naming the
// holder as the kernel and /proc tell it.
TEST_F(PortChoice, ABusyPortIsRefusedBeforeTheClaimNamingTheHolder) {
  struct Case {
    std::string active;
    std::vector<std::string> programs;
    std::string says;
  };
  for (const Case& c :
       {Case{"ppdev0", {"kstx (process 212)"}, "kstx (process 212) has it. Stop that program"},
        Case{"ppdev0", {}, "another program (perhaps another kstx) has it"},
        Case{"lp", {}, "the printer driver lp is printing on it"},
        Case{"plip", {}, "the kernel driver plip has it"}}) {
    KernelState fresh;
    k_ = fresh;
    k_.ports = {{0, 0x378}};
    k_.active[0] = c.active;
    k_.programs["/dev/parport0"] = c.programs;
    PortNum("1\r\n");
    std::string error;
    EXPECT_FALSE(Open("ppdev", &error)) << c.says;
    EXPECT_NE(error.find("/dev/parport0 (LPT1, 0x378) is busy: " + c.says), std::string::npos)
        << error;
    EXPECT_EQ(k_.calls, (std::vector<std::string>{"open /dev/parport0", "look at parport0",
                                                  "close /dev/parport0"}))
        << c.active;
  }
}

TEST_F(PortChoice, AutoTakesTheRealPortOnlyWhenThereIsOne) {
  PortNum("1\r\n");
  std::string error;
  auto none = Open("auto", &error);
  ASSERT_TRUE(none) << error;
  EXPECT_EQ(none->Name(), "sim");
  EXPECT_FALSE(Open("ppdev", &error));
  EXPECT_NE(error.find("--port=sim"), std::string::npos) << error;
  EXPECT_FALSE(Open("serial", &error));
  EXPECT_NE(error.find("serial"), std::string::npos);

  k_.ports = {{0, 0x378}};
  auto real = Open("auto", &error);
  ASSERT_TRUE(real) << error;
  EXPECT_EQ(real->Name(), "ppdev");
}

TEST_F(PortChoice, NoPortForTheChosenNumberIsNoUnit) {
  k_.ports = {{0, 0x378}};
  for (const char* text : {"2\r\n", "0\r\n", "7\r\n", "", "x"}) {
    k_.calls.clear();
    PortNum(text);
    std::string error;
    auto port = Open("ppdev", &error);
    ASSERT_TRUE(port) << text << ": " << error;
    EXPECT_TRUE(k_.calls.empty()) << text;
    EXPECT_EQ(port->ReadStatus(0x279), 0xFF);  // nothing there: the input floats high
  }
}

TEST_F(PortChoice, NoParallelPortAtAllNamesTheModulesAndTheI2cLink) {
  // A laptop: no port, no USB printer. Loading the modules may find a port that was not
  // found; without one, an I2C adapter is the way to real units.
  PortNum("1\r\n");
  std::string error;
  EXPECT_FALSE(Open("ppdev", &error));
  for (const char* part :
       {"no parallel port", "parport_pc", "ppdev", "--port=i2c:", "--port=sim"}) {
    EXPECT_NE(error.find(part), std::string::npos) << part << ": " << error;
  }
}

TEST_F(PortChoice, AUsbPrinterAdapterIsNoParallelPortAndKstxSaysWhatIs) {
  PortNum("1\r\n");
  k_.usb_printers = {"/dev/usb/lp0"};
  std::string error;
  EXPECT_FALSE(Open("ppdev", &error));
  for (const char* part : {"no parallel port", "/dev/usb/lp0", "cannot drive a unit's lines",
                           "PCI or PCIe parallel-port card", "--port=ppdev", "--port=i2c:"}) {
    EXPECT_NE(error.find(part), std::string::npos) << part << ": " << error;
  }
  // auto takes simulated units, and says why the adapter is not used.
  testing::internal::CaptureStderr();
  auto port = Open("auto", &error);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(port);
  EXPECT_EQ(port->Name(), "sim");
  EXPECT_NE(said.find("/dev/usb/lp0 is no parallel port"), std::string::npos) << said;
  EXPECT_NE(said.find("Using simulated units."), std::string::npos) << said;
  // A real port beside the adapter is the one used, without a word about the adapter.
  k_.ports = {{0, 0x378}};
  testing::internal::CaptureStderr();
  EXPECT_EQ(Open("auto", &error)->Name(), "ppdev");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UsbPrinters, AreTheLpNodesOfTheFolder) {
  link_test::ScratchUnits dev;
  for (const char* name : {"lp10", "lp0", "lp", "lpx", "hiddev0"}) {
    std::ofstream(dev.Dir() + "/" + name) << "";
  }
  EXPECT_EQ(backends::PpdevSystem::ListUsbPrinters(dev.Dir()),
            (std::vector<std::string>{dev.Dir() + "/lp0", dev.Dir() + "/lp10"}));
  EXPECT_TRUE(backends::PpdevSystem::ListUsbPrinters(dev.Dir() + "/none").empty());
}

}  // namespace
