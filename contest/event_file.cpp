/*
 * Turns the event description into four text fields and joins those that were given into one
 * display line. ForEachKeyValueLine does the splitting and trimming; the callback maps a key to
 * its field and stops at the first it cannot place.
 */
#include "contest/event_file.h"

#include "contest/key_value_text.h"

namespace contest {

bool ParseEventFile(const std::string& text, EventInfo* event, ReportProblem* problem) {
  // Left in place, the mark would stick to the first key and make "title" unknown.
  const bool bom = text.compare(0, 3, "\xef\xbb\xbf") == 0;  // a byte order mark
  return ForEachKeyValueLine(bom ? text.substr(3) : text, [&](const KeyValueLine& line) {
    const std::string& key = line.key;
    std::string* field = key == "title"      ? &event->title
                         : key == "venue"    ? &event->venue
                         : key == "director" ? &event->director
                         : key == "class"    ? &event->klass
                                             : nullptr;
    // A line without '=' has an empty key and lands here too. Keys match exactly, so "Title" is
    // refused; fields set by earlier lines stay set.
    if (field == nullptr) {
      *problem = {line.number, !line.has_equals
                                   ? "expected \"KEY = VALUE\" (title, venue, director or class)"
                                   : "unknown key \"" + key + "\": the keys are title, venue, " +
                                         "director and class"};
      return false;
    }
    *field = line.value;
    return true;
  });
}

std::string EventLine(const EventInfo& e) {
  std::string out;
  auto add = [&out](const std::string& text) {
    // The comma depends on what is already there, so a missing title leaves none in front.
    if (!text.empty()) out += (out.empty() ? "" : ", ") + text;
  };
  add(e.title);
  add(e.venue);
  if (!e.director.empty()) add("director " + e.director);
  if (!e.klass.empty()) add("class " + e.klass);
  return out;
}

}  // namespace contest
