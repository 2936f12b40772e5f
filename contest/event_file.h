// The event a contest folder's results belong to: the optional file "Event.txt" beside the
// reports, UTF-8 lines "title = ...", "venue = ...", "director = ...", "class = ..."; empty
// lines and lines starting with '#' are skipped. Any other key is refused with its line.
#pragma once

#include <string>

#include "contest/results_report.h"

namespace contest {

constexpr const char* kEventFileName = "Event.txt";

struct EventInfo {
  std::string title, venue, director, klass;  // UTF-8; empty when not given

  bool Empty() const { return title.empty() && venue.empty() && director.empty() && klass.empty(); }
};

// Reads the file's text into event (keys given again replace the earlier value); false with the
// line and what is wrong.
bool ParseEventFile(const std::string& text, EventInfo* event, ReportProblem* problem);

// "Spring Cup, Long Field, director Jo Bloggs, class F2": what is given, in that order.
std::string EventLine(const EventInfo& event);

}  // namespace contest
