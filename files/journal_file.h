// Journal files: a file in the current directory that grows record by record, each record on
// the disk before the call that wrote it returns. Every system call goes through the file calls
// of files.h (CurrentFileCalls), so that tests can make any of them fail. A failure ends the
// program with the run-time error report of a failed file operation, as every checked file
// operation does, its number from ErrorNumberFromErrno: opening, creating, removing and renaming
// change the folder's names (FileOperation::Name), writing and flushing the bytes are writes.
// A folder that cannot be flushed is no failure (see SyncFolder).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace files {

// What the name is in the folder (looked up as ResolveFileName does), the name itself and not
// what a link points to: a journal is only ever a regular file of its own.
enum class JournalFileKind { Missing, Regular, Other };
JournalFileKind KindOfJournalFile(const std::string& name);

// Creates the file (replacing any regular file of that name; a link of that name, even one
// that points nowhere, is never followed and ends the program) holding these bytes, flushes it to
// the disk, then the folder, so that the new name survives a power cut as well.
void CreateJournal(const std::string& name, const std::vector<uint8_t>& bytes);

// Cuts the file back to its first keep bytes (a record a crash cut short goes), appends these
// bytes and flushes the file to the disk.
void AppendToJournal(const std::string& name, size_t keep, const std::vector<uint8_t>& bytes);

// Removes the file and flushes the folder. A file that is already gone is no error.
void RemoveJournal(const std::string& name);

// Renames the file (replacing any file of the new name) and flushes the folder.
void RenameJournal(const std::string& name, const std::string& new_name);

}  // namespace files
