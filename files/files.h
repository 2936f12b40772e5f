// Files in the current directory, as DOS gives them to the program: record files of a fixed
// record size and text files. Every operation is checked at once; a failure ends the program
// with a run-time error report (the error number and the file name on stderr) and the error
// number as exit code. Names are looked up case-insensitively when the exact name is missing.
//
// Saves never leave a half-written file: the bytes go to a temporary file in the file's folder,
// which is flushed and renamed over the old one (see SaveFile).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace files {

// Run-time error numbers.
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyFiles = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrDiskRead = 100;
constexpr int kErrDiskWrite = 101;
constexpr int kErrInvalidNumber = 106;

// The words of the run-time error report for a number ("file access denied").
std::string DescribeErrorNumber(int code);

// Ends the program with the run-time error report for the given number and file.
[[noreturn]] void RunError(int code, const std::string& file);

// What a failed system call was doing, which decides the error number its errno gives.
enum class FileOperation {
  Read,   // reading a file: open for reading, read, readlink
  Name,   // changing a folder's names: open for writing, create, rename, remove
  Write,  // writing a file's bytes: write, flush (fsync), truncate, reserve room, close
};

// The one mapping from a failed call's errno to the run-time error number, by operation:
//
//   errno                              Read   Name   Write
//   ENOENT                                2      2    101
//   ENOTDIR                               3      3    101
//   EMFILE, ENFILE                        4      4    101
//   EACCES, EPERM, EROFS, EISDIR          5      5      5
//   ENOSPC, EDQUOT, EFBIG               101    101    101
//   anything else (EIO, ...)            100    101    101
//
// A call that changes the disk and fails for the device (EIO) or for room is a write error;
// only a read's failure is a read error. A name that is missing, or a path through something
// that is not a folder, is reported as such wherever a name is looked up; once a file is open,
// only access (a read-only file system) is told apart from a write error.
int ErrorNumberFromErrno(FileOperation operation, int err);

// The file's name as it exists in the current directory: the exact name when that exists,
// else the first entry that matches it case-insensitively, else the name unchanged.
std::string ResolveFileName(const std::string& name);

// A file of that name, of any kind, is in the folder (found as ResolveFileName finds it).
bool FileExists(const std::string& name);

// Reads the first record of record_size bytes. A missing file: 2; a shorter file: 100.
std::vector<uint8_t> ReadFirstRecord(const std::string& name, size_t record_size);

// Creates or truncates the file and writes exactly these bytes (through SaveFile).
void WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes);
void WriteWholeFile(const std::string& name, const std::string& bytes);

// Why a save failed: the DOS error number, the errno of the call that failed, and that call.
struct SaveFailure {
  int error_number = 0;
  int system_error = 0;
  std::string call;
};

// Makes the file at path hold exactly these bytes, without ever leaving it half-written:
// - A symbolic link is followed, and its target is replaced in the target's folder; the link
//   stays a link.
// - A file this process may not write gives error 5 and stays untouched.
// - The bytes go to a temporary file ".kstx-save-XXXXXX" in the same folder, which gets the old
//   file's mode, and its owner and group where the process may give them, is flushed to the
//   disk and renamed over the old file; then the folder is flushed too.
// - In a folder where no file may be created, a file that may be written is rewritten in
//   place: its room is reserved first, so that a full disk leaves it unchanged, and it is
//   flushed to the disk before the save counts as done.
// Every failure (a full disk, a failing device) leaves the old file and no temporary file, and
// is returned with its error number (5 access denied, 101 write error, ...).
bool SaveFile(const std::string& path, const void* data, size_t size, SaveFailure* failure);

// Whether a save of the file could begin now: the checks SaveFile makes before it writes
// anything (links followed, a regular file, one this process may open for writing), with the
// same failure. The file is not changed. For a screen that must know before it changes
// anything else (a unit) that its file can be saved at the end.
bool CanSaveFile(const std::string& name, SaveFailure* failure);

// The pieces of a durable write, for other files written in place (the collection journal).
// They go through the file calls installed below, so that tests can make them fail.
// Writes all the bytes, again after an interrupted call; false with errno set.
bool WriteAll(int fd, const uint8_t* data, size_t size);
// The folder a path names a file in ("." for a bare name).
std::string FolderOf(const std::string& path);
// The file a save must change: path with every symbolic link followed (the last one may point
// to a file that does not exist yet). False with errno set for a loop of links.
bool FollowLinks(const std::string& path, std::string* target);
// Flushes the folder's list of names to the disk (see files.cpp for why a failure is ignored).
void SyncFolder(const std::string& folder);

// The temporary files of saves that a crash or a power cut interrupted are named
// ".kstx-save-" and six more characters. This removes those in the folder; only a program that
// knows nobody else saves there (it holds the folder's lock) may call it.
void RemoveSaveLeftovers(const std::string& folder);

// One program per folder. kstx and kstx-installer take the same lock, so that the two never
// work on one folder at once; they share no code, so this description stands on both sides
// (the installer: FolderLock in installer/drives.h):
//   an advisory flock(LOCK_EX | LOCK_NB) on the folder itself, opened O_RDONLY | O_DIRECTORY
//   (there is no lock file), held until the program ends; the system drops it when the program
//   dies, so a crash never leaves the folder locked. Whoever finds it taken says so and stops.
// A program may hold several folders; a folder it holds already, by any name, is Held at once.
enum class FolderLock {
  Held,    // this program holds the lock now
  InUse,   // another program holds it
  Failed,  // the folder cannot be opened or locked (error says why); nothing is held
};
FolderLock LockFolder(const std::string& folder, std::string* error);

// The system calls that saves and journals make. Tests install their own to make one fail (write
// with ENOSPC, fsync with EIO, ...) and see what is left on the disk. Each returns what the system
// call returns, with errno set when it fails.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int MakeTemporary(char* name_template);              // mkstemp, with close-on-exec
  virtual int Open(const char* path, int flags, mode_t mode);  // mode: for a file it creates
  virtual ssize_t Write(int fd, const void* data, size_t size);
  virtual ssize_t WriteAt(int fd, const void* data, size_t size, off_t offset);
  virtual int Reserve(int fd, off_t size);  // room for size bytes; the file's size stays
  virtual int Truncate(int fd, off_t size);
  virtual off_t Seek(int fd, off_t offset);  // from the file's start
  virtual int Sync(int fd);                  // a file's or a folder's (open with O_DIRECTORY)
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
};

// Installs the calls that saves and journals make from now on (nullptr: the real ones) and returns
// those installed before.
FileCalls* SetFileCalls(FileCalls* calls);
// The calls installed now: the journal files make theirs through these too.
FileCalls& CurrentFileCalls();

// Reads a text file's first integer as DOS text input does: blanks, tabs and line ends before
// it are skipped; no number before the end of the file reads as 0; anything else that does not
// start a number, or a number that does not fit 16 bits, is error 106. The rest of that line
// is skipped.
int16_t ReadTextInteger(const std::string& name);
// The same reading of a file's bytes: nothing for what ReadTextInteger reports as error 106.
std::optional<int16_t> ParseTextInteger(const std::vector<uint8_t>& bytes);

// A file error that is waiting to be reported: the next checked operation ends the program
// with it before doing anything. Used for files that are read without a check of their own.
void SetPendingFileError(int code, const std::string& file);
bool HavePendingFileError();
void CheckPendingFileError();  // reports a pending error, if any

// Reads up to max_bytes of a regular file. The file is opened without waiting and its kind is
// checked before the first read, so that a named pipe or a device never holds the program up:
// anything but a regular file fails with kNotRegularFile. Other failures give the errno.
constexpr int kNotRegularFile = -1;
bool ReadRegularFile(const std::string& path, std::vector<uint8_t>& bytes, size_t max_bytes,
                     int* why);
std::string DescribeReadFailure(int why);  // "not a regular file", or the errno's text

// Reads up to max_bytes of a file without checking; returns false when it could not be opened
// or read. A folder, a named pipe or a device is error 5 (file access denied), as DOS answers
// for a name that is not a file.
bool ReadFileUnchecked(const std::string& name, std::vector<uint8_t>& bytes, size_t max_bytes,
                       int* error_number);

}  // namespace files
