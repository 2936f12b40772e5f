/*
 * Writes output through plain file descriptors in two ways: a buffered stream kept open during a
 * run, and a one-shot write of a complete byte string. In the stream, text gathers in a buffer
 * that Flush drains, and the first error sets a flag that turns later writes into no-ops. The
 * one-shot path hands its error back to the caller instead of reporting it through the runtime.
 */
#include "files/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/system.h"

namespace files {
namespace {

constexpr size_t kBufferLimit = 1 << 16;

}  // namespace

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  // Writes to a pipe wait for the reader, as they do for any program.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::unique_ptr<OutputFile>(new OutputFile(path, fd));
}

OutputFile::~OutputFile() {
  Close();
}

// The flag is set and the buffer emptied before the report, so a Close reached afterwards has
// nothing left to write.
void OutputFile::Fail(int err) {
  failed_ = true;
  buffer_.clear();
  runtime::FailOutput("kstx: cannot write " + what_ + " " + path_ + ": " + std::strerror(err));
}

void OutputFile::Write(const std::string& text) {
  if (failed_ || fd_ < 0) return;
  buffer_ += text;
  // At 65535 buffered bytes nothing is written yet; one more byte sends the whole buffer.
  if (buffer_.size() >= kBufferLimit) Flush();
}

void OutputFile::Flush() {
  size_t done = 0;
  while (!failed_ && fd_ >= 0 && done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      Fail(n < 0 ? errno : ENOSPC);
      return;
    }
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void OutputFile::Close() {
  if (fd_ < 0) return;
  Flush();
  const int fd = fd_;
  // Cleared before closing, so that the destructor's Close after an explicit one returns at once.
  fd_ = -1;
  if (::close(fd) != 0 && !failed_ && errno != EINTR) Fail(errno);
}

bool WriteOutput(const std::string& path, const std::string& bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
  int err = fd < 0 ? errno : 0;
  struct stat st {};
  const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  size_t done = 0;
  while (err == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {  // a pipe whose reader is slow
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      // The descriptor now blocks, so the retry waits for the reader instead of spinning.
      continue;
    }
    if (n <= 0) err = n < 0 ? errno : ENOSPC;
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  if (err == 0) return true;
  if (regular) ::unlink(path.c_str());  // never a device or a pipe
  if (error) *error = "cannot write " + path + ": " + std::strerror(err);
  return false;
}

void LogSoundChange(OutputFile& log, uint64_t ms, int hz) {
  log.Write(std::to_string(ms) + " " + std::to_string(hz) + "\n");
  log.Flush();
}

}  // namespace files
