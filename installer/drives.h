// DOS drive letters on Linux: each letter is a folder, and the DOS file services the installer
// uses (find-first, make directory, open, create) work on paths such as "C:\KSTX\Rules.dat".
// Names inside a drive are matched case-insensitively, as DOS does.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace installer {

// DOS error codes a find-first search returns.
inline constexpr int kDosFound = 0;
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosNoMoreFiles = 18;

// Which folder each drive letter is.
class DriveMap {
 public:
  // `letter` is A to Z in either case; a later mapping of a letter replaces an earlier one.
  void Map(char letter, const std::string& folder);
  // The folder of the drive, or nothing when the letter is not mapped.
  std::optional<std::string> Folder(char letter) const;

  // The mappings of a run: the defaults (A: and B: the distribution folder, C: the home folder),
  // replaced by KSTX_DRIVE_X variables, replaced by --drive options (given as "X:PATH").
  static DriveMap FromEnvironment(const std::string& distribution_folder,
                                  const std::vector<std::string>& drive_options);

 private:
  std::map<char, std::string> folders_;
};

// Parses "X:PATH" (X a letter, PATH not empty) into its two halves.
bool ParseDriveOption(const std::string& text, char* letter, std::string* folder);

class InFile {
 public:
  virtual ~InFile() = default;
  virtual long long Size() = 0;
  // Bytes read, 0 at the end, -1 when the read fails.
  virtual long Read(unsigned char* buffer, std::size_t count) = 0;
};

// A file being written. Nothing replaces the old file of that name until Commit: a program
// killed or failing before then leaves the old file as it was.
class OutFile {
 public:
  virtual ~OutFile() = default;
  // Bytes written; fewer than `count` (or -1) when the disk is full or the write fails.
  virtual long Write(const unsigned char* buffer, std::size_t count) = 0;
  // Puts the bytes written in the file's place. False when that fails (the old file stays).
  virtual bool Commit() = 0;
};

// The contest folder's lock. kstx and kstx-installer take the same lock, so that the two never
// work on one folder at once; they share no code, so this description stands on both sides
// (kstx: LockFolder in files/files.h):
//   an advisory flock(LOCK_EX | LOCK_NB) on the folder itself, opened O_RDONLY | O_DIRECTORY
//   (there is no lock file), held until the program ends; the system drops it when the program
//   dies, so a crash never leaves the folder locked. Whoever finds it taken says so and stops.
enum class FolderLock {
  Held,    // this program holds the lock now
  InUse,   // another program holds it (a kstx working in the folder)
  Failed,  // the folder cannot be opened or locked; nothing is held
};

// The DOS file services of the installer, on DOS paths ("X:\DIR\NAME" or "X:NAME").
class Disk {
 public:
  virtual ~Disk() = default;
  // A find-first search for the path with the directory attribute: kDosFound when a folder or
  // an ordinary file of that name exists, kDosPathNotFound when the drive or the folder above
  // does not exist, another code when no such entry exists.
  virtual int FindEntry(const std::string& dos_path) = 0;
  virtual bool MakeDirectory(const std::string& dos_path) = 0;
  // The names of the ordinary files in the drive's current folder (its root here): no hidden
  // files, folders or links; read-only files are included. Sorted by name.
  virtual std::vector<std::string> FindFiles(char drive) = 0;
  // Nothing when the file cannot be opened.
  virtual std::unique_ptr<InFile> OpenRead(const std::string& dos_path) = 0;
  // A new file, or new contents for an existing one (which keeps them until Commit); nothing
  // when it cannot be created, and then *missing_folder tells whether the folder it would be
  // in does not exist.
  virtual std::unique_ptr<OutFile> Create(const std::string& dos_path,
                                          bool* missing_folder = nullptr) = 0;
  // True when both paths name one existing file (a copy onto itself).
  virtual bool SameFile(const std::string& dos_path_a, const std::string& dos_path_b) = 0;
  // True when the drive exists (its folder does).
  virtual bool DriveExists(char drive) = 0;
  // Removes from the folder the temporary files that Create made for an installer that was
  // killed before Commit.
  virtual void RemoveLeftovers(const std::string& dos_folder) = 0;
  // Removes one ordinary file; false when it cannot be removed.
  virtual bool RemoveFile(const std::string& dos_path) = 0;
  // Takes the contest folder's lock (see HostDisk) and holds it until the Disk is destroyed.
  virtual FolderLock LockFolder(const std::string& dos_folder) = 0;
};

// The Disk on the folders of a DriveMap.
class HostDisk : public Disk {
 public:
  explicit HostDisk(DriveMap drives) : drives_(std::move(drives)) {}
  ~HostDisk() override;
  HostDisk(const HostDisk&) = delete;
  HostDisk& operator=(const HostDisk&) = delete;

  int FindEntry(const std::string& dos_path) override;
  bool MakeDirectory(const std::string& dos_path) override;
  std::vector<std::string> FindFiles(char drive) override;
  std::unique_ptr<InFile> OpenRead(const std::string& dos_path) override;
  // Writes a temporary file ".kstx-install-XXXXXX" in the destination's folder, which Commit
  // flushes to the disk and renames over the old file (it takes the old file's mode); then the
  // folder is flushed too.
  std::unique_ptr<OutFile> Create(const std::string& dos_path,
                                  bool* missing_folder = nullptr) override;
  bool SameFile(const std::string& dos_path_a, const std::string& dos_path_b) override;
  bool DriveExists(char drive) override;
  void RemoveLeftovers(const std::string& dos_folder) override;
  bool RemoveFile(const std::string& dos_path) override;
  FolderLock LockFolder(const std::string& dos_folder) override;

  // The host path a DOS path stands for: every folder on the way matched case-insensitively
  // (they must exist), the last name matched when an entry of that name exists and taken as
  // written otherwise. Nothing when the drive or a folder on the way does not exist.
  std::optional<std::string> HostPath(const std::string& dos_path) const;

 private:
  DriveMap drives_;
  std::vector<int> lock_fds_;  // the folders held, open
};

}  // namespace installer
