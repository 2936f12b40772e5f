#include "files/files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

#include "support/scratch_dir.h"

namespace {

// Runs each test in a fresh folder of its own.
class Files : public ::testing::Test {
 protected:
  static void Put(const std::string& name, const std::string& bytes) {
    WriteFileBytes(name, bytes);
  }
  static std::string Get(const std::string& name) { return ReadFileBytes(name); }
  ScratchDir dir_;
};

// The one mapping from a failed call's errno to the error number the user is told, by what the
// call was doing: a device failure is a read error only while reading, and a full disk or a
// denied access is the same whatever the call.
TEST(ErrorNumbers, FollowWhatTheFailedCallWasDoing) {
  using files::FileOperation;
  struct Case {
    int err;
    int read, name, write;
  };
  const Case cases[] = {
      {ENOENT, 2, 2, 101},     {ENOTDIR, 3, 3, 101},   {EMFILE, 4, 4, 101},
      {ENFILE, 4, 4, 101},     {EACCES, 5, 5, 5},      {EPERM, 5, 5, 5},
      {EROFS, 5, 5, 5},        {EISDIR, 5, 5, 5},      {ENOSPC, 101, 101, 101},
      {EDQUOT, 101, 101, 101}, {EFBIG, 101, 101, 101}, {EIO, 100, 101, 101},
      {ELOOP, 100, 101, 101},  {EBUSY, 100, 101, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.err));
    EXPECT_EQ(files::ErrorNumberFromErrno(FileOperation::Read, c.err), c.read);
    EXPECT_EQ(files::ErrorNumberFromErrno(FileOperation::Name, c.err), c.name);
    EXPECT_EQ(files::ErrorNumberFromErrno(FileOperation::Write, c.err), c.write);
  }
}

TEST_F(Files, TextIntegerReadsLikeDosTextInput) {
  const struct {
    const char* content;
    int value;
  } cases[] = {{"2\r\n", 2},     {"   \t3\r\n", 3}, {"\r\n\r\n  1 rest of line", 1},
               {"", 0},          {"  \r\n", 0},     {"-17", -17},
               {"32767", 32767}, {"-32768", -32768}};
  for (const auto& c : cases) {
    Put("Port.num", c.content);
    EXPECT_EQ(files::ReadTextInteger("Port.num"), c.value) << '"' << c.content << '"';
    // The unchecked reading (kstx's look at Port.num before start-up) reads the same.
    const std::string text = c.content;
    EXPECT_EQ(files::ParseTextInteger(std::vector<uint8_t>(text.begin(), text.end())),
              std::optional<int16_t>(c.value))
        << '"' << c.content << '"';
  }
}

TEST_F(Files, TextIntegerErrors) {
  for (const char* bad : {"x1\r\n", "12a\r\n", "32768", "-", "1.5"}) {
    Put("TFile.num", bad);
    EXPECT_EXIT(files::ReadTextInteger("TFile.num"), ::testing::ExitedWithCode(106),
                "Runtime error 106.*TFile.num")
        << bad;
    const std::string text = bad;
    EXPECT_FALSE(files::ParseTextInteger(std::vector<uint8_t>(text.begin(), text.end()))) << bad;
  }
  EXPECT_EXIT(files::ReadTextInteger("Missing.num"), ::testing::ExitedWithCode(2),
              "Runtime error 2 .*Missing.num");
}

TEST_F(Files, RecordReadNeedsAWholeRecord) {
  Put("Rules.dat", std::string(12, 'x'));
  EXPECT_EQ(files::ReadFirstRecord("Rules.dat", 11).size(), 11u);
  Put("Rules.dat", std::string(10, 'x'));
  EXPECT_EXIT(files::ReadFirstRecord("Rules.dat", 11), ::testing::ExitedWithCode(100),
              "Runtime error 100.*Rules.dat");
  EXPECT_EXIT(files::ReadFirstRecord("Nothing.dat", 11), ::testing::ExitedWithCode(2),
              "Nothing.dat");
}

// DOS answers "access denied" for a name that is not a file; a named pipe must not hold the
// program up waiting for a writer.
TEST_F(Files, OnlyRegularFilesAreRead) {
  ASSERT_EQ(::mkdir("Rules.dat", 0755), 0);
  ASSERT_EQ(::mkfifo("Active.zol", 0644), 0);
  for (const char* name : {"Rules.dat", "Active.zol", "/dev/zero"}) {
    EXPECT_EXIT(files::ReadFirstRecord(name, 11), ::testing::ExitedWithCode(5),
                std::string("Runtime error 5 \\(file access denied\\): ") + name)
        << name;
    EXPECT_EXIT(files::ReadTextInteger(name), ::testing::ExitedWithCode(5), name) << name;
  }
  std::vector<uint8_t> bytes;
  int why = 0;
  EXPECT_FALSE(files::ReadRegularFile("Active.zol", bytes, 10, &why));
  EXPECT_EQ(why, files::kNotRegularFile);
  EXPECT_EQ(files::DescribeReadFailure(why), "not a regular file");
}

TEST_F(Files, NamesAreFoundInAnyCase) {
  Put("RULES.DAT", std::string(11, 'r'));
  EXPECT_EQ(files::ResolveFileName("Rules.dat"), "RULES.DAT");
  EXPECT_EQ(files::ReadFirstRecord("Rules.dat", 11), std::vector<uint8_t>(11, 'r'));
  files::WriteWholeFile("Rules.dat", std::string(11, 's'));  // replaces the file it found
  EXPECT_EQ(Get("RULES.DAT"), std::string(11, 's'));
  EXPECT_NE(access("Rules.dat", F_OK), 0);
}

TEST_F(Files, SavesReplaceTheFileWhole) {
  Put("Active.zol", std::string(3078, 'a'));
  files::WriteWholeFile("Active.zol", std::string(3078, 'b'));
  EXPECT_EQ(Get("Active.zol"), std::string(3078, 'b'));
  files::WriteWholeFile("Port.num", "1\r\n");
  EXPECT_EQ(Get("Port.num"), "1\r\n");
  // No temporary file is left behind.
  EXPECT_EQ(std::system("test -z \"$(ls -A | grep -v -e Active.zol -e Port.num)\""), 0);
}

TEST_F(Files, SaveIntoAnUnwritableFolderFailsAndKeepsTheOldFile) {
  Put("Rules.dat", "old");
  ASSERT_EQ(chmod(".", 0555), 0);
  ASSERT_EQ(chmod("Rules.dat", 0444), 0);
  // As root the folder's mode would not stop the save: drop to an ordinary user first.
  auto save = [] {
    if (geteuid() == 0 && setuid(65534) != 0) std::exit(99);
    files::WriteWholeFile("Rules.dat", "new");
  };
  EXPECT_EXIT(save(), ::testing::ExitedWithCode(5), "Runtime error 5 .*Rules.dat");
  ASSERT_EQ(chmod(".", 0755), 0);
  EXPECT_EQ(Get("Rules.dat"), "old");
}

// The uid and gid of the ordinary user the cases that need one run as.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Becomes the ordinary user nobody when running as root; an ordinary user stays who it is.
void BecomeOrdinaryUser() {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) std::exit(99);
}

// The real calls, except the failures a case asks for.
class FailingCalls : public files::FileCalls {
 public:
  int write_error = 0;    // after the first 100 bytes every write fails with this
  int sync_error = 0;     // every fsync of a file fails with this
  int reserve_error = 0;  // reserving room fails with this
  std::vector<std::string> log;

  ssize_t Write(int fd, const void* data, size_t size) override {
    if (write_error != 0 && written_ >= 100) {
      errno = write_error;
      return -1;
    }
    const ssize_t n =
        FileCalls::Write(fd, data, write_error != 0 ? std::min<size_t>(size, 100) : size);
    if (n > 0) written_ += static_cast<size_t>(n);
    return n;
  }
  int Sync(int fd) override {
    struct stat st {};
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    log.push_back(folder ? "sync folder" : "sync file");
    if (sync_error != 0 && !folder) {
      errno = sync_error;
      return -1;
    }
    return FileCalls::Sync(fd);
  }
  int Reserve(int fd, off_t size) override {
    if (reserve_error != 0) {
      errno = reserve_error;
      return -1;
    }
    return FileCalls::Reserve(fd, size);
  }
  int Rename(const char* from, const char* to) override {
    log.push_back("rename");
    return FileCalls::Rename(from, to);
  }

 private:
  size_t written_ = 0;
};

// Every name in the folder that a save may have left: its temporary files.
std::set<std::string> SaveLeftovers(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".kstx-save-", 0) == 0) names.insert(name);
  }
  return names;
}

struct FileState {
  std::string bytes;
  bool link = false;
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  ino_t inode = 0;
};

FileState StateOf(const std::string& name) {
  FileState state;
  state.bytes = ReadFileBytes(name);
  struct stat st {};
  if (lstat(name.c_str(), &st) == 0) state.link = S_ISLNK(st.st_mode);
  if (stat(name.c_str(), &st) == 0) {
    state.mode = st.st_mode & 07777;
    state.uid = st.st_uid;
    state.gid = st.st_gid;
    state.inode = st.st_ino;
  }
  return state;
}

// Saves Active.zol in each way a user's contest folder may be set up, in a child process (as
// the ordinary user nobody where the case needs another user, also when the tests run as root),
// then looks at what is on the disk.
TEST_F(Files, SavesRespectWhatTheUserSetUp) {
  const std::string old_bytes(3078, 'o');
  const std::string new_bytes(3078, 'n');
  struct Case {
    const char* name;
    bool ordinary_user;  // runs as nobody
    std::function<void()> arrange;
    std::function<void(FailingCalls&)> fail;
    int exit_code;
    const char* report;  // what stderr must show
    std::function<void(const FileState& before, const FileState& after)> check;
    bool needs_root = false;  // to give a file to another user
  };
  // As root the file goes to the ordinary user the case runs as; an ordinary user has it.
  const auto give_to_nobody = [](const char* path, mode_t mode) {
    if (geteuid() == 0) {
      ASSERT_EQ(chown(path, kNobody, kNogroup), 0);
    }
    ASSERT_EQ(chmod(path, mode), 0);
  };
  const Case cases[] = {
      {"a symbolic link: its target is replaced, in its own folder, and the link stays", false,
       [&] {
         std::filesystem::create_directory("store");
         Put("store/contest.zol", old_bytes);
         std::filesystem::remove("Active.zol");
         std::filesystem::create_symlink("store/contest.zol", "Active.zol");
       },
       nullptr, 0, "",
       [&](const FileState&, const FileState& after) {
         EXPECT_TRUE(after.link);
         EXPECT_EQ(Get("store/contest.zol"), new_bytes);
         EXPECT_EQ(SaveLeftovers("store"), std::set<std::string>{});
       }},
      {"mode 0444: the user may not write it: error 5, and the file stays untouched", true,
       [&] {
         give_to_nobody(".", 0755);
         give_to_nobody("Active.zol", 0444);
       },
       nullptr, 5, "Runtime error 5 \\(file access denied\\): Active.zol",
       [&](const FileState& before, const FileState& after) {
         EXPECT_EQ(after.bytes, old_bytes);
         EXPECT_EQ(after.inode, before.inode);
         EXPECT_EQ(after.mode, 0444u);
       }},
      {"mode 0664: the group keeps its write permission", false,
       [&] { ASSERT_EQ(chmod("Active.zol", 0664), 0); }, nullptr, 0, "",
       [&](const FileState&, const FileState& after) {
         EXPECT_EQ(after.bytes, new_bytes);
         EXPECT_EQ(after.mode, 0664u);
       }},
      {"another owner and group: kept, as the process may give them", false,
       [&] { give_to_nobody("Active.zol", 0640); }, nullptr, 0, "",
       [&](const FileState&, const FileState& after) {
         EXPECT_EQ(after.bytes, new_bytes);
         EXPECT_EQ(after.uid, kNobody);
         EXPECT_EQ(after.gid, kNogroup);
         EXPECT_EQ(after.mode, 0640u);
       },
       true},
      {"a folder without create rights: the writable file is rewritten in place", true,
       [&] {
         give_to_nobody("Active.zol", 0644);
         ASSERT_EQ(chmod(".", 0555), 0);
       },
       nullptr, 0, "",
       [&](const FileState& before, const FileState& after) {
         EXPECT_EQ(after.bytes, new_bytes);
         EXPECT_EQ(after.inode, before.inode);
       }},
      {"a folder without create rights, and no room: the file stays as it was", true,
       [&] {
         Put("Active.zol", "short");  // the new bytes need more room than the old
         give_to_nobody("Active.zol", 0644);
         ASSERT_EQ(chmod(".", 0555), 0);
       },
       [](FailingCalls& calls) { calls.reserve_error = ENOSPC; }, 101,
       "Runtime error 101 \\(disk write error\\): Active.zol",
       [&](const FileState&, const FileState& after) { EXPECT_EQ(after.bytes, "short"); }},
      {"a full disk: the old file survives, and no temporary file is left", false, nullptr,
       [](FailingCalls& calls) { calls.write_error = ENOSPC; }, 101,
       "Runtime error 101 \\(disk write error\\): Active.zol",
       [&](const FileState& before, const FileState& after) {
         EXPECT_EQ(after.bytes, old_bytes);
         EXPECT_EQ(after.inode, before.inode);
       }},
      {"a failing device (fsync EIO): the old file survives, and no temporary file is left", false,
       nullptr, [](FailingCalls& calls) { calls.sync_error = EIO; }, 101,
       "Runtime error 101 \\(disk write error\\): Active.zol",
       [&](const FileState& before, const FileState& after) {
         EXPECT_EQ(after.bytes, old_bytes);
         EXPECT_EQ(after.inode, before.inode);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) {
      std::printf("not run (only root may give a file to another user): %s\n", c.name);
      continue;
    }
    ScratchDir dir;
    Put("Active.zol", old_bytes);
    if (c.arrange) c.arrange();
    if (::testing::Test::HasFatalFailure()) return;
    const FileState before = StateOf("Active.zol");
    auto save = [&] {
      if (c.ordinary_user) BecomeOrdinaryUser();
      FailingCalls calls;
      if (c.fail) c.fail(calls);
      files::SetFileCalls(&calls);
      files::WriteWholeFile("Active.zol", new_bytes);
      std::exit(0);
    };
    EXPECT_EXIT(save(), ::testing::ExitedWithCode(c.exit_code), c.report);
    c.check(before, StateOf("Active.zol"));
    EXPECT_EQ(SaveLeftovers("."), std::set<std::string>{});
    chmod(".", 0755);
  }
}

TEST_F(Files, ASaveIntoANamedPipeIsRefusedAtOnceAndThePipeStays) {
  ASSERT_EQ(mkfifo("Active.zol", 0644), 0);
  EXPECT_EXIT(files::WriteWholeFile("Active.zol", std::string(3078, 'n')),
              ::testing::ExitedWithCode(5), "Runtime error 5 \\(file access denied\\): Active.zol");
  struct stat st {};
  ASSERT_EQ(lstat("Active.zol", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(SaveLeftovers("."), std::set<std::string>{});
}

TEST_F(Files, ASaveFlushesTheFileAndThenTheFolderAfterItsRename) {
  Put("Port.num", "1\r\n");
  FailingCalls calls;
  files::SetFileCalls(&calls);
  files::WriteWholeFile("Port.num", "2\r\n");
  files::SetFileCalls(nullptr);
  EXPECT_EQ(calls.log, (std::vector<std::string>{"sync file", "rename", "sync folder"}));
  EXPECT_EQ(Get("Port.num"), "2\r\n");
}

TEST_F(Files, LeftoversOfInterruptedSavesAreRemovedAndNothingElse) {
  for (const char* name : {".kstx-save-a1B2c3", ".kstx-save-XXXXXX", "Active.zol",
                           ".kstx-save-toolong", ".kstx-save-", "kstx-save-abcdef"}) {
    Put(name, "x");
  }
  std::filesystem::create_directory(".kstx-save-folder");
  files::RemoveSaveLeftovers(".");
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(".")) {
    names.insert(e.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"Active.zol", ".kstx-save-toolong", ".kstx-save-",
                                          "kstx-save-abcdef", ".kstx-save-folder"}));
}

TEST_F(Files, PendingErrorEndsTheNextCheckedOperation) {
  Put("Port.num", "1\r\n");
  files::SetPendingFileError(2, "FNTIMG.DAT");
  EXPECT_TRUE(files::HavePendingFileError());
  EXPECT_EXIT(files::ReadTextInteger("Port.num"), ::testing::ExitedWithCode(2),
              "Runtime error 2 .*FNTIMG.DAT");
}

}  // namespace
