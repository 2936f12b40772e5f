#include "files/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "runtime/kill_point.h"
#include "runtime/system.h"

namespace files {
namespace {

constexpr const char* kSavePrefix = ".kstx-save-";
constexpr size_t kSaveSuffixLength = 6;  // the XXXXXX of mkstemp
constexpr int kMaxLinks = 40;            // as the kernel follows at most 40 links in a path

struct FileRecord {
  int pending_code = 0;
  std::string pending_file;
  FileCalls real_calls;              // the system's own calls
  FileCalls* calls = &real_calls;    // those in use: a test's seam, or the real ones
  std::vector<int> folder_lock_fds;  // held open (and locked) until the program ends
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

bool WriteAllAt(int fd, const uint8_t* data, size_t size) {
  off_t offset = 0;
  while (size > 0) {
    const ssize_t n = Files.calls->WriteAt(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool Fail(SaveFailure* failure, int error_number, int err, const char* call) {
  if (failure) {
    failure->error_number = error_number;
    failure->system_error = err;
    failure->call = call;
  }
  return false;
}

// Gives the new file the old one's owner, group and mode where the process may. A file that
// cannot keep its owner or group does not keep the set-user and set-group bits either.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  bool kept = true;
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      kept = false;
      // The group alone, where the process belongs to it. Should that fail too, the new file
      // is the process's own, as any new file is: not a failure of the save.
      if (old.st_gid != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      }
    }
  }
  const mode_t special = kept ? 07000 : 01000;
  ::fchmod(fd, old.st_mode & (0777 | special));
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The rewrite in place, for a folder where no file may be created. fd is open for writing.
bool RewriteInPlace(int fd, const uint8_t* data, size_t size, SaveFailure* failure) {
  // With the room reserved first a full disk fails before the first byte changes. A file
  // system that cannot reserve room says so, and is written without.
  if (Files.calls->Reserve(fd, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS && errno != EINVAL) {
    const int err = errno;
    Files.calls->Close(fd);
    return Fail(failure, ErrorNumberFromErrno(FileOperation::Write, err), err, "fallocate");
  }
  const char* call = "write";
  bool done = WriteAllAt(fd, data, size);
  if (done) {
    call = "ftruncate";
    done = Files.calls->Truncate(fd, static_cast<off_t>(size)) == 0;
  }
  if (done) {
    call = "fsync";
    done = Files.calls->Sync(fd) == 0;
  }
  const int err = errno;
  if (Files.calls->Close(fd) != 0 && done) {
    return Fail(failure, ErrorNumberFromErrno(FileOperation::Write, errno), errno, "close");
  }
  if (!done) return Fail(failure, ErrorNumberFromErrno(FileOperation::Write, err), err, call);
  return true;
}

}  // namespace

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = Files.calls->Write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool FollowLinks(const std::string& path, std::string* target) {
  std::string at = path;
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *target = at;
      return true;
    }
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return false;
    const std::string link(buffer, static_cast<size_t>(n));
    at = link[0] == '/' ? link : FolderOf(at) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

// Flushes the folder's list of names to the disk, so that a rename just made in it survives a
// power cut: without this, the folder can come back after a reboot with the old file's entry
// (or none), and a save reported done is lost. Some file systems cannot flush a folder (they
// fail with EINVAL); the file's own bytes are already on the disk then, so a failure here is
// ignored: it cannot be mended by the user, and reporting it would stop a save that worked.
void SyncFolder(const std::string& folder) {
  const int fd = Files.calls->Open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return;
  Files.calls->Sync(fd);
  Files.calls->Close(fd);
}

void RunError(int code, const std::string& file) {
  const std::string report =
      "Runtime error " + std::to_string(code) + " (" + Describe(code) + "): " + file;
  // On standard error the report is named as every other message of the program is; the
  // message box shows it as it stands.
  std::fprintf(stderr, "kstx: %s\n", report.c_str());
  runtime::NoticeFatalError(report);
  runtime::ProgramExit(code);
}

int ErrorNumberFromErrno(FileOperation operation, int err) {
  switch (err) {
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
      break;
  }
  if (operation == FileOperation::Write) return kErrDiskWrite;
  switch (err) {
    case ENOENT:
      return kErrFileNotFound;
    case ENOTDIR:
      return kErrPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrTooManyFiles;
    default:
      return operation == FileOperation::Read ? kErrDiskRead : kErrDiskWrite;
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
      found = slash == std::string::npos ? std::string(e->d_name) : dir + "/" + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

bool FileExists(const std::string& name) {
  return ::access(ResolveFileName(name).c_str(), F_OK) == 0;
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
    *error_number = ok                       ? 0
                    : why == kNotRegularFile ? kErrAccessDenied
                                             : ErrorNumberFromErrno(FileOperation::Read, why);
  }
  return ok;
}

std::vector<uint8_t> ReadFirstRecord(const std::string& name, size_t record_size) {
  CheckPendingFileError();
  std::vector<uint8_t> bytes;
  int err = 0;
  if (!ReadFileUnchecked(name, bytes, record_size, &err)) RunError(err, name);
  if (bytes.size() < record_size) RunError(kErrDiskRead, name);
  return bytes;
}

void WriteWholeFile(const std::string& name, const std::string& bytes) {
  WriteWholeFile(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

namespace {
bool Save(const std::string& path, const void* data, size_t size, SaveFailure* failure,
          bool kill_points);
}  // namespace

void WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  CheckPendingFileError();
  SaveFailure failure;
  if (!Save(ResolveFileName(name), bytes.data(), bytes.size(), &failure, true)) {
    RunError(failure.error_number, name);
  }
}

namespace {

// The file a save replaces, opened for writing before anything else is done: links followed,
// only a regular file accepted, and a file the process may not write refused untouched.
struct OldFile {
  std::string target;
  struct stat st {};
  bool exists = false;
  int fd = -1;
};

bool OpenOldFile(const std::string& path, OldFile* old, SaveFailure* failure) {
  if (!FollowLinks(path, &old->target)) {
    return Fail(failure, ErrorNumberFromErrno(FileOperation::Read, errno), errno, "readlink");
  }
  old->exists = ::stat(old->target.c_str(), &old->st) == 0;
  // Only a regular file is ever replaced: a folder, a named pipe or a device in its place is
  // refused at once (opening a pipe for writing would wait for a reader).
  if (old->exists && !S_ISREG(old->st.st_mode)) {
    return Fail(failure, kErrAccessDenied, S_ISDIR(old->st.st_mode) ? EISDIR : EINVAL, "open");
  }
  if (old->exists) {
    old->fd = Files.calls->Open(old->target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (old->fd < 0) {
      return Fail(failure, ErrorNumberFromErrno(FileOperation::Name, errno), errno, "open");
    }
  }
  return true;
}

// The save itself. The program's own files pass the crash tests' kill points on the way (the
// simulated units, whose every store is a port transaction's end, count as port accesses).
bool Save(const std::string& path, const void* data, size_t size, SaveFailure* failure,
          bool kill_points) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  OldFile old;
  if (!OpenOldFile(path, &old, failure)) return false;
  const std::string& target = old.target;
  const bool exists = old.exists;
  const int old_fd = old.fd;
  const std::string folder = FolderOf(target);
  std::string temp = folder + "/" + kSavePrefix + std::string(kSaveSuffixLength, 'X');
  const int fd = Files.calls->MakeTemporary(temp.data());
  if (fd < 0) {
    const int err = errno;
    if (old_fd >= 0 && (err == EACCES || err == EPERM)) {
      return RewriteInPlace(old_fd, bytes, size, failure);
    }
    if (old_fd >= 0) Files.calls->Close(old_fd);
    return Fail(failure, ErrorNumberFromErrno(FileOperation::Name, err), err, "mkstemp");
  }
  if (old_fd >= 0) Files.calls->Close(old_fd);
  if (exists) {
    KeepOwnerAndMode(fd, old.st);
  } else {
    ::fchmod(fd, NewFileMode());
  }
  const char* call = "write";
  bool written = WriteAll(fd, bytes, size);
  if (written) {
    call = "fsync";
    written = Files.calls->Sync(fd) == 0;
  }
  const int err = errno;
  const bool closed = Files.calls->Close(fd) == 0;
  if (!written || !closed) {
    const int close_err = errno;
    Files.calls->Unlink(temp.c_str());
    if (!written) return Fail(failure, ErrorNumberFromErrno(FileOperation::Write, err), err, call);
    return Fail(failure, ErrorNumberFromErrno(FileOperation::Write, close_err), close_err, "close");
  }
  if (kill_points) runtime::KillPoint("save written");
  if (Files.calls->Rename(temp.c_str(), target.c_str()) != 0) {
    const int rename_err = errno;
    Files.calls->Unlink(temp.c_str());
    return Fail(failure, ErrorNumberFromErrno(FileOperation::Name, rename_err), rename_err,
                "rename");
  }
  if (kill_points) runtime::KillPoint("save renamed");
  SyncFolder(folder);
  return true;
}

}  // namespace

bool SaveFile(const std::string& path, const void* data, size_t size, SaveFailure* failure) {
  return Save(path, data, size, failure, false);
}

std::string DescribeErrorNumber(int code) {
  return Describe(code);
}

bool CanSaveFile(const std::string& name, SaveFailure* failure) {
  OldFile old;
  if (!OpenOldFile(ResolveFileName(name), &old, failure)) return false;
  if (old.fd >= 0) Files.calls->Close(old.fd);
  return true;
}

void RemoveSaveLeftovers(const std::string& folder) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  const size_t prefix = std::strlen(kSavePrefix);
  std::vector<std::string> leftovers;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() == prefix + kSaveSuffixLength && name.compare(0, prefix, kSavePrefix) == 0) {
      leftovers.push_back(folder + "/" + name);
    }
  }
  ::closedir(d);
  for (const std::string& path : leftovers) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) Files.calls->Unlink(path.c_str());
  }
}

FolderLock LockFolder(const std::string& folder, std::string* error) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot open the folder " + folder + ": " + std::strerror(errno);
    return FolderLock::Failed;
  }
  // A folder reached again by another name is the one already held.
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    for (const int held : Files.folder_lock_fds) {
      struct stat h {};
      if (::fstat(held, &h) == 0 && h.st_dev == st.st_dev && h.st_ino == st.st_ino) {
        ::close(fd);
        return FolderLock::Held;
      }
    }
  }
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return FolderLock::InUse;
    if (error) *error = "cannot lock the folder " + folder + ": " + std::strerror(err);
    return FolderLock::Failed;
  }
  Files.folder_lock_fds.push_back(fd);
  return FolderLock::Held;
}

int FileCalls::MakeTemporary(char* name_template) {
  return ::mkostemp(name_template, O_CLOEXEC);
}
int FileCalls::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
ssize_t FileCalls::Write(int fd, const void* data, size_t size) {
  return ::write(fd, data, size);
}
ssize_t FileCalls::WriteAt(int fd, const void* data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}
int FileCalls::Reserve(int fd, off_t size) {
  return size == 0 ? 0 : ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
}
int FileCalls::Truncate(int fd, off_t size) {
  return ::ftruncate(fd, size);
}
off_t FileCalls::Seek(int fd, off_t offset) {
  return ::lseek(fd, offset, SEEK_SET);
}
int FileCalls::Sync(int fd) {
  return ::fsync(fd);
}
int FileCalls::Close(int fd) {
  return ::close(fd);
}
int FileCalls::Rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int FileCalls::Unlink(const char* path) {
  return ::unlink(path);
}

FileCalls& CurrentFileCalls() {
  return *Files.calls;
}

FileCalls* SetFileCalls(FileCalls* calls) {
  FileCalls* before = Files.calls == &Files.real_calls ? nullptr : Files.calls;
  Files.calls = calls ? calls : &Files.real_calls;
  return before;
}

std::optional<int16_t> ParseTextInteger(const std::vector<uint8_t>& bytes) {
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
    if (value > 32768) return std::nullopt;
    ++i;
    ++digits;
  }
  const bool ends_well = i >= bytes.size() || bytes[i] == ' ' || bytes[i] == '\t' ||
                         bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == 26;
  if (digits == 0 || !ends_well || (!negative && value > 32767)) return std::nullopt;
  return static_cast<int16_t>(negative ? -value : value);
}

int16_t ReadTextInteger(const std::string& name) {
  CheckPendingFileError();
  std::vector<uint8_t> bytes;
  int err = 0;
  if (!ReadFileUnchecked(name, bytes, 1 << 20, &err)) RunError(err, name);
  const std::optional<int16_t> value = ParseTextInteger(bytes);
  if (!value) RunError(kErrInvalidNumber, name);
  return *value;
}

void SetPendingFileError(int code, const std::string& file) {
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
  const int code = Files.pending_code;
  const std::string file = Files.pending_file;
  Files.pending_code = 0;
  RunError(code, file);
}

}  // namespace files
