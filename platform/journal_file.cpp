#include "platform/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/kill_point.h"

namespace platform {
namespace {

// The error number for a failed write: a full disk and a vanished medium are both write
// errors; a failed open keeps its own number.
[[noreturn]] void WriteFailed(int err, const std::string& name) {
  RunError(err == ENOSPC || err == EDQUOT || err == EFBIG || err == EIO ? kErrDiskWrite
                                                                        : ErrorNumberFromErrno(err),
           name);
}

// Writes the bytes at the end of an open journal and flushes them; closes it. A journal that
// was being created and could not be written is removed again.
void WriteAndClose(int fd, const std::string& name, const std::string& created,
                   const std::vector<uint8_t>& bytes) {
  KillPoint("journal opened");
  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  if (ok) KillPoint("journal written");
  ok = ok && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    if (!created.empty()) ::unlink(created.c_str());
    WriteFailed(err, name);
  }
  KillPoint("journal flushed");
}

}  // namespace

void CreateJournal(const std::string& name, const std::vector<uint8_t>& bytes) {
  CheckPendingFileError();
  const std::string path = ResolveFileName(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) RunError(ErrorNumberFromErrno(errno), name);
  WriteAndClose(fd, name, path, bytes);
  // The new name is in the folder, which is flushed on its own: without that a power cut can
  // bring the folder back without the journal.
  SyncFolder(FolderOf(path));
  KillPoint("journal folder flushed");
}

void AppendToJournal(const std::string& name, size_t keep, const std::vector<uint8_t>& bytes) {
  CheckPendingFileError();
  const int fd = ::open(ResolveFileName(name).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) RunError(ErrorNumberFromErrno(errno), name);
  if (::ftruncate(fd, static_cast<off_t>(keep)) != 0 ||
      ::lseek(fd, static_cast<off_t>(keep), SEEK_SET) < 0) {
    const int err = errno;
    ::close(fd);
    WriteFailed(err, name);
  }
  WriteAndClose(fd, name, "", bytes);
}

void RemoveJournal(const std::string& name) {
  CheckPendingFileError();
  const std::string path = ResolveFileName(name);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) RunError(ErrorNumberFromErrno(errno), name);
  KillPoint("journal removed");
  SyncFolder(FolderOf(path));
}

void RenameJournal(const std::string& name, const std::string& new_name) {
  CheckPendingFileError();
  if (::rename(ResolveFileName(name).c_str(), new_name.c_str()) != 0) {
    RunError(ErrorNumberFromErrno(errno), name);
  }
  SyncFolder(FolderOf(new_name));
}

}  // namespace platform
