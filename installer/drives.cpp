/*
 * Carries out DOS file services on Linux folders. DriveMap says which folder a letter is, Split
 * cuts a DOS path into letter and names, and HostDisk::HostPath walks those names through the real
 * folders; the other HostDisk methods start from the path it returns. New files are written under
 * a temporary name and take their final name only in Commit, so an interrupted copy leaves the old
 * file alone. Folder locks last as long as the HostDisk that took them.
 */
#include "installer/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace installer {

namespace {

// Only ASCII letters change, whatever the locale; the bytes of accented UTF-8 names must match
// exactly.
char UpperLetter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperLetter(a[i]) != UpperLetter(b[i])) return false;
  }
  return true;
}

// stat follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat looks at the entry itself, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A folder that cannot be opened gives an empty list, the same as an empty one. Sorting makes the
// result independent of the order in which the file system returns entries.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The entry of `folder` that `name` stands for: the exact name when it exists, else the first
// (by byte order) that differs from it only in case.
std::optional<std::string> MatchName(const std::string& folder, const std::string& name) {
  // The exact name goes first, so that with both "Rules.dat" and "RULES.DAT" present each can
  // still be reached.
  if (Exists(folder + "/" + name)) return name;
  for (const std::string& entry : FolderNames(folder)) {
    if (SameNameIgnoringCase(entry, name)) return entry;
  }
  return std::nullopt;
}

struct SplitPath {
  char drive = 0;
  std::vector<std::string> names;
};

// "c:\KSTX\Rules.dat" gives drive C and the names KSTX and Rules.dat; "C:" gives the drive and no
// names. "C:NAME" reads the same as "C:\NAME", since there is no current folder other than the
// root.
std::optional<SplitPath> Split(const std::string& dos_path) {
  if (dos_path.size() < 2 || !IsLetter(dos_path[0]) || dos_path[1] != ':') return std::nullopt;
  SplitPath split;
  split.drive = UpperLetter(dos_path[0]);
  std::string name;
  // Runs one step past the last character, so that the end of the text closes the last name as a
  // backslash would.
  for (std::size_t i = 2; i <= dos_path.size(); ++i) {
    if (i == dos_path.size() || dos_path[i] == '\\') {
      // Leading, doubled and trailing backslashes leave empty names, which are dropped here.
      if (!name.empty()) split.names.push_back(name);
      name.clear();
    } else {
      name.push_back(dos_path[i]);
    }
  }
  return split;
}

// Owns the descriptor and closes it when destroyed; a copy would close it a second time, so
// copying is deleted. The size is the one found at opening and does not follow later changes.
class HostInFile : public InFile {
 public:
  HostInFile(int fd, long long size) : fd_(fd), size_(size) {}
  ~HostInFile() override { ::close(fd_); }
  HostInFile(const HostInFile&) = delete;
  HostInFile& operator=(const HostInFile&) = delete;

  long long Size() override { return size_; }

  // Goes on after short reads, so fewer bytes than asked for means the end of the file or an
  // error.
  long Read(unsigned char* buffer, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      ssize_t n = ::read(fd_, buffer + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      // Bytes that arrived before the error are handed over first; -1 is returned only when there
      // are none.
      if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
  }

 private:
  int fd_;
  long long size_;
};

// Create builds temporary names from these two values and RemoveLeftovers recognises them by the
// same two, so they must change together.
constexpr const char* kTemporaryPrefix = ".kstx-install-";
constexpr std::size_t kTemporarySuffix = 6;  // the XXXXXX of mkstemp

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes the folder's entries, so that a rename in it survives a power cut. A file system that
// cannot flush a folder fails here; the file itself is on the disk then, so that is ignored.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Owns both the descriptor and the temporary file on the disk. Unless Commit succeeded, destroying
// the object deletes the temporary, so a caller gives up a copy simply by dropping it.
class HostOutFile : public OutFile {
 public:
  HostOutFile(int fd, std::string temporary, std::string path)
      : fd_(fd), temporary_(std::move(temporary)), path_(std::move(path)) {}
  ~HostOutFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
  }
  HostOutFile(const HostOutFile&) = delete;
  HostOutFile& operator=(const HostOutFile&) = delete;

  // Stops at the first failure and returns the count so far; callers recognise a full disk by a
  // count lower than the one they passed.
  long Write(const unsigned char* buffer, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      ssize_t n = ::write(fd_, buffer + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
  }

  // The order matters: the data must be on the disk before the rename, or a power cut could leave
  // the final name on an incomplete file. It can be called only once, as the descriptor is gone
  // afterwards.
  bool Commit() override {
    const bool flushed = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    // Linux releases the descriptor even when close reports an error, so the destructor must not
    // close it again.
    fd_ = -1;
    if (!flushed || !closed || ::rename(temporary_.c_str(), path_.c_str()) != 0) return false;
    committed_ = true;
    SyncFolder(FolderOf(path_));
    return true;
  }

 private:
  int fd_;
  std::string temporary_;
  std::string path_;
  bool committed_ = false;
};

// An empty result means no home folder is known, and C: then stays unmapped unless a variable or
// option names it.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    return user->pw_dir;
  }
  return {};
}

}  // namespace

void DriveMap::Map(char letter, const std::string& folder) {
  // Anything but a letter is ignored, and the key is always upper case, so "c" and "C" are one
  // drive.
  if (!IsLetter(letter)) return;
  folders_[UpperLetter(letter)] = folder;
}

std::optional<std::string> DriveMap::Folder(char letter) const {
  auto it = folders_.find(UpperLetter(letter));
  if (it == folders_.end()) return std::nullopt;
  return it->second;
}

bool ParseDriveOption(const std::string& text, char* letter, std::string* folder) {
  // The shortest text accepted has three characters, such as "D:x". On failure neither output is
  // touched.
  if (text.size() < 3 || !IsLetter(text[0]) || text[1] != ':') return false;
  *letter = UpperLetter(text[0]);
  *folder = text.substr(2);
  return true;
}

DriveMap DriveMap::FromEnvironment(const std::string& distribution_folder,
                                   const std::vector<std::string>& drive_options) {
  // The order of the steps below is the order of precedence, because each Map replaces what an
  // earlier one set for that letter.
  DriveMap drives;
  if (!distribution_folder.empty()) {
    drives.Map('A', distribution_folder);
    drives.Map('B', distribution_folder);
  }
  if (std::string home = HomeFolder(); !home.empty()) drives.Map('C', home);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string variable = std::string("KSTX_DRIVE_") + letter;
    if (const char* folder = std::getenv(variable.c_str()); folder != nullptr && *folder != '\0') {
      drives.Map(letter, folder);
    }
  }
  for (const std::string& option : drive_options) {
    char letter = 0;
    std::string folder;
    // An option that does not parse is passed over without a message here.
    if (ParseDriveOption(option, &letter, &folder)) drives.Map(letter, folder);
  }
  return drives;
}

// With C: on /d and a folder /d/KSTX in it, "C:\kstx\new.dat" becomes "/d/KSTX/new.dat": the
// folder takes its real spelling, and the missing last name stays as given, which is what lets
// Create and MakeDirectory make new entries.
std::optional<std::string> HostDisk::HostPath(const std::string& dos_path) const {
  std::optional<SplitPath> split = Split(dos_path);
  if (!split) return std::nullopt;
  std::optional<std::string> root = drives_.Folder(split->drive);
  // A mapped letter whose folder is absent is treated like a drive that does not exist.
  if (!root || !IsFolder(*root)) return std::nullopt;
  std::string path = *root;
  for (std::size_t i = 0; i < split->names.size(); ++i) {
    const std::string& name = split->names[i];
    bool last = i + 1 == split->names.size();
    std::optional<std::string> entry = MatchName(path, name);
    if (last) {
      path += "/" + entry.value_or(name);
    } else {
      if (!entry || !IsFolder(path + "/" + *entry)) return std::nullopt;
      path += "/" + *entry;
    }
  }
  return path;
}

int HostDisk::FindEntry(const std::string& dos_path) {
  std::optional<SplitPath> split = Split(dos_path);
  if (!split || split->names.empty()) return kDosPathNotFound;
  // Looks the last name up in the folder above it. For "C:\KSTX" that is "C:", the root of the
  // drive, so a missing drive shows up as kDosPathNotFound.
  std::string parent = std::string(1, split->drive) + ":";
  for (std::size_t i = 0; i + 1 < split->names.size(); ++i) parent += "\\" + split->names[i];
  std::optional<std::string> folder = HostPath(parent);
  if (!folder) return kDosPathNotFound;
  return MatchName(*folder, split->names.back()) ? kDosFound : kDosNoMoreFiles;
}

bool HostDisk::MakeDirectory(const std::string& dos_path) {
  std::optional<std::string> path = HostPath(dos_path);
  // Makes one level only, since HostPath refuses a path with a missing folder on the way. An entry
  // that already exists makes mkdir fail, and the umask reduces the mode.
  return path && ::mkdir(path->c_str(), 0777) == 0;
}

std::vector<std::string> HostDisk::FindFiles(char drive) {
  std::vector<std::string> files;
  std::optional<std::string> root = HostPath(std::string(1, drive) + ":");
  if (!root) return files;
  for (const std::string& name : FolderNames(*root)) {
    if (name[0] == '.') continue;  // hidden
    struct stat info {};
    // lstat reports a link as a link, which keeps links out of the list even when they lead to
    // ordinary files.
    if (::lstat((*root + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      files.push_back(name);
    }
  }
  return files;
}

std::unique_ptr<InFile> HostDisk::OpenRead(const std::string& dos_path) {
  std::optional<std::string> path = HostPath(dos_path);
  if (!path) return nullptr;
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Checked on the open descriptor, so type and size belong to the very file that will be read. A
  // folder can be opened for reading too, and is turned away here.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<HostInFile>(fd, static_cast<long long>(info.st_size));
}

std::unique_ptr<OutFile> HostDisk::Create(const std::string& dos_path, bool* missing_folder) {
  if (missing_folder) *missing_folder = false;
  std::optional<std::string> path = HostPath(dos_path);
  if (!path) {
    if (missing_folder) *missing_folder = true;
    return nullptr;
  }
  struct stat old {};
  const bool exists = ::stat(path->c_str(), &old) == 0;
  // Only an ordinary file may be replaced; a folder or device of that name makes Create fail with
  // *missing_folder still false.
  if (exists && !S_ISREG(old.st_mode)) return nullptr;
  // The temporary goes in the destination's own folder because rename cannot move a file from one
  // file system to another.
  std::string temporary =
      FolderOf(*path) + "/" + kTemporaryPrefix + std::string(kTemporarySuffix, 'X');
  // mkostemp writes the chosen letters over the X's, so `temporary` holds the real name from here
  // on.
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  // mkostemp makes the file accessible to its owner alone, so the mode has to be set in either
  // case.
  if (exists) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    // The umask can be read only by setting it, so it is put back at once. A umask of 022 gives a
    // new file mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  return std::make_unique<HostOutFile>(fd, std::move(temporary), *path);
}

// Compares device and inode rather than text, so a file reached through two letters or through a
// link is recognised. A: and B: share one folder by default.
bool HostDisk::SameFile(const std::string& dos_path_a, const std::string& dos_path_b) {
  std::optional<std::string> a = HostPath(dos_path_a);
  std::optional<std::string> b = HostPath(dos_path_b);
  struct stat info_a {};
  struct stat info_b {};
  return a && b && ::stat(a->c_str(), &info_a) == 0 && ::stat(b->c_str(), &info_b) == 0 &&
         info_a.st_dev == info_b.st_dev && info_a.st_ino == info_b.st_ino;
}

bool HostDisk::DriveExists(char drive) {
  // A path with no names after the letter leaves HostPath only the root folder to check.
  return HostPath(std::string(1, drive) + ":").has_value();
}

// Call it while no OutFile is open in that folder: the temporary of a running copy matches too,
// and its Commit would then fail.
void HostDisk::RemoveLeftovers(const std::string& dos_folder) {
  std::optional<std::string> folder = HostPath(dos_folder);
  if (!folder || !IsFolder(*folder)) return;
  const std::string prefix = kTemporaryPrefix;
  for (const std::string& name : FolderNames(*folder)) {
    // The name must be exactly 14 + 6 = 20 characters long and begin with the prefix; compare
    // returns 0 when the beginning is equal.
    if (name.size() != prefix.size() + kTemporarySuffix || name.compare(0, prefix.size(), prefix)) {
      continue;
    }
    const std::string path = *folder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(path.c_str());
  }
}

// Refuses folders and links, since lstat does not look through a link.
bool HostDisk::RemoveFile(const std::string& dos_path) {
  std::optional<std::string> path = HostPath(dos_path);
  struct stat info {};
  return path && ::lstat(path->c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::unlink(path->c_str()) == 0;
}

// Closing the descriptors releases the locks.
HostDisk::~HostDisk() {
  for (const int fd : lock_fds_) ::close(fd);
}

// The contest folder's lock, as drives.h describes it.
FolderLock HostDisk::LockFolder(const std::string& dos_folder) {
  std::optional<std::string> folder = HostPath(dos_folder);
  if (!folder) return FolderLock::Failed;
  const int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FolderLock::Failed;
  int r = 0;
  do {
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for it.
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // Saved first because close may change errno.
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? FolderLock::InUse : FolderLock::Failed;
  }
  // The lock belongs to this open descriptor, so it has to stay open. Locking the same folder a
  // second time opens it anew and returns InUse, even within one HostDisk.
  lock_fds_.push_back(fd);
  return FolderLock::Held;
}

}  // namespace installer
