// The small text files a director writes beside a contest (Event.txt, the teams and the alias
// files): one "KEY = VALUE" a line, blank lines and lines starting with '#' left out, blanks
// round the key and the value and the carriage return of a DOS line end not part of them.
#pragma once

#include <functional>
#include <string>

namespace contest {

struct KeyValueLine {
  int number = 0;           // counted from 1, the lines left out included
  bool has_equals = false;  // key and value are empty without it
  std::string key, value;
};

// Hands every line that is not left out to take, in order, until take returns false.
// returns: false when take refused a line, else true.
bool ForEachKeyValueLine(const std::string& text,
                         const std::function<bool(const KeyValueLine&)>& take);

}  // namespace contest
