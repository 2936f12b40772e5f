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

class OutFile {
 public:
  virtual ~OutFile() = default;
  // Bytes written; fewer than `count` (or -1) when the disk is full or the write fails.
  virtual long Write(const unsigned char* buffer, std::size_t count) = 0;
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
  // Creates or truncates; nothing when the file cannot be created.
  virtual std::unique_ptr<OutFile> Create(const std::string& dos_path) = 0;
  // True when both paths name one existing file (a copy onto itself).
  virtual bool SameFile(const std::string& dos_path_a, const std::string& dos_path_b) = 0;
};

// The Disk on the folders of a DriveMap.
class HostDisk : public Disk {
 public:
  explicit HostDisk(DriveMap drives) : drives_(std::move(drives)) {}

  int FindEntry(const std::string& dos_path) override;
  bool MakeDirectory(const std::string& dos_path) override;
  std::vector<std::string> FindFiles(char drive) override;
  std::unique_ptr<InFile> OpenRead(const std::string& dos_path) override;
  std::unique_ptr<OutFile> Create(const std::string& dos_path) override;
  bool SameFile(const std::string& dos_path_a, const std::string& dos_path_b) override;

  // The host path a DOS path stands for: every folder on the way matched case-insensitively
  // (they must exist), the last name matched when an entry of that name exists and taken as
  // written otherwise. Nothing when the drive or a folder on the way does not exist.
  std::optional<std::string> HostPath(const std::string& dos_path) const;

 private:
  DriveMap drives_;
};

}  // namespace installer
