#include "contest/event_file.h"

namespace contest {

namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

bool ParseEventFile(const std::string& text, EventInfo* event, ReportProblem* problem) {
  size_t start = 0;
  int number = 0;
  if (text.compare(0, 3, "\xef\xbb\xbf") == 0) start = 3;  // a byte order mark
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    ++number;
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    const std::string key = eq == std::string::npos ? "" : Trim(line.substr(0, eq));
    const std::string value = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
    std::string* field = key == "title"      ? &event->title
                         : key == "venue"    ? &event->venue
                         : key == "director" ? &event->director
                         : key == "class"    ? &event->klass
                                             : nullptr;
    if (field == nullptr) {
      *problem = {number, eq == std::string::npos
                              ? "expected \"KEY = VALUE\" (title, venue, director or class)"
                              : "unknown key \"" + key + "\": the keys are title, venue, " +
                                    "director and class"};
      return false;
    }
    *field = value;
  }
  return true;
}

std::string EventLine(const EventInfo& e) {
  std::string out;
  auto add = [&out](const std::string& text) {
    if (!text.empty()) out += (out.empty() ? "" : ", ") + text;
  };
  add(e.title);
  add(e.venue);
  if (!e.director.empty()) add("director " + e.director);
  if (!e.klass.empty()) add("class " + e.klass);
  return out;
}

}  // namespace contest
