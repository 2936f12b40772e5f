/*
 * Resolves, reads and replaces files, and turns failures into DOS error numbers that end the
 * program. ReadRegularFile reports an errno or kNotRegularFile, ReadFileUnchecked maps that to an
 * error number, and the record and integer readers pass it to RunError. Those two readers and
 * WriteWholeFile first call CheckPendingFileError, so an error stored in Files by
 * SetPendingFileError surfaces there. Saves fill a temporary file and only then rename it into
 * place.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/system.h"

namespace platform {
namespace {

struct FileRecord {
  int pending_code = 0;
  std::string pending_file;
};

FileRecord Files;

std::string Describe(int code) {
  switch (code) {
    case kErrFileNotFound:
      return "file not found";
    case kErrPathNotFound:
      return "path not found";
    case kErrTooManyFiles:
      return "too many open files";
    case kErrAccessDenied:
      return "file access denied";
    case kErrDiskRead:
      return "disk read error";
    case kErrDiskWrite:
      return "disk write error";
    case kErrInvalidNumber:
      return "invalid numeric format";
    default:
      return "I/O error";
  }
}

// A write may take fewer bytes than asked, so the loop advances by what was taken; on false, errno
// still holds the cause for the caller to map.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void RunError(int code, const std::string& file) {
  std::fprintf(stderr, "Runtime error %d (%s): %s\n", code, Describe(code).c_str(), file.c_str());
  ProgramExit(code);
}

int ErrorNumberFromErrno(int err) {
  switch (err) {
    // ENOENT also comes from a missing folder in the path, so that case reports 2; 3 is left for a
    // path part that is not a folder.
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kErrAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kErrDiskWrite;
    default:
      return kErrDiskRead;
  }
}

std::string ResolveFileName(const std::string& name) {
  if (::access(name.c_str(), F_OK) == 0) return name;
  const size_t slash = name.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : name.substr(0, slash);
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return name;
  std::string found = name;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, base.c_str()) == 0) {
      // For data/club.dat the entry CLUB.DAT gives data/CLUB.DAT. Only the last part is matched
      // this way, so folder names must already have the right case.
      found = slash == std::string::npos ? std::string(e->d_name) : dir + "/" + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes,
                     int* why) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = errno;
    ::close(fd);
    if (why) *why = S_ISREG(st.st_mode) ? e : kNotRegularFile;
    return false;
  }
  uint8_t chunk[4096];
  while (bytes.size() < max_bytes) {
    const size_t want = std::min(sizeof chunk, max_bytes - bytes.size());
    const ssize_t n = ::read(fd, chunk, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      if (why) *why = e;
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  if (why) *why = 0;
  return true;
}

std::string DescribeReadFailure(int why) {
  return why == kNotRegularFile ? "not a regular file" : std::strerror(why);
}

bool ReadFileUnchecked(const std::string& name, std::vector<uint8_t>& bytes, size_t max_bytes,
                       int* error_number) {
  int why = 0;
  const bool ok = ReadRegularFile(ResolveFileName(name), bytes, max_bytes, &why);
  if (error_number) {
    *error_number = ok ? 0 : why == kNotRegularFile ? kErrAccessDenied : ErrorNumberFromErrno(why);
  }
  return ok;
}

std::vector<uint8_t> ReadFirstRecord(const std::string& name, size_t record_size) {
  CheckPendingFileError();
  std::vector<uint8_t> bytes;
  int err = 0;
  if (!ReadFileUnchecked(name, bytes, record_size, &err)) RunError(err, name);
  // The read stops at record_size, so later records are ignored and a smaller result means the
  // file ended early.
  if (bytes.size() < record_size) RunError(kErrDiskRead, name);
  return bytes;
}

void WriteWholeFile(const std::string& name, const std::string& bytes) {
  WriteWholeFile(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  CheckPendingFileError();
  // Resolving first makes a save to club.dat replace an existing CLUB.DAT rather than leave two
  // files differing in case.
  const std::string path = ResolveFileName(name);
  const size_t slash = path.find_last_of('/');
  // The slash is kept so that the template joins directly. The temporary file stays in the
  // target's folder because rename cannot cross file systems.
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string temp = dir + ".kstx-save-XXXXXX";
  // mkstemp overwrites the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> templ(temp.begin(), temp.end());
  templ.push_back('\0');
  const int fd = ::mkstemp(templ.data());
  if (fd < 0) RunError(ErrorNumberFromErrno(errno), name);
  temp = templ.data();
  // The data is flushed before the rename; otherwise a power cut could leave the new name on
  // incomplete contents.
  const bool written = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  const int write_errno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temp.c_str());
    // write_errno has meaning only if the write or flush failed; a failure of close alone counts
    // as a disk write error.
    RunError(written ? kErrDiskWrite : ErrorNumberFromErrno(write_errno), name);
  }
  ::chmod(temp.c_str(), 0644);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(temp.c_str());
    RunError(ErrorNumberFromErrno(e), name);
  }
}

int16_t ReadTextInteger(const std::string& name) {
  CheckPendingFileError();
  std::vector<uint8_t> bytes;
  int err = 0;
  if (!ReadFileUnchecked(name, bytes, 1 << 20, &err)) RunError(err, name);
  size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' ||
                              bytes[i] == '\n' || bytes[i] == 26)) {
    if (bytes[i] == 26) {  // end-of-file mark
      i = bytes.size();
      break;
    }
    ++i;
  }
  if (i >= bytes.size()) return 0;
  bool negative = false;
  if (bytes[i] == '+' || bytes[i] == '-') {
    negative = bytes[i] == '-';
    ++i;
  }
  long value = 0;
  size_t digits = 0;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9') {
    value = value * 10 + (bytes[i] - '0');
    // Stops long digit runs before value can overflow, yet lets 32768 through because -32768 fits
    // in 16 bits.
    if (value > 32768) RunError(kErrInvalidNumber, name);
    ++i;
    ++digits;
  }
  const bool ends_well = i >= bytes.size() || bytes[i] == ' ' || bytes[i] == '\t' ||
                         bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == 26;
  // A lone sign has no digits, 12x ends badly, and 32768 without a minus is one too large; all
  // three are errors.
  if (digits == 0 || !ends_well || (!negative && value > 32767)) {
    RunError(kErrInvalidNumber, name);
  }
  return static_cast<int16_t>(negative ? -value : value);
}

void SetPendingFileError(int code, const std::string& file) {
  // The first error is kept; later ones are dropped until it is reported.
  if (Files.pending_code == 0) {
    Files.pending_code = code;
    Files.pending_file = file;
  }
}

bool HavePendingFileError() {
  return Files.pending_code != 0;
}

void CheckPendingFileError() {
  if (Files.pending_code == 0) return;
  // Copied and cleared before RunError, so a checked operation run by a program-end hook does not
  // meet the same error again.
  const int code = Files.pending_code;
  const std::string file = Files.pending_file;
  Files.pending_code = 0;
  RunError(code, file);
}

}  // namespace platform
