#include "shell/port_open.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "sim/sim_port.h"

int PeekPortNumber() {
  std::vector<uint8_t> bytes;
  int err = 0;
  if (!platform::ReadFileUnchecked("Port.num", bytes, 64, &err)) return 0;
  size_t i = 0;
  while (i < bytes.size() && std::isspace(bytes[i])) ++i;
  int n = 0;
  bool digits = false;
  while (i < bytes.size() && std::isdigit(bytes[i]) && n < 1000) {
    n = n * 10 + (bytes[i++] - '0');
    digits = true;
  }
  return digits ? n : 0;
}

std::unique_ptr<platform::PortBackend> OpenPortBackendWith(
    const std::string& kind, const std::string& sim_dir,
    std::unique_ptr<platform::PpdevSystem> system, std::string* error) {
  std::string chosen = kind;
  if (chosen == "auto") chosen = system->ListPorts().empty() ? "sim" : "ppdev";
  if (chosen == "sim") return std::make_unique<sim::SimPort>(sim_dir);
  if (chosen != "ppdev") {
    if (error) *error = "unknown printer-port back end \"" + kind + "\" (auto, sim or ppdev)";
    return nullptr;
  }
  if (system->ListPorts().empty()) {
    if (error) {
      *error =
          "this system has no parallel port (no /dev/parportN and none in "
          "/proc/sys/dev/parport). Load the parport_pc and ppdev modules, or use --port=sim "
          "for simulated units.";
    }
    return nullptr;
  }
  auto port = std::make_unique<platform::PpdevPort>(std::move(system));
  // The port the settings name is opened and claimed now, before anything else starts, so
  // that a port that cannot be had stops the program at once.
  const uint16_t address = platform::AddressOfLpt(PeekPortNumber());
  bool found = false;
  if (address != 0 && !port->OpenFor(address, error, &found)) return nullptr;
  if (address != 0 && !found) {
    std::fprintf(stderr, "kstx: the system has no parallel port for LPT%d: no unit will answer\n",
                 platform::LptOfAddress(address));
  }
  return port;
}

std::unique_ptr<platform::PortBackend> OpenPortBackend(const std::string& kind,
                                                       const std::string& sim_dir,
                                                       std::string* error) {
  return OpenPortBackendWith(kind, sim_dir, platform::MakeKernelPpdevSystem(), error);
}
