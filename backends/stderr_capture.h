// Keeps what is written on stderr (by the program or a library it calls) for as long as it
// lives, instead of letting it reach the terminal: sound and video libraries report there what
// they tried and failed. Take() hands over what was written so far.
#pragma once

#include <string>

namespace backends {

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // What was written on stderr since the capture began, its lines joined by "; ".
  std::string Take();

 private:
  int saved_ = -1;  // the real stderr
  int kept_ = -1;   // the file that takes its place
};

}  // namespace backends
