// Chooses and starts the platform back ends from the command line: the printer port (with its
// trace), the display and input (a window, or headless with a script), the quit signals.
#pragma once

#include <functional>
#include <memory>

#include "link/unit_link.h"
#include "shell/options.h"

namespace shell {

// Returns 0 when everything is in place, with *link the unit link on the port the options
// choose, else the exit code to end with (a message has been written to stderr). The link's port
// is handed back at every end of the program. Until *start_up_ended is called, a run-time error
// that names a missing file of the contest folder also says how to make or name one.
int SetUpPlatform(const shell::Options& options, std::shared_ptr<unit_link::UnitLink>* link,
                  std::function<void()>* start_up_ended);

// Moves into the folder of --dir (none: stays), so that everything after it works as if kstx had
// been started there. Returns 0, or 1 when the folder cannot be entered (said on stderr, and in a
// message box when kstx was to open a window).
int EnterContestFolder(const shell::Options& options);

// Takes the lock of the contest folder (the current folder) before anything in it is touched,
// and then removes the temporary files that saves interrupted by a crash left there: no other
// kstx is saving in the folder while this one holds the lock. Returns 0, or kExitFolderInUse
// when another kstx holds the folder (a message naming it has been written to stderr, and shown
// in a message box when kstx was to open a window).
int LockContestFolder(const shell::Options& options);

}  // namespace shell
