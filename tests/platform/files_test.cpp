/*
 * Checks how the data files are read and saved under DOS rules: number parsing, whole records,
 * names in any case and runtime errors that end the program. Each test works by relative names in
 * its own scratch folder. A failing call exits the process, so it runs inside EXPECT_EXIT, which
 * looks at the exit code and the message from a child process while the test itself goes on.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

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

TEST_F(Files, TextIntegerReadsLikeDosTextInput) {
  // Blanks and empty lines before the number are skipped, and reading stops at the blank after it.
  // A file with no number at all gives 0, not an error.
  const struct {
    const char* content;
    int value;
  } cases[] = {{"2\r\n", 2},     {"   \t3\r\n", 3}, {"\r\n\r\n  1 rest of line", 1},
               {"", 0},          {"  \r\n", 0},     {"-17", -17},
               {"32767", 32767}, {"-32768", -32768}};
  for (const auto& c : cases) {
    Put("Port.num", c.content);
    EXPECT_EQ(platform::ReadTextInteger("Port.num"), c.value) << '"' << c.content << '"';
  }
}

TEST_F(Files, TextIntegerErrors) {
  // The number must fit 16 signed bits, so 32768 fails where 32767 is read. A letter or point
  // directly after the digits is an error, unlike a blank.
  for (const char* bad : {"x1\r\n", "12a\r\n", "32768", "-", "1.5"}) {
    Put("TFile.num", bad);
    EXPECT_EXIT(platform::ReadTextInteger("TFile.num"), ::testing::ExitedWithCode(106),
                "Runtime error 106.*TFile.num")
        << bad;
  }
  EXPECT_EXIT(platform::ReadTextInteger("Missing.num"), ::testing::ExitedWithCode(2),
              "Runtime error 2 .*Missing.num");
}

TEST_F(Files, RecordReadNeedsAWholeRecord) {
  // One byte too many is no error: the first 11 are returned. One too few is error 100.
  Put("Rules.dat", std::string(12, 'x'));
  EXPECT_EQ(platform::ReadFirstRecord("Rules.dat", 11).size(), 11u);
  Put("Rules.dat", std::string(10, 'x'));
  EXPECT_EXIT(platform::ReadFirstRecord("Rules.dat", 11), ::testing::ExitedWithCode(100),
              "Runtime error 100.*Rules.dat");
  EXPECT_EXIT(platform::ReadFirstRecord("Nothing.dat", 11), ::testing::ExitedWithCode(2),
              "Nothing.dat");
}

// DOS answers "access denied" for a name that is not a file; a named pipe must not hold the
// program up waiting for a writer.
TEST_F(Files, OnlyRegularFilesAreRead) {
  ASSERT_EQ(::mkdir("Rules.dat", 0755), 0);
  ASSERT_EQ(::mkfifo("Active.zol", 0644), 0);
  for (const char* name : {"Rules.dat", "Active.zol", "/dev/zero"}) {
    EXPECT_EXIT(platform::ReadFirstRecord(name, 11), ::testing::ExitedWithCode(5),
                std::string("Runtime error 5 \\(file access denied\\): ") + name)
        << name;
    EXPECT_EXIT(platform::ReadTextInteger(name), ::testing::ExitedWithCode(5), name) << name;
  }
  // ReadRegularFile reports the same refusal through its result and the reason code, without
  // ending the program.
  std::vector<uint8_t> bytes;
  int why = 0;
  EXPECT_FALSE(platform::ReadRegularFile("Active.zol", bytes, 10, &why));
  EXPECT_EQ(why, platform::kNotRegularFile);
  EXPECT_EQ(platform::DescribeReadFailure(why), "not a regular file");
}

TEST_F(Files, NamesAreFoundInAnyCase) {
  Put("RULES.DAT", std::string(11, 'r'));
  EXPECT_EQ(platform::ResolveFileName("Rules.dat"), "RULES.DAT");
  EXPECT_EQ(platform::ReadFirstRecord("Rules.dat", 11), std::vector<uint8_t>(11, 'r'));
  platform::WriteWholeFile("Rules.dat", std::string(11, 's'));  // replaces the file it found
  EXPECT_EQ(Get("RULES.DAT"), std::string(11, 's'));
  EXPECT_NE(access("Rules.dat", F_OK), 0);
}

TEST_F(Files, SavesReplaceTheFileWhole) {
  Put("Active.zol", std::string(3078, 'a'));
  platform::WriteWholeFile("Active.zol", std::string(3078, 'b'));
  EXPECT_EQ(Get("Active.zol"), std::string(3078, 'b'));
  platform::WriteWholeFile("Port.num", "1\r\n");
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
    // This runs in the child process, so the test itself keeps its user. Exit code 99 keeps a
    // failed change of user from passing as the expected 5.
    if (geteuid() == 0 && setuid(65534) != 0) std::exit(99);
    platform::WriteWholeFile("Rules.dat", "new");
  };
  EXPECT_EXIT(save(), ::testing::ExitedWithCode(5), "Runtime error 5 .*Rules.dat");
  // The folder must be writable again before its entries can be removed.
  ASSERT_EQ(chmod(".", 0755), 0);
  EXPECT_EQ(Get("Rules.dat"), "old");
}

TEST_F(Files, PendingErrorEndsTheNextCheckedOperation) {
  Put("Port.num", "1\r\n");
  // Port.num is readable, so the exit can only come from the error set beforehand; the message
  // names FNTIMG.DAT, not the file being read.
  platform::SetPendingFileError(2, "FNTIMG.DAT");
  EXPECT_TRUE(platform::HavePendingFileError());
  EXPECT_EXIT(platform::ReadTextInteger("Port.num"), ::testing::ExitedWithCode(2),
              "Runtime error 2 .*FNTIMG.DAT");
}

}  // namespace
