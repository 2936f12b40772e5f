/*
 * Opens the unit port the settings choose, says what was found and then runs the link check on it.
 * RunCheckLink picks the port number, OpenToCheck opens the back end and words the finding, and a
 * UnitLink takes over the port before RunLinkCheck goes through its steps. Each result goes to a
 * callback; the one CheckLink passes prints it, and the overall result becomes the exit status.
 */
#include "shell/check_link.h"

#include <cstdio>
#include <string>

#include "backends/i2c_port.h"
#include "backends/ppdev_port.h"
#include "link/link_check.h"
#include "link/unit_link.h"
#include "platform/lpt.h"
#include "shell/port_open.h"
#include "sim/sim_port.h"

namespace shell {

namespace {

void Print(const std::string& name, unit_link::CheckResult result, const std::string& text) {
  const char* word = result == unit_link::CheckResult::Ok      ? "ok"
                     : result == unit_link::CheckResult::Fault ? "FAULT"
                                                               : "skip";
  // With names of up to nine characters the text starts in column 17 (9 + 1 + 6 before it). The
  // flush shows a step as soon as it ends, also when stdout is a pipe.
  std::printf("%-9s %-6s%s\n", name.c_str(), word, text.c_str());
  std::fflush(stdout);
}

// The port back end, with the printer port to check opened and claimed now; *what names what
// was found. Null with *error set when it cannot be had.
std::unique_ptr<platform::PortBackend> OpenToCheck(const shell::Options& options, int lpt,
                                                   const std::string& root, std::string* what,
                                                   std::string* error) {
  auto port = OpenPortBackend(options.port, options.sim_dir, error, options.sim_lpt, root);
  if (!port) return nullptr;
  const std::string on = "LPT" + std::to_string(lpt);
  if (auto* ppdev = dynamic_cast<backends::PpdevPort*>(port.get())) {
    const uint16_t address = platform::AddressOfLpt(lpt);
    bool found = false;
    // A false return is a failure with its message already in error. True with found still false
    // means that there is no such port, and the message is made here.
    if (!ppdev->OpenFor(address, error, &found)) return nullptr;
    if (!found) {
      *error = "the system has no parallel port for " + on +
               ". Choose the port the unit is plugged into (the main menu's port screen), or "
               "load the driver of the port card";
      return nullptr;
    }
    *what = ppdev->Claimed(address) + " opened and claimed";
  } else if (auto* i2c = dynamic_cast<backends::I2cPort*>(port.get())) {
    *what = "the I2C adapter " + i2c->AdapterName() + " opened, " +
            platform::ModesText(platform::ModesFor(i2c->Functionality()));
  } else if (auto* sim = dynamic_cast<sim::SimPort*>(port.get())) {
    *what = "simulated units in " + options.sim_dir + ", " +
            (sim->PluggedUnit().empty() ? "none plugged in"
                                        : "unit " + sim->PluggedUnit() + " plugged into LPT" +
                                              std::to_string(options.sim_lpt)) +
            "; checking " + on;
  } else {
    *what = port->Name();
  }
  return port;
}

}  // namespace

bool RunCheckLink(const shell::Options& options,
                  const std::function<void(const unit_link::CheckStep&)>& report,
                  const std::string& root) {
  // The port the settings name, as a run would use it; LPT1 when they name none.
  int lpt = PeekPortNumber();
  std::string note;
  // An address of 0 marks a number without a port; the check then goes on with LPT1 and says so in
  // the port step.
  if (platform::AddressOfLpt(lpt) == 0) {
    lpt = 1;
    note = " (Port.num names no port: LPT1)";
  }
  std::string what;
  std::string error;
  auto port = OpenToCheck(options, lpt, root, &what, &error);
  if (!port) {
    report({"port", unit_link::CheckResult::Fault, error});
    return false;
  }
  report({"port", unit_link::CheckResult::Ok, what + note});
  // port must not be used after this line: the back end now belongs to the link.
  unit_link::UnitLink link(std::move(port));
  link.SelectPort(static_cast<int16_t>(lpt));
  unit_link::LinkCheckOptions check;
  check.write_test = options.write_test;
  const bool ok = RunLinkCheck(link, check, report);
  link.Release();
  return ok;
}

int CheckLink(const shell::Options& options) {
  const bool ok = RunCheckLink(
      options, [](const unit_link::CheckStep& step) { Print(step.name, step.result, step.text); });
  return ok ? 0 : 1;
}

}  // namespace shell
