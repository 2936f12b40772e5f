// Chooses and starts the platform back ends from the command line: the printer port (with its
// trace), the display and input (a window, or headless with a script), the quit signals.
#pragma once

#include "shell/options.h"

// Returns 0 when everything is in place, else the exit code to end with (a message has been
// written to stderr).
int SetUpPlatform(const platform::Options& options);
