#include "files/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/files.h"
#include "runtime/kill_point.h"

namespace files {
namespace {

[[noreturn]] void Failed(FileOperation operation, int err, const std::string& name) {
  RunError(ErrorNumberFromErrno(operation, err), name);
}

// Writes the bytes at the end of an open journal and flushes them; closes it. A journal that
// was being created and could not be written is removed again.
void WriteAndClose(int fd, const std::string& name, const std::string& created,
                   const std::vector<uint8_t>& bytes) {
  FileCalls& calls = CurrentFileCalls();
  runtime::KillPoint("journal opened");
  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  if (ok) runtime::KillPoint("journal written");
  ok = ok && calls.Sync(fd) == 0;
  int err = errno;
  if (calls.Close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    if (!created.empty()) calls.Unlink(created.c_str());
    Failed(FileOperation::Write, err, name);
  }
  runtime::KillPoint("journal flushed");
}

}  // namespace

JournalFileKind KindOfJournalFile(const std::string& name) {
  struct stat st {};
  if (::lstat(ResolveFileName(name).c_str(), &st) != 0) {
    return errno == ENOENT ? JournalFileKind::Missing : JournalFileKind::Other;
  }
  return S_ISREG(st.st_mode) ? JournalFileKind::Regular : JournalFileKind::Other;
}

void CreateJournal(const std::string& name, const std::vector<uint8_t>& bytes) {
  CheckPendingFileError();
  const std::string path = ResolveFileName(name);
  const int fd = CurrentFileCalls().Open(
      path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) Failed(FileOperation::Name, errno, name);
  WriteAndClose(fd, name, path, bytes);
  // The new name is in the folder, which is flushed on its own: without that a power cut can
  // bring the folder back without the journal.
  SyncFolder(FolderOf(path));
  runtime::KillPoint("journal folder flushed");
}

void AppendToJournal(const std::string& name, size_t keep, const std::vector<uint8_t>& bytes) {
  CheckPendingFileError();
  FileCalls& calls = CurrentFileCalls();
  const int fd = calls.Open(ResolveFileName(name).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) Failed(FileOperation::Name, errno, name);
  if (calls.Truncate(fd, static_cast<off_t>(keep)) != 0 ||
      calls.Seek(fd, static_cast<off_t>(keep)) < 0) {
    const int err = errno;
    calls.Close(fd);
    Failed(FileOperation::Write, err, name);
  }
  WriteAndClose(fd, name, "", bytes);
}

void RemoveJournal(const std::string& name) {
  CheckPendingFileError();
  const std::string path = ResolveFileName(name);
  if (CurrentFileCalls().Unlink(path.c_str()) != 0 && errno != ENOENT) {
    Failed(FileOperation::Name, errno, name);
  }
  runtime::KillPoint("journal removed");
  SyncFolder(FolderOf(path));
}

void RenameJournal(const std::string& name, const std::string& new_name) {
  CheckPendingFileError();
  if (CurrentFileCalls().Rename(ResolveFileName(name).c_str(), new_name.c_str()) != 0) {
    Failed(FileOperation::Name, errno, name);
  }
  SyncFolder(FolderOf(new_name));
}

}  // namespace files
