// kstx-results: reads numbered results reports and writes what a contest director hands out.
//
//   kstx-results [--dir=FOLDER] sheet|html|csv [--hits] [FILE...]
//   kstx-results [--dir=FOLDER] season [--points=LIST] [--best=N] [--alias=FILE]
//                                      [--pdf] [--html] [--csv] [FILE...]
//   kstx-results [--dir=FOLDER] serve [--listen=ADDRESS:PORT] [--points=LIST] [--best=N]
//                                     [--alias=FILE]
//
// Every file is read before anything is written: one refused file writes nothing at all.
#pragma once

#include <functional>
#include <string>

#include "contest/season.h"
#include "results/report_view.h"

namespace results {

constexpr int kExitRefused = 65;      // a file that is not a results file
constexpr int kExitNoInput = 66;      // no file to read (no counter file, no report in the folder)
constexpr int kExitCannotWrite = 73;  // an output file could not be written

// What serve is asked to do: the results board of a folder.
struct ServeRequest {
  std::string folder;  // the contest folder, a whole path
  std::string listen;  // ADDRESS:PORT
  // The event as the options give it (the board fills in the rest from Event.txt each time the
  // folder changes), the teams, and the season's scoring.
  FolderInfo info;
  bool open = false;  // open the board in the desktop's browser
};
// Runs the board until it is told to stop; returns the exit status. The program's main gives it
// (the board is a layer above the writers).
using ServeCommand = int (*)(const ServeRequest& request);

// A text file of lines the user writes (Event.txt, the teams and alias files): checked to be
// UTF-8 and handed to its parser; false with the line at fault and what is wrong.
bool ParseUserText(const std::string& text,
                   const std::function<bool(const std::string&, contest::ReportProblem*)>& parse,
                   contest::ReportProblem* problem);

// Starts the desktop's viewer on a file or an address (xdg-open) and does not wait for it.
void Open(const std::string& path_or_url);

int RunResults(int argc, char** argv, ServeCommand serve = nullptr);

}  // namespace results
