/*
 * Points descriptor 2 at a temporary file and puts it back on destruction, so text written
 * straight to the descriptor is caught as well as stdio's. Each change of target flushes stderr
 * first, so buffered text lands where it was meant to go.
 */
#include "backends/stderr_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace backends {
namespace {

constexpr size_t kMostKept = 4096;  // bytes of what was written that Take() hands over

}  // namespace

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  saved_ = ::dup(2);
  std::FILE* file = std::tmpfile();
  // The duplicate keeps the temporary file open after fclose; with /dev/null instead, Take() finds
  // nothing to read.
  kept_ = file ? ::dup(::fileno(file)) : ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (file) std::fclose(file);
  if (saved_ >= 0 && kept_ >= 0) ::dup2(kept_, 2);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  if (saved_ >= 0) {
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  if (kept_ >= 0) ::close(kept_);
}

std::string StderrCapture::Take() {
  std::fflush(stderr);
  std::string text;
  if (kept_ < 0) return text;
  char buf[512];
  ssize_t n;
  off_t at = 0;
  // Descriptor 2 shares kept_'s file offset; pread leaves it alone, so later output still appends.
  while (text.size() < kMostKept && (n = ::pread(kept_, buf, sizeof buf, at)) > 0) {
    text.append(buf, static_cast<size_t>(n));
    at += n;
  }
  if (text.size() > kMostKept) text.resize(kMostKept);
  std::string joined;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t\r") != std::string::npos) {
      joined += (joined.empty() ? "" : "; ") + line;
    }
    start = end + 1;
  }
  return joined;
}

}  // namespace backends
