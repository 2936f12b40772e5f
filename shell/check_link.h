// kstx --check-link: opens and claims the port of --port, as a normal run would, and runs the
// link check on it (link/link_check.h), one line on stdout for each step.
#pragma once

#include <functional>
#include <string>

#include "link/link_check.h"
#include "shell/options.h"

namespace shell {

// The exit status: 0 when a unit answers and its memory reads back, 1 otherwise.
int CheckLink(const shell::Options& options);

// The steps it prints, the port's first, each handed to report as it ends; root as for
// OpenPortBackend (shell/port_open.h). True when no step found a fault.
bool RunCheckLink(const shell::Options& options,
                  const std::function<void(const unit_link::CheckStep&)>& report,
                  const std::string& root = "");

}  // namespace shell
