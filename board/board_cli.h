// kstx-results serve: the results board of a contest folder, on the field's own network. It
// prints the addresses it can be reached at and a QR code of the first, serves until Ctrl-C or
// SIGTERM, and renders the site again whenever the folder changes.
#pragma once

#include "results/results_cli.h"

namespace board {

int Serve(const results::ServeRequest& request);

}  // namespace board
