// kstx-results: reads numbered results reports and writes what a contest director hands out.
//
//   kstx-results [--dir=FOLDER] sheet|html|csv [--hits] [FILE...]
//   kstx-results [--dir=FOLDER] season [--points=LIST] [--best=N] [--alias=FILE]
//                                      [--pdf] [--html] [--csv] [FILE...]
//
// Every file is read before anything is written: one refused file writes nothing at all.
#pragma once

namespace results {

constexpr int kExitRefused = 65;      // a file that is not a results file
constexpr int kExitNoInput = 66;      // no file to read (no counter file, no report in the folder)
constexpr int kExitCannotWrite = 73;  // an output file could not be written

int RunResults(int argc, char** argv);

}  // namespace results
