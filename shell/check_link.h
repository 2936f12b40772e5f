// kstx --check-link: opens and claims the port of --port, as a normal run would, and runs the
// link check on it (link/link_check.h), one line on stdout for each step.
#pragma once

#include "shell/options.h"

namespace shell {

// The exit status: 0 when a unit answers and its memory reads back, 1 otherwise.
int CheckLink(const shell::Options& options);

}  // namespace shell
