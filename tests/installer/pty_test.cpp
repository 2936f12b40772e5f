// The real installer program in a pseudo terminal: it waits for each question, takes the keys,
// copies, writes the batch files, ends with exit code 0, and gives the terminal back as it
// found it, also after Ctrl+C; a terminal smaller than 80 x 25 is refused before anything shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "installer_test_support.h"

namespace installer_test {
namespace {

struct Step {
  std::string wait_for;  // shown by the program (a single word: the terminal may split text)
  std::string keys;      // then typed
};

struct PtyRun {
  int status = -1;
  std::string output;
  bool timed_out = false;
  termios before{}, after{};
};

PtyRun RunInPty(const std::vector<std::string>& args, const std::vector<Step>& steps,
                unsigned short columns = 80, unsigned short rows = 25) {
  PtyRun run;
  winsize size{};
  size.ws_col = columns;
  size.ws_row = rows;
  // The modes of a fresh terminal, which the program must leave as it found them.
  int spare_master = -1, spare_slave = -1;
  if (::openpty(&spare_master, &spare_slave, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty failed";
    return run;
  }
  ::tcgetattr(spare_slave, &run.before);
  ::close(spare_slave);
  ::close(spare_master);
  int master = -1;
  pid_t child = ::forkpty(&master, nullptr, &run.before, &size);
  if (child < 0) {
    ADD_FAILURE() << "forkpty failed";
    return run;
  }
  if (child == 0) {
    ::setenv("TERM", "xterm", 1);
    std::string program = std::string(KSTX_BINARY_DIR) + "/installer/installer";
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }

  std::size_t seen = 0;  // output before this was searched by an earlier step
  auto read_some = [&](int timeout_ms) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return 0;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return -1;
    run.output.append(buffer, static_cast<std::size_t>(n));
    return 1;
  };
  for (const Step& step : steps) {
    for (int rounds = 0;; ++rounds) {
      std::size_t at = run.output.find(step.wait_for, seen);
      if (at != std::string::npos) {
        seen = at + step.wait_for.size();
        break;
      }
      if (rounds > 400 || read_some(50) < 0) {
        run.timed_out = true;
        break;
      }
    }
    if (run.timed_out) break;
    if (::write(master, step.keys.data(), step.keys.size()) < 0) break;
  }
  for (int rounds = 0; rounds < 400 && !run.timed_out; ++rounds) {
    int r = read_some(50);
    if (r < 0) break;
    if (r == 0 && ::waitpid(child, &run.status, WNOHANG) == child) {
      child = -1;
      break;
    }
  }
  ::tcgetattr(master, &run.after);
  if (child > 0) {
    if (run.timed_out) ::kill(child, SIGKILL);
    ::waitpid(child, &run.status, 0);
  }
  ::close(master);
  return run;
}

bool SameTerminalModes(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN];
}

TEST(InstallerInATerminal, InstallsAndRestoresTheTerminal) {
  TempFolder temp;
  fs::path a = temp.path() / "a", c = temp.path() / "c";
  fs::create_directories(a);
  fs::create_directories(c / "WINDOWS" / "DESKTOP");
  WriteBytes(a / "EMPTY.DAT", "");
  WriteBytes(a / "FULL.DAT", Pattern(4096, 7));
  WriteBytes(a / "LONG.DAT", Pattern(4097, 8));
  PtyRun run = RunInPty({"--no-wait", "--drive=A:" + a.string(), "--drive=C:" + c.string()},
                        {{"disk", "c"}, {"floppy", "a"}, {"confirm", "y"}, {"Windows:", "x"}});
  ASSERT_FALSE(run.timed_out) << run.output;
  ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  EXPECT_NE(run.output.find("KESTrix installation program closed\r\n"), std::string::npos);
  // The copy page reaches the terminal while the files are copied, before the batch file page
  // clears it (single words: the terminal may split text).
  const std::size_t batch = run.output.find("Creating");
  for (const char* word : {"Moving", "EMPTY.DAT", "FULL.DAT", "LONG.DAT", "4097"}) {
    EXPECT_LT(run.output.find(word), batch) << word << " never shown";
  }
  EXPECT_TRUE(SameTerminalModes(run.before, run.after));
  for (const char* name : {"EMPTY.DAT", "FULL.DAT", "LONG.DAT"}) {
    EXPECT_EQ(ReadBytes(c / "KSTX" / name), ReadBytes(a / name)) << name;
  }
  EXPECT_EQ(ReadBytes(c / "KSTX.BAT"), "C:\r\nCD\\\r\nCD KSTX\r\nKSTX.EXE\r\nCD\\");
  EXPECT_EQ(ReadBytes(c / "WINDOWS" / "DESKTOP" / "KESTrix.BAT"),
            "C:\r\nCD\\\r\nCD KSTX\r\nKSTX.EXE");
}

TEST(InstallerInATerminal, CtrlCRestoresTheTerminalAndWritesNothing) {
  TempFolder temp;
  PtyRun interrupted = RunInPty({"--no-wait", "--drive=C:" + temp.path().string()},
                                {{"disk", "c"}, {"floppy", "\x03"}});
  ASSERT_FALSE(interrupted.timed_out) << interrupted.output;
  ASSERT_TRUE(WIFSIGNALED(interrupted.status));
  EXPECT_EQ(WTERMSIG(interrupted.status), SIGINT);
  EXPECT_TRUE(SameTerminalModes(interrupted.before, interrupted.after));
  EXPECT_EQ(interrupted.output.find("Goodbye"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

TEST(InstallerInATerminal, ASmallTerminalIsRefusedBeforeAnythingIsWritten) {
  TempFolder temp;
  for (auto [columns, rows] : {std::pair<unsigned short, unsigned short>{79, 25}, {80, 24}}) {
    PtyRun run = RunInPty({"--no-wait", "--drive=C:" + temp.path().string()}, {}, columns, rows);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.output.find("needs at least 80 columns and 25 rows"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "the screen was touched";
    EXPECT_TRUE(SameTerminalModes(run.before, run.after));
  }
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

// The distribution files as the installer in the build folder finds them.
fs::path Distribution() {
  return fs::path(KSTX_BINARY_DIR) / "share" / "kstx" / "dist";
}

const std::vector<Step> kInstallOver = {
    {"disk", "c"}, {"floppy", "a"}, {"confirm", "y"}, {"overwrite", "y"}, {"Windows:", "x"}};

// Installing again over a contest folder keeps the files it replaces in a new backup folder
// each time, names that folder on its last page, and keeps no file whose contents are the same.
TEST(InstallerInATerminal, InstallingAgainKeepsTheContestInABackupFolder) {
  TempFolder temp;
  const fs::path c = temp.path() / "c", kstx = c / "KSTX";
  fs::create_directories(c);
  const std::vector<std::string> args = {"--no-wait", "--drive=A:" + Distribution().string(),
                                         "--drive=C:" + c.string()};
  PtyRun first =
      RunInPty(args, {{"disk", "c"}, {"floppy", "a"}, {"confirm", "y"}, {"Windows:", "x"}});
  ASSERT_FALSE(first.timed_out) << first.output;
  ASSERT_EQ(ReadBytes(kstx / "Active.zol"), ReadBytes(Distribution() / "Active.zol"));
  EXPECT_EQ(first.output.find("BACKUP"), std::string::npos);

  // A contest was run: its file, the results counter and a report.
  const std::string contest = Pattern(3078, 11);
  WriteBytes(kstx / "Active.zol", contest);
  WriteBytes(kstx / "TFile.num", "1");
  WriteBytes(kstx / "ZOL0001.txt", "the first report");

  PtyRun second = RunInPty(args, kInstallOver);
  ASSERT_FALSE(second.timed_out) << second.output;
  ASSERT_TRUE(WIFEXITED(second.status));
  EXPECT_EQ(WEXITSTATUS(second.status), 0);
  EXPECT_NE(second.output.find("C:\\KSTX\\BACKUP.001"), std::string::npos) << second.output;
  EXPECT_EQ(Names(kstx / "BACKUP.001"), (std::set<std::string>{"Active.zol", "TFile.num"}));
  EXPECT_EQ(ReadBytes(kstx / "BACKUP.001" / "Active.zol"), contest);
  EXPECT_EQ(ReadBytes(kstx / "BACKUP.001" / "TFile.num"), "1");
  EXPECT_EQ(ReadBytes(kstx / "ZOL0001.txt"), "the first report");
  EXPECT_EQ(ReadBytes(kstx / "Active.zol"), ReadBytes(Distribution() / "Active.zol"));

  // Nothing differs now: no backup folder, and the last page does not speak of one.
  PtyRun third = RunInPty(args, kInstallOver);
  ASSERT_FALSE(third.timed_out) << third.output;
  EXPECT_EQ(third.output.find("BACKUP"), std::string::npos) << third.output;
  EXPECT_FALSE(fs::exists(kstx / "BACKUP.002"));

  // Another contest: the next run gets a folder of its own.
  WriteBytes(kstx / "Active.zol", contest);
  PtyRun fourth = RunInPty(args, kInstallOver);
  ASSERT_FALSE(fourth.timed_out) << fourth.output;
  EXPECT_NE(fourth.output.find("C:\\KSTX\\BACKUP.002"), std::string::npos) << fourth.output;
  EXPECT_EQ(Names(kstx / "BACKUP.002"), std::set<std::string>{"Active.zol"});
  EXPECT_EQ(ReadBytes(kstx / "BACKUP.001" / "Active.zol"), contest);
}

// A real full disk (a small tmpfs as drive C:, which needs root): the installation stops with
// the file named and exit code 2; every file is the new one whole or the old one, and no
// temporary file is left.
TEST(InstallerInATerminal, AFullDiskStopsTheInstallation) {
  if (geteuid() != 0) {
    if (std::getenv("CI") != nullptr) FAIL() << "mounting a small tmpfs needs root";
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  TempFolder temp;
  const fs::path c = temp.path() / "c", kstx = c / "KSTX";
  fs::create_directories(c);
  ASSERT_EQ(mount("tmpfs", c.c_str(), "tmpfs", 0, "size=12k"), 0) << std::strerror(errno);
  fs::create_directories(kstx);
  const std::string contest = Pattern(3078, 12);
  WriteBytes(kstx / "Active.zol", contest);
  PtyRun run =
      RunInPty({"--no-wait", "--drive=A:" + Distribution().string(), "--drive=C:" + c.string()},
               {{"disk", "c"}, {"floppy", "a"}, {"confirm", "y"}, {"overwrite", "y"}});
  const std::set<std::string> left = Names(kstx);
  std::map<std::string, std::string> bytes;
  for (const std::string& name : left) {
    if (fs::is_regular_file(kstx / name)) bytes[name] = ReadBytes(kstx / name);
  }
  umount2(c.c_str(), MNT_DETACH);
  ASSERT_FALSE(run.timed_out) << run.output;
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 2);
  EXPECT_NE(run.output.find("full"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("aborted"), std::string::npos) << run.output;
  EXPECT_EQ(bytes.count("KSTX.BAT"), 0u);
  for (const auto& [name, contents] : bytes) {
    EXPECT_NE(name.rfind(".kstx-install-", 0), 0u) << "a temporary file is left";
    if (name == "Active.zol") {
      EXPECT_TRUE(contents == contest || contents == ReadBytes(Distribution() / name)) << name;
    } else {
      EXPECT_EQ(contents, ReadBytes(Distribution() / name)) << name;
    }
  }
}

}  // namespace
}  // namespace installer_test
