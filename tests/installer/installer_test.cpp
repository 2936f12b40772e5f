// The installation program on a scripted console and temporary drive folders: the pages with
// their texts, attributes and positions, the keys, the copies and the batch files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "installer/drives.h"
#include "installer/installer.h"
#include "installer_test_support.h"
#include "scripted_console.h"

namespace installer_test {
namespace {

using installer::kBannerAttribute;
using installer::kDriveAttribute;
using installer::kGoodbyeAttribute;
using installer::kPageAttribute;
using installer::kQuestionAttribute;

const std::string kBanner = " Quorvel KESTRIX INTERFACE INSTALLATION ";
const std::string kQuitHint = " (press \"Q\" to quit without installing) ";
const std::string kIndent(20, ' ');
const std::string kCopying = kIndent + "Copying ";
const std::string kAborted = kIndent + "Install aborted";

std::string Batch(const std::string& drive, bool root) {
  std::string text = drive + ":\r\nCD\\\r\nCD KSTX\r\nKSTX.EXE";
  return root ? text + "\r\nCD\\" : text;
}

// A whole row: the text and blanks up to column 80.
std::string Row(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

Page BannerPage() {
  Page page(kPageAttribute);
  page.Put(22, 5, kBanner, kBannerAttribute);
  return page;
}

Page TargetQuestionPage() {
  Page page = BannerPage();
  page.Put(38, 24, kQuitHint, kQuestionAttribute)
      .Put(22, 7, "Install to which hard disk [e.g \"C\"] ?", kQuestionAttribute);
  return page;
}

Page SourceQuestionPage(char target) {
  Page page = BannerPage();
  page.Put(38, 24, kQuitHint, kQuestionAttribute)
      .Put(19, 7, "Installation to drive ", kPageAttribute)
      .Put(41, 7, std::string(" ") + target + ":", kDriveAttribute)
      .Put(44, 7, " requested", kPageAttribute)
      .Put(19, 9, "Install from which floppy drive [e.g \"A\"] ?", kQuestionAttribute);
  return page;
}

Page ConfirmationPage(char source, char target) {
  Page page = BannerPage();
  page.Put(20, 9, "You want to install from drive ", kPageAttribute)
      .Put(51, 9, std::string(" ") + source + ":", kDriveAttribute)
      .Put(20, 10, "                      to drive ", kPageAttribute)
      .Put(51, 10, std::string(" ") + target + ":", kDriveAttribute)
      .Put(30, 12, "Please confirm (Y/N)", kQuestionAttribute);
  return page;
}

// The closing page; with a backup folder it names that folder.
Page ClosingPage(char target, const std::string& backup = "") {
  Page page = BannerPage();
  if (!backup.empty())
    page.Put(20, 20, "Your replaced files are kept in " + backup, kPageAttribute);
  const std::pair<int, std::string> rows[] = {
      {8, "To start KESTrix interface from Windows:"},
      {9, "  Double click on the \"Kestrix.bat\" icon on your desktop"},
      {10, "  or use \"My Computer\" or Window Explorer"},
      {11, "  to open the KSTX folder then "},
      {12, "  double click on the KSTX icon"},
      {13, "  in this folder"},
      {16, "To start Kestrix interface program from DOS:"},
      {17, std::string("  change to drive ") + target + ":"},
      {18, "  then type \"KSTX\" at the DOS prompt"},
      {21, "        Press any key to continue"},
  };
  for (const auto& [row, text] : rows) page.Put(20, row, text, kPageAttribute);
  return page;
}

Page DriveNotFoundPage(char drive) {
  Page page = BannerPage();
  page.Put(20, 7, std::string("Drive ") + drive + ": not found", kPageAttribute)
      .Put(20, 9, "Press any key to continue", kPageAttribute);
  return page;
}

Page GoodbyePage(const std::string& text) {
  Page page(kGoodbyeAttribute);
  page.Put(1, 1, text, kGoodbyeAttribute);
  return page;
}

// Fails the chosen operations, passing everything else to the real disk.
class FaultyDisk : public installer::Disk {
 public:
  explicit FaultyDisk(installer::Disk& disk) : disk_(disk) {}

  std::set<std::string> unopenable;         // sources that cannot be opened
  std::map<std::string, long> write_limit;  // destinations that fill up after N bytes
  std::set<std::string> unreadable;         // sources whose reads fail
  bool refuse_directory = false;

  int FindEntry(const std::string& path) override { return disk_.FindEntry(path); }
  bool MakeDirectory(const std::string& path) override {
    return !refuse_directory && disk_.MakeDirectory(path);
  }
  std::vector<std::string> FindFiles(char drive) override {
    if (on_find_files) on_find_files();
    return disk_.FindFiles(drive);
  }
  std::unique_ptr<installer::InFile> OpenRead(const std::string& path) override {
    if (unopenable.count(path) != 0) return nullptr;
    auto file = disk_.OpenRead(path);
    if (file && unreadable.count(path) != 0) return std::make_unique<BadRead>(std::move(file));
    return file;
  }
  std::unique_ptr<installer::OutFile> Create(const std::string& path,
                                             bool* missing_folder) override {
    if (uncreatable.count(path) != 0) return nullptr;
    auto file = disk_.Create(path, missing_folder);
    auto limit = write_limit.find(path);
    if (file && limit != write_limit.end()) {
      return std::make_unique<FullDisk>(std::move(file), limit->second);
    }
    if (file && path == killed_while_writing) return std::make_unique<Killed>(std::move(file));
    return file;
  }
  bool SameFile(const std::string& a, const std::string& b) override {
    return disk_.SameFile(a, b);
  }
  bool DriveExists(char drive) override { return disk_.DriveExists(drive); }
  void RemoveLeftovers(const std::string& folder) override { disk_.RemoveLeftovers(folder); }
  bool RemoveFile(const std::string& path) override { return disk_.RemoveFile(path); }
  installer::FolderLock LockFolder(const std::string& folder) override {
    return disk_.LockFolder(folder);
  }

  std::set<std::string> uncreatable;    // destinations that cannot be created
  std::string killed_while_writing;     // the program is killed after the first block written
  std::function<void()> on_find_files;  // called as the copying begins

 private:
  struct BadRead : installer::InFile {
    explicit BadRead(std::unique_ptr<installer::InFile> f) : file(std::move(f)) {}
    long long Size() override { return file->Size(); }
    long Read(unsigned char*, std::size_t) override { return -1; }
    std::unique_ptr<installer::InFile> file;
  };
  struct FullDisk : installer::OutFile {
    FullDisk(std::unique_ptr<installer::OutFile> f, long room) : file(std::move(f)), left(room) {}
    long Write(const unsigned char* buffer, std::size_t count) override {
      long n = std::min(static_cast<long>(count), left);
      left -= n;
      return n > 0 ? file->Write(buffer, static_cast<std::size_t>(n)) : 0;
    }
    bool Commit() override { return file->Commit(); }
    std::unique_ptr<installer::OutFile> file;
    long left;
  };
  struct Killed : installer::OutFile {
    explicit Killed(std::unique_ptr<installer::OutFile> f) : file(std::move(f)) {}
    long Write(const unsigned char* buffer, std::size_t count) override {
      file->Write(buffer, count);
      ::raise(SIGKILL);
      return -1;
    }
    bool Commit() override { return file->Commit(); }
    std::unique_ptr<installer::OutFile> file;
  };
  installer::Disk& disk_;
};

class Installer : public ::testing::Test {
 protected:
  Installer() {
    a_ = temp_.path() / "floppy";
    c_ = temp_.path() / "home";
    fs::create_directories(a_);
    fs::create_directories(c_ / "WINDOWS" / "DESKTOP");
    drives_.Map('A', a_.string());
    drives_.Map('C', c_.string());
  }

  // Runs the program on `keys`; the script must be used up exactly.
  int Run(const std::string& keys) {
    installer::HostDisk host(drives_);
    FaultyDisk disk(host);
    disk.unopenable = unopenable_;
    disk.write_limit = write_limit_;
    disk.unreadable = unreadable_;
    disk.refuse_directory = refuse_directory_;
    if (fail_) fail_(disk);
    console_ = std::make_unique<ScriptedConsole>(keys);
    int code = installer::RunInstaller(*console_, disk);
    EXPECT_EQ(console_->KeysLeft(), 0u) << "keys left over";
    return code;
  }

  const installer::ScreenBuffer& FinalScreen() const { return console_->Screen(); }

  // The copy page, as the batch file page cleared it (then come the batch file page and the
  // closing page).
  const installer::ScreenBuffer& CopyPage() const {
    const auto& pages = console_->cleared_pages;
    return pages.at(pages.size() - 3);
  }

  int CountOf(const std::string& entry) const {
    return static_cast<int>(std::count(console_->log.begin(), console_->log.end(), entry));
  }

  TempFolder temp_;
  fs::path a_, c_;
  installer::DriveMap drives_;
  std::set<std::string> unopenable_, unreadable_;
  std::map<std::string, long> write_limit_;
  bool refuse_directory_ = false;
  std::function<void(FaultyDisk&)> fail_;  // more failures
  std::unique_ptr<ScriptedConsole> console_;
};

TEST_F(Installer, AFreshInstallShowsEveryPageAndWritesEverything) {
  WriteBytes(a_ / "EMPTY.DAT", "");
  WriteBytes(a_ / "FULL.DAT", Pattern(4096, 1));
  WriteBytes(a_ / "LONG.DAT", Pattern(4097, 2));
  ASSERT_EQ(Run("CAYx"), 0);

  const auto& keys = console_->key_pages;
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_TRUE(SamePage(keys[0], TargetQuestionPage()));
  EXPECT_TRUE(SamePage(keys[1], SourceQuestionPage('C')));
  EXPECT_TRUE(SamePage(keys[2], ConfirmationPage('A', 'C')));
  EXPECT_TRUE(SamePage(keys[3], ClosingPage('C')));
  EXPECT_TRUE(SamePage(FinalScreen(), GoodbyePage("KESTrix installation program closed")));
  EXPECT_EQ(FinalScreen().CursorRow(), 2);  // the closing line ends with a line end
  EXPECT_EQ(FinalScreen().CursorColumn(), 1);

  // The cursor waits behind each question.
  EXPECT_EQ(keys[0].CursorColumn(), 22 + 38);
  EXPECT_EQ(keys[0].CursorRow(), 7);
  EXPECT_EQ(keys[2].CursorColumn(), 50);
  EXPECT_EQ(keys[2].CursorRow(), 12);

  // The pages between the questions, as they were when cleared.
  const auto& cleared = console_->cleared_pages;
  // Before the first clear the screen is blank; then the target question, the source question,
  // the confirmation, the directory page, the copy page, the batch file page, the closing page.
  ASSERT_EQ(cleared.size(), 8u);
  Page made = BannerPage();
  made.Put(20, 7, "Making directory KSTX on drive C:", kPageAttribute)
      .Put(20, 13, "Directory C:\\KSTX created", kPageAttribute)
      .Put(1, 14, "............", kPageAttribute);
  EXPECT_TRUE(SamePage(cleared[4], made));

  Page copying = BannerPage();
  copying.Put(20, 7, "Moving files from A: to C:\\KSTX", kPageAttribute)
      .Put(1, 8, kCopying + "A:EMPTY.DAT  0 bytes..", kPageAttribute)
      .Put(1, 9, kCopying + "A:FULL.DAT  4096 bytes...", kPageAttribute)
      .Put(1, 10, kCopying + "A:LONG.DAT  4097 bytes....", kPageAttribute);
  EXPECT_TRUE(SamePage(cleared[5], copying));
  EXPECT_EQ(cleared[5].CursorRow(), 11);

  Page batch = BannerPage();
  batch.Put(20, 7, "Creating batch files............", kPageAttribute);
  EXPECT_TRUE(SamePage(cleared[6], batch));

  EXPECT_EQ(Names(c_ / "KSTX"),
            (std::set<std::string>{"EMPTY.DAT", "FULL.DAT", "LONG.DAT", "KSTX.BAT"}));
  for (const char* name : {"EMPTY.DAT", "FULL.DAT", "LONG.DAT"}) {
    EXPECT_EQ(ReadBytes(c_ / "KSTX" / name), ReadBytes(a_ / name)) << name;
  }
  EXPECT_EQ(ReadBytes(c_ / "KSTX.BAT"), Batch("C", true));
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "KSTX.BAT"), Batch("C", false));
  EXPECT_EQ(ReadBytes(c_ / "WINDOWS" / "DESKTOP" / "KESTrix.BAT"), Batch("C", false));
  EXPECT_EQ(Names(c_), (std::set<std::string>{"KSTX", "KSTX.BAT", "WINDOWS"}));
  EXPECT_EQ(Names(a_), (std::set<std::string>{"EMPTY.DAT", "FULL.DAT", "LONG.DAT"}));
}

TEST_F(Installer, BeepsAndProgressDotsComeInTheirPlaces) {
  ASSERT_EQ(Run("CAYx"), 0);
  const std::vector<std::string> beep = {"tone 1000", "delay 200 at 60,7", "silence"};
  auto& log = console_->log;
  // After the target key, before and after the confirmation, the batch page and the closing page.
  EXPECT_EQ(CountOf("tone 1000"), 5);
  EXPECT_EQ(CountOf("silence"), 5);
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
            (std::vector<std::string>{"key C", "tone 1000", "delay 200 at 60,7", "silence"}));
  // Each of the twelve pauses comes before its dot: along row 14 on the directory page and
  // behind "Creating batch files" on row 7.
  std::vector<std::string> pauses;
  for (const std::string& entry : log) {
    if (entry.rfind("delay 500", 0) == 0) pauses.push_back(entry);
  }
  ASSERT_EQ(pauses.size(), 24u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(pauses[static_cast<std::size_t>(i)], "delay 500 at " + std::to_string(1 + i) + ",14");
    EXPECT_EQ(pauses[static_cast<std::size_t>(12 + i)],
              "delay 500 at " + std::to_string(40 + i) + ",7");
  }
}

TEST_F(Installer, OtherKeysAreIgnoredAndLowerCaseAnswersAccepted) {
  WriteBytes(a_ / "RULES.DAT", "rules");
  const std::string nul(1, '\0');
  // Target: keys no question takes (a source letter, G, a digit, Enter, Esc, a function key).
  // Source: a target letter, E, a function key. Confirmation: x and q.
  ASSERT_EQ(Run("aG1\r\x1b" + nul + "c" + "cE" + nul + "a" + "xq" + "y" + "z"), 0);
  const auto& keys = console_->key_pages;
  ASSERT_EQ(keys.size(), 15u);
  for (int i = 0; i <= 6; ++i) EXPECT_TRUE(SamePage(keys[i], TargetQuestionPage())) << i;
  for (int i = 7; i <= 10; ++i) EXPECT_TRUE(SamePage(keys[i], SourceQuestionPage('C'))) << i;
  for (int i = 11; i <= 13; ++i) EXPECT_TRUE(SamePage(keys[i], ConfirmationPage('A', 'C'))) << i;
  EXPECT_EQ(console_->log[7], "tone 1000");  // the first sound comes after the accepted "c"
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "RULES.DAT"), "rules");
}

TEST_F(Installer, NoAtTheConfirmationAsksBothDrivesAgain) {
  fs::create_directory(temp_.path() / "d");
  drives_.Map('D', (temp_.path() / "d").string());
  WriteBytes(a_ / "RULES.DAT", "rules");
  ASSERT_EQ(Run("CBNDAYx"), 0);
  const auto& keys = console_->key_pages;
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_TRUE(SamePage(keys[2], ConfirmationPage('B', 'C')));
  EXPECT_TRUE(SamePage(keys[3], TargetQuestionPage()));
  EXPECT_TRUE(SamePage(keys[4], SourceQuestionPage('D')));
  EXPECT_TRUE(SamePage(keys[5], ConfirmationPage('A', 'D')));
  EXPECT_EQ(ReadBytes(temp_.path() / "d" / "KSTX" / "RULES.DAT"), "rules");
  EXPECT_FALSE(fs::exists(c_ / "KSTX"));
}

TEST_F(Installer, QuitAtEitherQuestionSaysGoodbyeAndWritesNothing) {
  struct Case {
    std::string keys, text;
    int tones;
  } cases[] = {
      {"q", "Goodbye from the Kestrix install program", 0},
      {"Q", "Goodbye from the Kestrix install program", 0},
      {"cq", "Goodbye from the KesTRIX install program", 1},
      {"CAncq", "Goodbye from the KesTRIX install program", 4},
  };
  WriteBytes(a_ / "RULES.DAT", "rules");
  for (const Case& c : cases) {
    ASSERT_EQ(Run(c.keys), 0) << c.keys;
    EXPECT_TRUE(SamePage(FinalScreen(), GoodbyePage(c.text))) << c.keys;
    EXPECT_EQ(CountOf("tone 1000"), c.tones) << c.keys;
    EXPECT_EQ(Names(c_), std::set<std::string>{"WINDOWS"}) << c.keys;
    EXPECT_TRUE(fs::is_empty(c_ / "WINDOWS" / "DESKTOP")) << c.keys;
  }
}

TEST_F(Installer, AMissingTargetDriveIsReportedAndAskedAgain) {
  drives_.Map('D', (temp_.path() / "no such folder").string());
  ASSERT_EQ(Run("DAY Eb"
                "y"
                "xq"),
            0);  // D: mapped to nothing, E: not mapped at all
  const auto& keys = console_->key_pages;
  ASSERT_EQ(keys.size(), 9u);
  EXPECT_TRUE(SamePage(keys[3], DriveNotFoundPage('D')));
  EXPECT_TRUE(SamePage(keys[4], TargetQuestionPage()));
  EXPECT_TRUE(SamePage(keys[7], DriveNotFoundPage('E')));
  EXPECT_TRUE(SamePage(keys[8], TargetQuestionPage()));
  EXPECT_TRUE(SamePage(FinalScreen(), GoodbyePage("Goodbye from the Kestrix install program")));
  EXPECT_FALSE(fs::exists(temp_.path() / "no such folder"));
}

TEST_F(Installer, AMissingSourceDriveIsReportedAndAskedAgain) {
  drives_.Map('A', (temp_.path() / "no floppy").string());
  ASSERT_EQ(Run("CAY"
                "x"
                "q"),
            0);
  const auto& keys = console_->key_pages;
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_TRUE(SamePage(keys[3], DriveNotFoundPage('A')));
  EXPECT_TRUE(SamePage(keys[4], TargetQuestionPage()));
  EXPECT_TRUE(SamePage(FinalScreen(), GoodbyePage("Goodbye from the Kestrix install program")));
  EXPECT_EQ(Names(c_), std::set<std::string>{"WINDOWS"});  // no folder, no batch file
  EXPECT_TRUE(fs::is_empty(c_ / "WINDOWS" / "DESKTOP"));
}

// The installer killed while it writes the new Active.zol over the old one: the old file is
// still there, whole. The next run removes what the killed one left and keeps the old file.
TEST_F(Installer, KilledWhileOverwritingLeavesTheOldFile) {
  fs::create_directory(c_ / "KSTX");
  const std::string contest = Pattern(3078, 9), delivered(3078, '\0');
  WriteBytes(c_ / "KSTX" / "Active.zol", contest);
  WriteBytes(a_ / "Active.zol", delivered);
  WriteBytes(a_ / "Rules.dat", "rules");
  auto killed_run = [&] {
    installer::HostDisk host(drives_);
    FaultyDisk disk(host);
    disk.killed_while_writing = "C:\\KSTX\\Active.zol";
    ScriptedConsole console("CAYY");
    installer::RunInstaller(console, disk);
    std::exit(0);
  };
  EXPECT_EXIT(killed_run(), ::testing::KilledBySignal(SIGKILL), "");
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "Active.zol"), contest);
  std::set<std::string> left = Names(c_ / "KSTX");
  EXPECT_EQ(left.size(), 3u);  // Active.zol, the backup folder and one temporary file
  EXPECT_EQ(left.count("Active.zol"), 1u);

  ASSERT_EQ(Run("CAYYx"), 0);
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "Active.zol"), delivered);
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "BACKUP.002" / "Active.zol"), contest);
  EXPECT_EQ(Names(c_ / "KSTX"), (std::set<std::string>{"Active.zol", "Rules.dat", "KSTX.BAT",
                                                       "BACKUP.001", "BACKUP.002"}));
  // The last page names the killed run's folder too; once named there, neither is unfinished.
  Page closing = ClosingPage('C');
  closing.Put(20, 19, "Your replaced files are kept in C:\\KSTX\\BACKUP.002", kPageAttribute)
      .Put(20, 20, "Unfinished installs kept files in C:\\KSTX\\BACKUP.001", kPageAttribute);
  EXPECT_TRUE(SamePage(console_->key_pages.at(4), closing));
  EXPECT_EQ(Names(c_ / "KSTX" / "BACKUP.001"), std::set<std::string>{"Active.zol"});
  EXPECT_EQ(Names(c_ / "KSTX" / "BACKUP.002"), std::set<std::string>{"Active.zol"});
}

// Runs that stop half-way leave the user's files in their backup folders. The abort page says
// which files were replaced already and names this run's folder and every unfinished earlier
// one; the run that reaches its closing page names them all, and after it none is unfinished.
TEST_F(Installer, EveryPageThatEndsARunNamesTheBackupsOfUnfinishedRuns) {
  fs::create_directory(c_ / "KSTX");
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT"}) {
    WriteBytes(c_ / "KSTX" / name, std::string("old ") + name);
    WriteBytes(a_ / name, std::string("new ") + name);
  }
  const auto abort_lines = [&](int first_row) {
    std::vector<std::string> lines;
    for (int row = first_row; row <= 25; ++row) {
      const std::string text = FinalScreen().RowText(row);
      if (text.find_first_not_of(' ') != std::string::npos) lines.push_back(text);
    }
    return lines;
  };
  // The first run stops at C.DAT with A.DAT and B.DAT replaced.
  fail_ = [](FaultyDisk& d) { d.uncreatable = {"C:\\KSTX\\C.DAT"}; };
  ASSERT_EQ(Run("CAYY"), installer::kExitFailed);
  EXPECT_EQ(abort_lines(11),
            (std::vector<std::string>{
                Row(kIndent + "Cannot write C:\\KSTX\\C.DAT"), Row(kAborted),
                Row(kIndent + "Already replaced: A.DAT, B.DAT"),
                Row(kIndent + "Your replaced files are kept in C:\\KSTX\\BACKUP.001")}));
  EXPECT_EQ(Names(c_ / "KSTX" / "BACKUP.001"),
            (std::set<std::string>{"A.DAT", "B.DAT", "C.DAT", "UNFINISHED.TXT"}));

  // The second stops at A.DAT, the user's own again (a contest ran in between), before anything
  // is replaced: its own folder and the first run's are named.
  WriteBytes(c_ / "KSTX" / "A.DAT", "the user's newer A");
  fail_ = [](FaultyDisk& d) { d.uncreatable = {"C:\\KSTX\\A.DAT"}; };
  ASSERT_EQ(Run("CAYY"), installer::kExitFailed);
  EXPECT_EQ(abort_lines(9),
            (std::vector<std::string>{
                Row(kIndent + "Cannot write C:\\KSTX\\A.DAT"), Row(kAborted),
                Row(kIndent + "Your replaced files are kept in C:\\KSTX\\BACKUP.002"),
                Row(kIndent + "Unfinished installs kept files in C:\\KSTX\\BACKUP.001")}));
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "BACKUP.002" / "A.DAT"), "the user's newer A");
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "BACKUP.001" / "A.DAT"), "old A.DAT");

  // The third finishes: its last page names all three folders.
  fail_ = nullptr;
  ASSERT_EQ(Run("CAYYx"), 0);
  Page closing = ClosingPage('C');
  closing.Put(20, 19, "Your replaced files are kept in C:\\KSTX\\BACKUP.003", kPageAttribute)
      .Put(20, 20, "Unfinished installs kept files in C:\\KSTX\\BACKUP.001,", kPageAttribute)
      .Put(20, 22, "  C:\\KSTX\\BACKUP.002", kPageAttribute);
  EXPECT_TRUE(SamePage(console_->key_pages.at(4), closing));
  for (const char* folder : {"BACKUP.001", "BACKUP.002", "BACKUP.003"}) {
    EXPECT_EQ(Names(c_ / "KSTX" / folder).count("UNFINISHED.TXT"), 0u) << folder;
  }
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "BACKUP.003" / "A.DAT"), "the user's newer A");
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "C.DAT"), "new C.DAT");

  // The next run names only its own folder.
  WriteBytes(c_ / "KSTX" / "B.DAT", "changed B");
  ASSERT_EQ(Run("CAYYx"), 0);
  EXPECT_TRUE(SamePage(console_->key_pages.at(4), ClosingPage('C', "C:\\KSTX\\BACKUP.004")));
}

// While a collection's journal is in the folder, the contest file and the counter it began
// from and the rules it writes into the units stay as they are, and the page that asks to
// overwrite says why.
TEST_F(Installer, AnUnfinishedCollectionKeepsItsContestFileCounterAndRules) {
  fs::create_directory(c_ / "KSTX");
  const std::string contest = Pattern(3078, 4);
  WriteBytes(c_ / "KSTX" / "Active.zol", contest);
  WriteBytes(c_ / "KSTX" / "TFile.num", "7");
  WriteBytes(c_ / "KSTX" / "ACTIVE.JNL", "journal");
  WriteBytes(c_ / "KSTX" / "Rules.dat", "old rules");
  WriteBytes(c_ / "KSTX" / "Port.num", "1");
  WriteBytes(a_ / "ACTIVE.ZOL", std::string(3078, '\0'));
  WriteBytes(a_ / "TFILE.NUM", "0");
  WriteBytes(a_ / "RULES.DAT", "new rules");
  WriteBytes(a_ / "PORT.NUM", "2");
  ASSERT_EQ(Run("CAYYx"), 0);

  Page exists = BannerPage();
  exists.Put(20, 7, "Directory \" C:\\KSTX \"  already exists", kPageAttribute)
      .Put(20, 9, "Do you want to overwrite existing files (Y/N)?", kQuestionAttribute)
      .Put(20, 11, "A collection of results in it is not finished: kstx will", kPageAttribute)
      .Put(20, 12, "take it up again. Active.zol, TFile.num and Rules.dat", kPageAttribute)
      .Put(20, 13, "are left as they are; the other files can be replaced.", kPageAttribute);
  EXPECT_TRUE(SamePage(console_->key_pages.at(3), exists));
  EXPECT_EQ(console_->key_pages.at(3).CursorRow(), 9);  // the cursor waits behind the question
  // The copy page says, in the order the files are found, which it keeps.
  std::vector<std::string> kept;
  for (int row = 1; row <= 25; ++row) {
    const std::string text = CopyPage().RowText(row);
    if (text.find("Keeping") != std::string::npos) kept.push_back(text);
  }
  EXPECT_EQ(kept, (std::vector<std::string>{
                      Row(kIndent + "Keeping C:\\KSTX\\ACTIVE.ZOL: a collection is not finished"),
                      Row(kIndent + "Keeping C:\\KSTX\\RULES.DAT: a collection is not finished"),
                      Row(kIndent + "Keeping C:\\KSTX\\TFILE.NUM: a collection is not finished")}));
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "Active.zol"), contest);
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "TFile.num"), "7");
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "ACTIVE.JNL"), "journal");
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "Rules.dat"), "old rules");
  // Any other file is replaced, its old contents kept.
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "Port.num"), "2");
  EXPECT_EQ(Names(c_ / "KSTX" / "BACKUP.001"), std::set<std::string>{"PORT.NUM"});

  // Without the journal they are replaced as any other file.
  fs::remove(c_ / "KSTX" / "ACTIVE.JNL");
  ASSERT_EQ(Run("CAYYx"), 0);
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "Active.zol"), std::string(3078, '\0'));
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "BACKUP.002" / "ACTIVE.ZOL"), contest);
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "Rules.dat"), "new rules");
}

// 0 when the folder's lock can be taken (and then it is dropped again), else the error.
int TryLock(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int result = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  ::close(fd);
  return result;
}

// A kstx working in the folder holds its lock: the installer says so and changes nothing.
// Once kstx is gone, the installer holds the lock for its whole run.
TEST_F(Installer, AFolderInUseByKstxIsLeftAlone) {
  fs::create_directory(c_ / "KSTX");
  WriteBytes(c_ / "KSTX" / "RULES.DAT", "old rules");
  WriteBytes(a_ / "RULES.DAT", "new rules");
  const std::string folder = (c_ / "KSTX").string();
  // kstx's lock: flock on the folder itself, through a descriptor of its own.
  const int kstx = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(kstx, 0);
  ASSERT_EQ(::flock(kstx, LOCK_EX | LOCK_NB), 0);
  ASSERT_EQ(Run("CAY"), installer::kExitFolderInUse);
  Page in_use = BannerPage();
  in_use.Put(20, 7, "kstx is running in C:\\KSTX", kPageAttribute)
      .Put(20, 9, "Close kstx, then install again.", kPageAttribute)
      .Put(20, 11, "Install aborted", kPageAttribute);
  EXPECT_TRUE(SamePage(FinalScreen(), in_use));
  EXPECT_EQ(Names(c_ / "KSTX"), std::set<std::string>{"RULES.DAT"});
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "RULES.DAT"), "old rules");
  EXPECT_EQ(Names(c_), (std::set<std::string>{"KSTX", "WINDOWS"}));
  ::close(kstx);

  // The installer's lock, seen from kstx while the installer waits at its closing page.
  int seen = 0;
  fail_ = [&](FaultyDisk& d) { d.on_find_files = [&] { seen = TryLock(folder); }; };
  ASSERT_EQ(Run("CAYYx"), 0);
  EXPECT_EQ(seen, EWOULDBLOCK);
  EXPECT_EQ(TryLock(folder), 0);  // and dropped at the end
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "RULES.DAT"), "new rules");
}

TEST_F(Installer, AnExistingFolderAnsweredYesIsCopiedOver) {
  fs::create_directory(c_ / "kstx");  // as a DOS disk copied to Linux may have it
  WriteBytes(c_ / "kstx" / "rules.dat", "old rules");
  WriteBytes(c_ / "kstx" / "OTHER.TXT", "kept");
  WriteBytes(a_ / "RULES.DAT", "new rules");
  WriteBytes(a_ / "NEW.DAT", "new");
  ASSERT_EQ(Run("CAYyx"), 0);

  Page exists = BannerPage();
  exists.Put(20, 7, "Directory \" C:\\KSTX \"  already exists", kPageAttribute)
      .Put(20, 9, "Do you want to overwrite existing files (Y/N)?", kQuestionAttribute);
  ASSERT_EQ(console_->key_pages.size(), 5u);
  EXPECT_TRUE(SamePage(console_->key_pages[3], exists));
  EXPECT_TRUE(SamePage(console_->key_pages[4], ClosingPage('C', "C:\\KSTX\\BACKUP.001")));
  EXPECT_EQ(CountOf("tone 1000"), 6);  // the existing-folder page beeps too

  Page copying = BannerPage();
  copying.Put(20, 7, "Moving files from A: to C:\\KSTX", kPageAttribute)
      .Put(1, 8, kCopying + "A:NEW.DAT  3 bytes...", kPageAttribute)
      .Put(1, 9, kCopying + "A:RULES.DAT  9 bytes...", kPageAttribute);
  EXPECT_TRUE(SamePage(CopyPage(), copying));

  // The replaced file is kept in a backup folder; the new one and the one left alone are not.
  EXPECT_EQ(Names(c_ / "kstx"),
            (std::set<std::string>{"rules.dat", "OTHER.TXT", "NEW.DAT", "KSTX.BAT", "BACKUP.001"}));
  EXPECT_EQ(Names(c_ / "kstx" / "BACKUP.001"), std::set<std::string>{"RULES.DAT"});
  EXPECT_EQ(ReadBytes(c_ / "kstx" / "BACKUP.001" / "RULES.DAT"), "old rules");
  EXPECT_EQ(ReadBytes(c_ / "kstx" / "rules.dat"), "new rules");
  EXPECT_EQ(ReadBytes(c_ / "kstx" / "OTHER.TXT"), "kept");
  EXPECT_EQ(ReadBytes(c_ / "kstx" / "KSTX.BAT"), Batch("C", false));
  EXPECT_EQ(ReadBytes(c_ / "KSTX.BAT"), Batch("C", true));
  EXPECT_FALSE(fs::exists(c_ / "KSTX"));
}

// The batch file in the folder is a file the installer replaces too. Replaced twice in one run
// (by a KSTX.BAT on the floppy, then by the batch file), the user's own is the one kept.
TEST_F(Installer, AnEditedBatchFileInTheFolderIsKeptAsTheUserHadIt) {
  fs::create_directory(c_ / "KSTX");
  WriteBytes(c_ / "KSTX" / "KSTX.BAT", "D:\r\nCD\\KSTX\r\nKSTX.EXE /MINE");
  WriteBytes(a_ / "KSTX.BAT", "the floppy's own");
  ASSERT_EQ(Run("CAYYx"), 0);
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "KSTX.BAT"), Batch("C", false));
  EXPECT_EQ(Names(c_ / "KSTX" / "BACKUP.001"), std::set<std::string>{"KSTX.BAT"});
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "BACKUP.001" / "KSTX.BAT"), "D:\r\nCD\\KSTX\r\nKSTX.EXE /MINE");
  EXPECT_TRUE(SamePage(console_->key_pages.at(4), ClosingPage('C', "C:\\KSTX\\BACKUP.001")));
}

TEST_F(Installer, AnExistingFolderAnsweredWithAnyOtherKeyGetsOnlyTheBatchFiles) {
  WriteBytes(a_ / "RULES.DAT", "new rules");
  for (std::string answer : {std::string("n"), std::string("\r"), std::string(1, '\0')}) {
    fs::remove_all(c_ / "KSTX");
    fs::create_directory(c_ / "KSTX");
    WriteBytes(c_ / "KSTX" / "RULES.DAT", "old rules");
    ASSERT_EQ(Run("CAY" + answer + "x"), 0);
    ASSERT_EQ(console_->key_pages.size(), 5u);
    EXPECT_TRUE(SamePage(console_->key_pages[4], ClosingPage('C')));
    EXPECT_EQ(ReadBytes(c_ / "KSTX" / "RULES.DAT"), "old rules");
    EXPECT_EQ(ReadBytes(c_ / "KSTX" / "KSTX.BAT"), Batch("C", false));
    EXPECT_EQ(ReadBytes(c_ / "KSTX.BAT"), Batch("C", true));
    EXPECT_EQ(ReadBytes(c_ / "WINDOWS" / "DESKTOP" / "KESTrix.BAT"), Batch("C", false));
    EXPECT_TRUE(SamePage(FinalScreen(), GoodbyePage("KESTrix installation program closed")));
  }
}

TEST_F(Installer, AFolderThatCannotBeCreatedAbortsTheInstallation) {
  WriteBytes(a_ / "RULES.DAT", "rules");
  refuse_directory_ = true;
  ASSERT_EQ(Run("CAY"), 0);
  Page aborted = BannerPage();
  aborted.Put(20, 7, "Making directory KSTX on drive C:", kPageAttribute)
      .Put(20, 13, "Cannot create Directory C:\\KSTX", kPageAttribute)
      .Put(20, 15, "Install aborted", kPageAttribute);
  EXPECT_TRUE(SamePage(FinalScreen(), aborted));
  EXPECT_EQ(FinalScreen().CursorRow(), 16);
  EXPECT_EQ(Names(c_), std::set<std::string>{"WINDOWS"});
  EXPECT_TRUE(fs::is_empty(c_ / "WINDOWS" / "DESKTOP"));
}

TEST_F(Installer, TargetDKeepsTheDesktopBatchFileOnC) {
  fs::path d = temp_.path() / "d";
  fs::create_directory(d);
  drives_.Map('D', d.string());
  fs::remove_all(c_ / "WINDOWS");
  fs::create_directories(c_ / "Windows" / "desktop");
  WriteBytes(a_ / "RULES.DAT", "rules");
  ASSERT_EQ(Run("dayx"), 0);
  EXPECT_TRUE(SamePage(console_->key_pages[3], ClosingPage('D')));
  EXPECT_EQ(ReadBytes(d / "KSTX.BAT"), Batch("D", true));
  EXPECT_EQ(ReadBytes(d / "KSTX" / "KSTX.BAT"), Batch("D", false));
  EXPECT_EQ(ReadBytes(d / "KSTX" / "RULES.DAT"), "rules");
  EXPECT_EQ(ReadBytes(c_ / "Windows" / "desktop" / "KESTrix.BAT"), Batch("D", false));
  EXPECT_EQ(Names(c_), std::set<std::string>{"Windows"});
  EXPECT_EQ(ReadBytes(d / "KSTX.BAT").substr(0, 4), "D:\r\n");
}

TEST_F(Installer, WithoutADesktopFolderEverythingElseIsTheSame) {
  fs::remove_all(c_ / "WINDOWS");
  WriteBytes(a_ / "RULES.DAT", "rules");
  ASSERT_EQ(Run("CAYx"), 0);
  EXPECT_EQ(Names(c_), (std::set<std::string>{"KSTX", "KSTX.BAT"}));
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "KSTX.BAT"), Batch("C", false));
  Page batch = BannerPage();
  batch.Put(20, 7, "Creating batch files............", kPageAttribute);
  EXPECT_TRUE(SamePage(console_->cleared_pages.at(6), batch));
  EXPECT_TRUE(SamePage(console_->key_pages.at(3), ClosingPage('C')));
}

TEST_F(Installer, OneDotPerBlockReadPlusOne) {
  const std::pair<std::size_t, int> sizes[] = {{0, 1},    {1, 2},    {4095, 2}, {4096, 2},
                                               {4097, 3}, {8192, 3}, {8193, 4}};
  for (const auto& [size, dots] : sizes) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05zu.DAT", size);
    WriteBytes(a_ / name, Pattern(size, static_cast<unsigned>(size)));
  }
  ASSERT_EQ(Run("CAYx"), 0);
  int row = 8;
  for (const auto& [size, dots] : sizes) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05zu.DAT", size);
    std::string line = kCopying + "A:" + name + "  " + std::to_string(size) + " bytes." +
                       std::string(static_cast<std::size_t>(dots), '.');
    EXPECT_EQ(CopyPage().RowText(row), Row(line)) << size;
    EXPECT_EQ(ReadBytes(c_ / "KSTX" / name), ReadBytes(a_ / name)) << size;
    ++row;
  }
}

// A copy that fails stops the installation with a line naming the file and "Install aborted",
// left on the screen, and exit code 2. The file being replaced is left as it was (its copy in
// the backup folder made before), nothing after it is copied and no batch file is written.
TEST_F(Installer, AFailedCopyStopsTheInstallationAndNamesTheFile) {
  struct Case {
    const char* what;
    std::function<void(FaultyDisk&)> fail;
    std::vector<std::string> lines;  // from row 9 on
    bool backed_up;
  } cases[] = {
      {"a source that cannot be opened",
       [](FaultyDisk& d) { d.unopenable = {"A:B.DAT"}; },
       {kCopying + "A:B.DAT  cannot be read", kAborted},
       false},
      {"a full disk",
       [](FaultyDisk& d) {
         d.write_limit = {{"C:\\KSTX\\B.DAT", 5000}};
       },
       {kCopying + "A:B.DAT  10000 bytes...",
        kIndent + "Cannot write C:\\KSTX\\B.DAT: the disk is full", kAborted},
       true},
      {"a read error",
       [](FaultyDisk& d) { d.unreadable = {"A:B.DAT"}; },
       {kCopying + "A:B.DAT  10000 bytes..", kIndent + "Cannot read A:B.DAT", kAborted},
       true},
      {"a file that cannot be created",
       [](FaultyDisk& d) { d.uncreatable = {"C:\\KSTX\\B.DAT"}; },
       {kCopying + "A:B.DAT  10000 bytes.", kIndent + "Cannot write C:\\KSTX\\B.DAT", kAborted},
       true},
  };
  WriteBytes(a_ / "A.DAT", "first");
  WriteBytes(a_ / "B.DAT", Pattern(10000, 3));
  WriteBytes(a_ / "C.DAT", "last");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(c_ / "KSTX");
    fs::create_directory(c_ / "KSTX");
    WriteBytes(c_ / "KSTX" / "B.DAT", "old B");
    fail_ = c.fail;
    EXPECT_EQ(Run("CAYY"), installer::kExitFailed);

    Page page = BannerPage();
    page.Put(20, 7, "Moving files from A: to C:\\KSTX", kPageAttribute)
        .Put(1, 8, kCopying + "A:A.DAT  5 bytes...", kPageAttribute);
    std::vector<std::string> lines = c.lines;
    if (c.backed_up)
      lines.push_back(kIndent + "Your replaced files are kept in C:\\KSTX\\BACKUP.001");
    for (std::size_t i = 0; i < lines.size(); ++i) {
      page.Put(1, 9 + static_cast<int>(i), lines[i], kPageAttribute);
    }
    EXPECT_TRUE(SamePage(FinalScreen(), page));
    EXPECT_EQ(ReadBytes(c_ / "KSTX" / "A.DAT"), "first");
    EXPECT_EQ(ReadBytes(c_ / "KSTX" / "B.DAT"), "old B");
    std::set<std::string> names{"A.DAT", "B.DAT"};
    if (c.backed_up) {
      names.insert("BACKUP.001");
      EXPECT_EQ(ReadBytes(c_ / "KSTX" / "BACKUP.001" / "B.DAT"), "old B");
    }
    EXPECT_EQ(Names(c_ / "KSTX"), names);  // no temporary file, nothing after B.DAT
    EXPECT_EQ(Names(c_), (std::set<std::string>{"KSTX", "WINDOWS"}));
    EXPECT_TRUE(fs::is_empty(c_ / "WINDOWS" / "DESKTOP"));
  }
}

TEST_F(Installer, ACopyOntoItselfKeepsTheFile) {
  fs::create_directory(c_ / "KSTX");
  const std::string rules = Pattern(9000, 5);
  WriteBytes(c_ / "KSTX" / "RULES.DAT", rules);
  drives_.Map('B', (c_ / "KSTX").string());
  ASSERT_EQ(Run("CBYYx"), 0);
  EXPECT_EQ(ReadBytes(c_ / "KSTX" / "RULES.DAT"), rules);
  EXPECT_EQ(CopyPage().RowText(8), Row(kCopying + "B:RULES.DAT  9000 bytes....."));
}

TEST_F(Installer, ManyFilesScrollTheCopyPage) {
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%02d.DAT", i);
    WriteBytes(a_ / name, "x");
  }
  ASSERT_EQ(Run("CAYx"), 0);
  const installer::ScreenBuffer& page = CopyPage();
  EXPECT_EQ(page.Text(22, 2, static_cast<int>(kBanner.size())), kBanner);  // up three rows
  EXPECT_EQ(page.RowText(24), Row(kCopying + "A:FILE19.DAT  1 bytes..."));
  EXPECT_EQ(page.RowText(25), std::string(80, ' '));
  EXPECT_EQ(page.At(1, 25).attribute, kPageAttribute);
  EXPECT_EQ(Names(c_ / "KSTX").size(), 21u);
}

}  // namespace
}  // namespace installer_test
