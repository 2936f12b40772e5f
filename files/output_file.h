// A file the user asked the program to write as it runs (the trace, the sound log). It is
// created at start-up, so that a path that cannot be written is refused before anything else
// happens. Every failed write is reported: the first one ends the program with a message naming
// the file and exit status 1 (FailOutput), and nothing more is written to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace files {

class OutputFile {
 public:
  // Creates or truncates the file. A named pipe must have a reader already: opening never
  // waits. Null, with "cannot create PATH: reason", when it fails.
  static std::unique_ptr<OutputFile> Create(const std::string& path, std::string* error);
  ~OutputFile();  // Close()
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& Path() const { return path_; }
  // what: how the messages name the file ("the trace file").
  void SetDescription(const std::string& what) { what_ = what; }

  void Write(const std::string& text);  // buffered
  void Flush();                         // everything written so far reaches the file
  void Close();                         // flushes and closes; later writes are dropped
  bool Failed() const { return failed_; }

 private:
  OutputFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  void Fail(int err);

  std::string path_;
  std::string what_ = "the file";
  int fd_;
  std::string buffer_;
  bool failed_ = false;
};

// One line of the sound log, "<ms> <Hz>" (0 Hz is silence), on the disk at once: a run that is
// killed keeps every line before its end.
void LogSoundChange(OutputFile& log, uint64_t ms, int hz);

// Writes a whole output file (a screenshot, a text inventory) at once. On a failure it sets
// error to "cannot write PATH: reason" and removes what was written of it.
bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error);

}  // namespace files
