/*
 * Turns the text of --port into a back end the caller owns, or into null and a message.
 * OpenPortBackend supplies the kernel's ppdev interface to OpenPortBackendWith, which takes the
 * i2c: form first, then settles auto as sim or ppdev and builds the result. The ppdev path also
 * reads the saved port number from the current directory, so the process must already be in the
 * contest folder by then. The helpers look at the system's device files and adapter lists to word
 * advice for the user.
 */
#include "shell/port_open.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "backends/i2c_port.h"
#include "files/files.h"
#include "platform/lpt.h"
#include "records/settings.h"
#include "sim/sim_port.h"

namespace shell {

// An unreadable file and text that is no number both come out as 0. Other numbers are handed on
// without a range check, so the caller tests the address it gets from them.
int PeekPortNumber() {
  std::vector<uint8_t> bytes;
  int err = 0;
  if (!files::ReadFileUnchecked(records::kPortFile, bytes, 64, &err)) return 0;
  return files::ParseTextInteger(bytes).value_or(0);
}

namespace {

constexpr const char* kWhatDrivesAUnit =
    "Real units need a PCI or PCIe parallel-port card (it works through ppdev: --port=ppdev) or "
    "an I2C adapter (--port=i2c:DEVICE, for example --port=i2c:/dev/i2c-1).";

// What the system offers instead of a parallel port, when it is a USB printer adapter.
std::string UsbPrinterNote(backends::PpdevSystem& system) {
  const std::vector<std::string> printers = system.UsbPrinters();
  if (printers.empty()) return "";
  std::string list;
  // Two adapters A and B give "the USB printer adapters A, B are no parallel port"; a single one
  // gets the singular wording.
  for (const std::string& p : printers) list += (list.empty() ? "" : ", ") + p;
  return std::string(printers.size() == 1 ? "the USB printer adapter "
                                          : "the USB printer adapters ") +
         list + (printers.size() == 1 ? " is" : " are") +
         " no parallel port: such adapters speak only the printer protocol and cannot drive a "
         "unit's lines. " +
         kWhatDrivesAUnit;
}

// stat follows links, so a link whose target is gone counts as missing, and so does a path that
// may not be searched.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The board the device tree names ("Raspberry Pi 4 Model B Rev 1.4"); "" on a PC.
std::string BoardModel(const std::string& root) {
  for (const char* file : {"/sys/firmware/devicetree/base/model", "/proc/device-tree/model"}) {
    std::vector<uint8_t> bytes;
    int why = 0;
    if (!files::ReadRegularFile(root + file, bytes, 256, &why)) continue;
    // The text is cut at the first NUL so that none gets into a message; without a NUL the whole
    // content is the model.
    const std::string model(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0'));
    if (!model.empty()) return model;
  }
  return "";
}

// On a Raspberry Pi whose header I2C is turned off, what to do about it: the device tree names
// a Raspberry Pi, the device named does not exist, and neither does the header's adapter,
// i2c-1 (the HDMI outputs' adapters may). "" when that is not so.
std::string PiHeaderI2cOff(const std::string& device, const std::string& root) {
  const std::string model = BoardModel(root);
  if (model.find("Raspberry Pi") == std::string::npos) return "";
  // One hit among the three ends the advice: with i2c-1 present, a mistyped device goes on to the
  // ordinary open and gets that error instead.
  if (Exists(root + device) || Exists(root + "/dev/i2c-1") ||
      Exists(root + "/sys/bus/i2c/devices/i2c-1")) {
    return "";
  }
  std::string others;
  // Adapters 20 and 21 become "/dev/i2c-20, /dev/i2c-21" in the message's "(only ...)" part, which
  // is left out when the list is empty.
  for (const auto& a : backends::MakeKernelI2cDevSystem(root)->ListAdapters()) {
    others += (others.empty() ? "" : ", ") + std::string("/dev/i2c-") + std::to_string(a.number);
  }
  return device + " does not exist: the I2C pins of this " + model +
         " (GPIO 2 and 3, header pins 3 and 5) are turned off, so it has no /dev/i2c-1" +
         (others.empty() ? std::string() : " (only " + others + ", which are not the pins')") +
         ". Turn them on with \"sudo raspi-config nonint do_i2c 0\" (or in raspi-config: "
         "Interface Options, I2C), or add the line dtparam=i2c_arm=on to "
         "/boot/firmware/config.txt (/boot/config.txt on older systems) and i2c-dev to "
         "/etc/modules; then reboot, and start kstx with --port=i2c:/dev/i2c-1.";
}

std::unique_ptr<platform::PortBackend> OpenI2c(const std::string& device, const std::string& root,
                                               std::string* error) {
  if (device.empty()) {
    if (error) *error = "--port=i2c: needs the adapter's device, for example --port=i2c:/dev/i2c-1";
    return nullptr;
  }
  // Asked before the port is opened, so that the advice takes the place of a plain open error.
  if (std::string advice = PiHeaderI2cOff(device, root); !advice.empty()) {
    if (error) *error = std::move(advice);
    return nullptr;
  }
  auto port =
      std::make_unique<backends::I2cPort>(backends::MakeKernelI2cDevSystem(root), root + device);
  if (!port->Open(error)) return nullptr;
  return port;
}

}  // namespace

// Owns system from here on: the ppdev back end takes it over, and on the other paths it is
// destroyed on return.
std::unique_ptr<platform::PortBackend> OpenPortBackendWith(
    const std::string& kind, const std::string& sim_dir,
    std::unique_ptr<backends::PpdevSystem> system, std::string* error, int sim_lpt,
    const std::string& root) {
  // A prefix test: "i2c:/dev/i2c-1" passes on "/dev/i2c-1", and a bare "i2c:" passes on an empty
  // device, which OpenI2c refuses.
  if (kind.rfind("i2c:", 0) == 0) return OpenI2c(kind.substr(4), root, error);
  std::string chosen = kind;
  // The adapter note is printed just for auto, where the user did not ask for simulated units; an
  // explicit sim starts without it.
  if (chosen == "auto" && system->ListPorts().empty()) {
    chosen = "sim";
    const std::string note = UsbPrinterNote(*system);
    if (!note.empty()) std::fprintf(stderr, "kstx: %s Using simulated units.\n", note.c_str());
  } else if (chosen == "auto") {
    chosen = "ppdev";
  }
  if (chosen == "sim") {
    return std::make_unique<sim::SimPort>(sim_dir, nullptr, platform::AddressOfLpt(sim_lpt));
  }
  if (chosen != "ppdev") {
    if (error) {
      *error = "unknown printer-port back end \"" + kind + "\" (auto, sim, ppdev or i2c:DEVICE)";
    }
    return nullptr;
  }
  // This serves an explicit ppdev, since auto with an empty list has already become sim.
  if (system->ListPorts().empty()) {
    if (error) {
      const std::string note = UsbPrinterNote(*system);
      *error = !note.empty() ? "this system has no parallel port: " + note
                             : "this system has no parallel port (no /dev/parportN and none in "
                               "/proc/sys/dev/parport). Load the parport_pc and ppdev modules; "
                               "without a printer port, an I2C adapter reaches the units "
                               "(--port=i2c:DEVICE, for example --port=i2c:/dev/i2c-1); or use "
                               "--port=sim for simulated units.";
    }
    return nullptr;
  }
  // system is empty after this move, so the port lists must be read before it.
  auto port = std::make_unique<backends::PpdevPort>(std::move(system));
  // The port the settings name is opened and claimed now, before anything else starts, so
  // that a port that cannot be had stops the program at once.
  const uint16_t address = platform::AddressOfLpt(PeekPortNumber());
  bool found = false;
  // A false return ends the start with OpenFor's message. A true return with found still false
  // means no such port exists: that gives the warning below, and the back end is returned all the
  // same. With address 0 nothing is opened here and no warning is printed.
  if (address != 0 && !port->OpenFor(address, error, &found)) return nullptr;
  if (address != 0 && !found) {
    std::fprintf(stderr, "kstx: the system has no parallel port for LPT%d: no unit will answer\n",
                 platform::LptOfAddress(address));
  }
  return port;
}

std::unique_ptr<platform::PortBackend> OpenPortBackend(const std::string& kind,
                                                       const std::string& sim_dir,
                                                       std::string* error, int sim_lpt,
                                                       const std::string& root) {
  return OpenPortBackendWith(kind, sim_dir, backends::MakeKernelPpdevSystem(), error, sim_lpt,
                             root);
}

}  // namespace shell
