/*
 * Splits a text into lines, trims them and hands each one that is neither blank nor a '#' line to
 * a callback, split at its first '='.
 */
#include "contest/key_value_text.h"

namespace contest {

namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  // Both positions are inclusive, hence the + 1: " ab " has a = 1 and last 2, giving 2 characters.
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

}  // namespace

bool ForEachKeyValueLine(const std::string& text,
                         const std::function<bool(const KeyValueLine&)>& take) {
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    ++number;
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    KeyValueLine kv;
    kv.number = number;
    // Later '=' signs belong to the value: "title = A=B" gives "A=B".
    const size_t eq = line.find('=');
    kv.has_equals = eq != std::string::npos;
    if (kv.has_equals) {
      kv.key = Trim(line.substr(0, eq));
      kv.value = Trim(line.substr(eq + 1));
    }
    if (!take(kv)) return false;
  }
  return true;
}

}  // namespace contest
