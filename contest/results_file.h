// The numbered results report. The counter file "TFile.num" holds the number of the latest
// report as bare decimal text; report n is "ZOL" + n's decimal text padded on the left with
// zeros to four characters + ".txt" (ZOL0012.txt, ZOL12345.txt).
#pragma once

#include <cstdint>
#include <string>

#include "contest/contest_record.h"
#include "runtime/system.h"

namespace contest {

constexpr const char* kCounterFileName = "TFile.num";

// The name of the most recent results file (at most 20 characters). Never stored in the contest
// file: set at start-up from the counter file and by each new report.
extern std::string ResultsFileName;

// The report name for counter value n.
std::string ResultsFileNameFor(int16_t n);

// The number of a report's name, "ZOL" + decimal digits + ".txt" in any letter case (as a DOS
// disk gives them), or -1 for any other name.
long ResultsFileNumber(const std::string& name);

// Reads the counter file and sets ResultsFileName to the name for its number; the counter is not
// changed. A missing file ends the program with run-time error 2, a file that does not hold a
// number with 106.
void RestoreResultsFileName();

// Increments the counter (16-bit arithmetic, written back before the report is created), sets
// ResultsFileName and writes the report for CurrentContest with the date and time of the clock.
void WriteResultsFile();

// The parts of it: the number the next report gets (the counter's number + 1, or the first
// number after it whose report does not exist yet), and the report of a given number (the
// counter written as that number first, so that it always names the latest report). A collection
// taken up again after a crash writes the report number it had chosen before, whether or not the
// counter was advanced then.
int16_t NextResultsNumber();
void WriteNumberedResultsFile(int16_t number);

// The report's text for a record, named name, made at the given date and time: lines end in
// CR LF. Only pilots 1 to ListedPilotCount are listed, so a damaged count never reaches outside
// a table.
std::string ResultsReportText(const ContestRecord& record, const std::string& name,
                              const platform::DateTime& when);

}  // namespace contest
