// Files in the current directory, as DOS gives them to the program: record files of a fixed
// record size and text files. Every operation is checked at once; a failure ends the program
// with a run-time error report (the error number and the file name on stderr) and the error
// number as exit code. Names are looked up case-insensitively when the exact name is missing.
//
// Saves never leave a half-written file: the bytes go to a temporary file in the same folder,
// which is flushed and renamed over the old one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Run-time error numbers.
constexpr int kErrFileNotFound = 2;
constexpr int kErrPathNotFound = 3;
constexpr int kErrTooManyFiles = 4;
constexpr int kErrAccessDenied = 5;
constexpr int kErrDiskRead = 100;
constexpr int kErrDiskWrite = 101;
constexpr int kErrInvalidNumber = 106;

// Ends the program with the run-time error report for the given number and file.
[[noreturn]] void RunError(int code, const std::string& file);

// The DOS error number for a failed open or create (errno mapped: ENOENT 2, EACCES 5, ...).
int ErrorNumberFromErrno(int err);

// The file's name as it exists in the current directory: the exact name when that exists,
// else the first entry that matches it case-insensitively, else the name unchanged.
std::string ResolveFileName(const std::string& name);

// Reads the first record of record_size bytes. A missing file: 2; a shorter file: 100.
std::vector<uint8_t> ReadFirstRecord(const std::string& name, size_t record_size);

// Creates or truncates the file and writes exactly these bytes (atomically, as above).
void WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes);
void WriteWholeFile(const std::string& name, const std::string& bytes);

// Reads a text file's first integer as DOS text input does: blanks, tabs and line ends before
// it are skipped; no number before the end of the file reads as 0; anything else that does not
// start a number, or a number that does not fit 16 bits, is error 106. The rest of that line
// is skipped.
int16_t ReadTextInteger(const std::string& name);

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

}  // namespace platform
