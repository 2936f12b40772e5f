// Every step a collection takes with its journal, crossed with every file call that can fail on
// the way: what the user is told (the run-time error report and its exit code), and that the
// journal left on the disk still holds everything it held before the step. A failure ends the
// program before the next unit is reset, so what the journal holds is all that is needed to take
// the collection up again.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "contest/collection_journal.h"
#include "files/files.h"
#include "files/journal_file.h"
#include "support/scratch_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The real calls, except one, which fails with err. A failing write first writes a few bytes,
// as a disk that fills up in the middle of a record does.
class OneCallFails : public files::FileCalls {
 public:
  OneCallFails(std::string call, int err) : call_(std::move(call)), err_(err) {}

  int Open(const char* path, int flags, mode_t mode) override {
    if (call_ == "open" && (flags & O_DIRECTORY) == 0) return Fail();
    return FileCalls::Open(path, flags, mode);
  }
  ssize_t Write(int fd, const void* data, size_t size) override {
    if (call_ != "write") return FileCalls::Write(fd, data, size);
    if (!wrote_ && size > 5) {
      wrote_ = true;
      return FileCalls::Write(fd, data, 5);
    }
    return Fail();
  }
  int Sync(int fd) override {
    struct stat st {};
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (call_ == (folder ? "folder sync" : "fsync")) return Fail();
    return FileCalls::Sync(fd);
  }
  int Rename(const char* from, const char* to) override {
    if (call_ == "rename") return Fail();
    return FileCalls::Rename(from, to);
  }
  int Unlink(const char* path) override {
    if (call_ == "unlink") return Fail();
    return FileCalls::Unlink(path);
  }

 private:
  int Fail() {
    errno = err_;
    return -1;
  }
  std::string call_;
  int err_;
  bool wrote_ = false;
};

std::array<uint8_t, 32> Table(uint8_t first) {
  std::array<uint8_t, 32> t{};
  for (size_t s = 0; s < t.size(); ++s) t[s] = static_cast<uint8_t>(first + s);
  return t;
}

Bytes Joined(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& r : records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

void Put(const std::string& name, const Bytes& bytes) {
  WriteFileBytes(name, std::string(bytes.begin(), bytes.end()));
}

Bytes Get(const std::string& name) {
  const std::string s = ReadFileBytes(name);
  return Bytes(s.begin(), s.end());
}

bool Exists(const std::string& name) {
  return std::filesystem::exists(name);
}

// A collection of two pilots, as far as the journal has it before each step.
const Bytes kStart = contest::JournalStartRecord(-1234, 31000, 2, 0x89ABCDEFu, 1);
const Bytes kPilot1 = Joined(
    {kStart, contest::JournalDownloadedRecord(1, 40, Table(1)), contest::JournalPassedRecord(1)});
const Bytes kPilot2Read = contest::JournalDownloadedRecord(2, 32767, Table(50));
const Bytes kAllPassed = Joined({kPilot1, kPilot2Read, contest::JournalPassedRecord(2)});
const Bytes kFinishing = Joined({kAllPassed, contest::JournalFinishingRecord(8, 0x01234567u)});

struct Step {
  const char* name;
  Bytes before;  // Active.jnl before the step (none when empty)
  std::function<void()> run;
  std::vector<std::string> calls;  // the calls of the table it makes
  // What is on the disk after the step worked, and after it failed.
  std::function<void()> worked;
  std::function<void()> failed;
};

// The journal decodes, and the pilots it passed before the step are still passed, with their
// figures; the record being written is there whole or not at all.
void HoldsAtLeast(const Bytes& before, const Bytes& record) {
  const Bytes now = Get(contest::kJournalFileName);
  ASSERT_GE(now.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end(), now.begin()));
  const contest::CollectionJournal was = contest::DecodeCollectionJournal(before);
  const contest::CollectionJournal is = contest::DecodeCollectionJournal(now);
  ASSERT_EQ(is.State, contest::CollectionJournal::Status::Usable);
  EXPECT_TRUE(is.WholeSize == before.size() || is.WholeSize == before.size() + record.size());
  EXPECT_EQ(is.NextPilot(), was.NextPilot());
  ASSERT_GE(is.Pilots.size(), was.Pilots.size());
  for (size_t i = 0; i < was.Pilots.size(); ++i) {
    EXPECT_EQ(is.Pilots[i].AmmoUsed, was.Pilots[i].AmmoUsed);
    EXPECT_EQ(is.Pilots[i].HitTable, was.Pilots[i].HitTable);
  }
}

TEST(JournalFaults, EveryStepCrossedWithEveryCallThatCanFail) {
  const Bytes finish = contest::JournalFinishingRecord(8, 0x01234567u);
  const Step steps[] = {
      {"start a collection",
       {},
       [] { files::CreateJournal(contest::kJournalFileName, kStart); },
       {"open", "write", "fsync", "folder sync"},
       [] { EXPECT_EQ(Get(contest::kJournalFileName), kStart); },
       // Nothing was begun and no unit touched: no journal, not even a part of one.
       [] { EXPECT_FALSE(Exists(contest::kJournalFileName)); }},
      {"record a downloaded unit before its reset",
       kPilot1,
       [] { files::AppendToJournal(contest::kJournalFileName, kPilot1.size(), kPilot2Read); },
       {"open", "write", "fsync"},
       [] {
         EXPECT_EQ(Get(contest::kJournalFileName), Joined({kPilot1, kPilot2Read}));
       },
       [] { HoldsAtLeast(kPilot1, kPilot2Read); }},
      {"record the report's number",
       kAllPassed,
       [&] { files::AppendToJournal(contest::kJournalFileName, kAllPassed.size(), finish); },
       {"open", "write", "fsync"},
       [] { EXPECT_EQ(Get(contest::kJournalFileName), kFinishing); },
       [&] { HoldsAtLeast(kAllPassed, finish); }},
      {"remove the journal of a finished collection",
       kFinishing,
       [] { files::RemoveJournal(contest::kJournalFileName); },
       {"unlink", "folder sync"},
       [] { EXPECT_FALSE(Exists(contest::kJournalFileName)); },
       [] { EXPECT_EQ(Get(contest::kJournalFileName), kFinishing); }},
      {"set a damaged journal aside",
       kFinishing,
       [] { files::RenameJournal(contest::kJournalFileName, contest::kDamagedJournalFileName); },
       {"rename", "folder sync"},
       [] {
         EXPECT_FALSE(Exists(contest::kJournalFileName));
         EXPECT_EQ(Get(contest::kDamagedJournalFileName), kFinishing);
       },
       [] {
         EXPECT_EQ(Get(contest::kJournalFileName), kFinishing);
         EXPECT_FALSE(Exists(contest::kDamagedJournalFileName));
       }},
  };
  struct Call {
    const char* name;
    int err;
    int exit_code;  // what the user is told when a step fails in it
  };
  // A folder that cannot be flushed fails no step: the journal's own bytes are on the disk by
  // then (see SyncFolder).
  const Call calls[] = {
      {"open", EACCES, files::kErrAccessDenied}, {"write", ENOSPC, files::kErrDiskWrite},
      {"fsync", EIO, files::kErrDiskWrite},      {"rename", EIO, files::kErrDiskWrite},
      {"unlink", EIO, files::kErrDiskWrite},     {"folder sync", EIO, 0},
  };
  for (const Step& step : steps) {
    for (const Call& call : calls) {
      SCOPED_TRACE(std::string(step.name) + ", " + call.name + " failing");
      ScratchDir dir;
      if (!step.before.empty()) Put(contest::kJournalFileName, step.before);
      const bool made =
          std::find(step.calls.begin(), step.calls.end(), call.name) != step.calls.end();
      const int code = made ? call.exit_code : 0;
      const std::string told =
          code == 0
              ? std::string()
              : "Runtime error " + std::to_string(code) + " \\(" +
                    (code == files::kErrAccessDenied ? "file access denied" : "disk write error") +
                    "\\): Active.jnl";
      EXPECT_EXIT(
          {
            OneCallFails failing(call.name, call.err);
            files::SetFileCalls(&failing);
            step.run();
            std::exit(0);
          },
          ::testing::ExitedWithCode(code), told);
      if (code == 0) {
        step.worked();
      } else {
        step.failed();
      }
      // No temporary file or stray name is left beside the journal.
      for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        EXPECT_TRUE(name == contest::kJournalFileName || name == contest::kDamagedJournalFileName)
            << name;
      }
    }
  }
}

}  // namespace
