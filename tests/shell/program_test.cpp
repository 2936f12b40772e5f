// The whole program, headless: start-up, the main menu, shutdown, and the start-up failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "support/program_run.h"

namespace {

using kstx_test::ContestFolder;
using kstx_test::InventoryLines;
using kstx_test::ReadFile;
using kstx_test::WriteFile;

const char kClosing[] = "Quorvel Kestrix Interface closed\n";

// The number of line changes a bus trace records after the start values.
int TraceChanges(const std::string& vcd) {
  std::istringstream in(vcd);
  std::string line;
  int values = 0;
  while (std::getline(in, line)) values += !line.empty() && (line[0] == '0' || line[0] == '1');
  return values - 3;
}

// Selects "Quit" from the first item.
std::string QuitKeys() {
  return kstx_test::QuitFromFirstItem();
}

// The item texts drawn highlighted (white) in an inventory.
std::vector<std::string> Highlighted(const std::string& inventory) {
  std::vector<std::string> items;
  for (const auto& line : InventoryLines(inventory, " 15 \"")) {
    const size_t q = line.find('"');
    const std::string text = line.substr(q + 1, line.size() - q - 2);
    if (text != "KESTRIX MAIN MENU" && text.find("Cursor") == std::string::npos &&
        text.find("Enter to") == std::string::npos &&
        text.find("Current PC") == std::string::npos) {
      items.push_back(text);
    }
  }
  return items;
}

TEST(Program, MainMenuShowsItsItemsAndQuitEndsInOrder) {
  ContestFolder f;
  const auto r = f.Kstx("text menu.txt\nshot main_menu.png\n" + QuitKeys());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kClosing);
  const std::string inv = ReadFile(f.Shot("menu.txt"));
  EXPECT_EQ(InventoryLines(inv, "\"KESTRIX MAIN MENU\"").size(), 1u);
  EXPECT_EQ(InventoryLines(inv, "\"Current PC-Kestrix Interface port= LPT 1\"").size(), 1u);
  EXPECT_EQ(InventoryLines(inv, "\"Cursor to highlight required option\"").size(), 1u);
  // Twelve items centred on x = 319, the first highlighted, boxes starting at y = 159 with a pitch
  // of 16.
  const char* items[] = {"New pilot list",           "Add to pilot list",
                         "Collect results",          "View results of last contest",
                         "Change contest rules",     "Pilot name",
                         "Set up Kestrix unit",      "View hits data",
                         "Clear hits data",          "Change PC-Kestrix Interface port",
                         "Restore Default settings", "Quit"};
  for (int i = 0; i < 12; ++i) {
    const auto lines = InventoryLines(inv, std::string("\"") + items[i] + "\"");
    ASSERT_EQ(lines.size(), 1u) << items[i];
    const int len = static_cast<int>(std::string(items[i]).size());
    const std::string want = std::to_string(319 - 4 * len) + " " +
                             std::to_string(159 + 16 * i + 3) + (i == 0 ? " 15 " : " 0 ");
    EXPECT_EQ(lines[0].substr(0, want.size()), want) << items[i];
  }
}

TEST(Program, KeysMoveTheHighlightAndEscRedrawsIt) {
  ContestFolder f;
  const auto r = f.Kstx(
      "key DOWN\nkey DOWN\nkey UP\ntext a.txt\n"  // item 2
      "key p\nkey P\ntext b.txt\n"                // the letters move down too: item 4
      "key h\ntext c.txt\n"                       // and up: item 3
      "key ESC\ntext d.txt\n"  // Esc: the menu again, on the last confirmed choice (item 1)
      "key DOWN\nkey UP\nkey UP\nkey UP\ntext e.txt\n" +  // no wrap above item 1
      QuitKeys());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Highlighted(ReadFile(f.Shot("a.txt"))), std::vector<std::string>{"Add to pilot list"});
  EXPECT_EQ(Highlighted(ReadFile(f.Shot("b.txt"))),
            std::vector<std::string>{"View results of last contest"});
  EXPECT_EQ(Highlighted(ReadFile(f.Shot("c.txt"))), std::vector<std::string>{"Collect results"});
  EXPECT_EQ(Highlighted(ReadFile(f.Shot("d.txt"))), std::vector<std::string>{"New pilot list"});
  EXPECT_EQ(Highlighted(ReadFile(f.Shot("e.txt"))), std::vector<std::string>{"New pilot list"});
}

TEST(Program, MouseSelectsThenAcceptsAndTheRightButtonCancels) {
  ContestFolder f;
  // Row of item 12 ("Quit"): y = 143 + 12 * 16 = 335 to 347.
  const auto r = f.Kstx(
      "click 320 340\ntext moved.txt\nshot pointer.png\n"
      "click 320 180 right\ntext cancelled.txt\n"  // back on the last confirmed choice
      "click 320 340\nclick 320 340\n");           // move, then accept
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, kClosing);
  EXPECT_EQ(Highlighted(ReadFile(f.Shot("moved.txt"))), std::vector<std::string>{"Quit"});
  EXPECT_EQ(Highlighted(ReadFile(f.Shot("cancelled.txt"))),
            std::vector<std::string>{"New pilot list"});
}

TEST(Program, StatusBarShowsThePortNumberInTwoPlaces) {
  for (const char* port : {"2\r\n", "  3\r\n", "0\r\n", "7\r\n", ""}) {
    ContestFolder f;
    WriteFile(f.Path("Port.num"), port);
    const auto r = f.Kstx("text menu.txt\n" + QuitKeys(), "--trace=bus.vcd");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const int n = std::atoi(port);
    const std::string want = "\"Current PC-Kestrix Interface port= LPT " + std::to_string(n) + "\"";
    EXPECT_EQ(InventoryLines(ReadFile(f.Shot("menu.txt")), want).size(), 1u) << want;
    // With no valid port nothing reaches the port lines.
    const int changes = TraceChanges(ReadFile(f.Path("bus.vcd")));
    if (n < 1 || n > 3) {
      EXPECT_EQ(changes, 0) << port;
    } else {
      EXPECT_GT(changes, 0) << port;
    }
  }
}

TEST(Program, FilesAreFoundInAnyCase) {
  ContestFolder f;
  ASSERT_EQ(std::rename(f.Path("Rules.dat").c_str(), f.Path("RULES.DAT").c_str()), 0);
  ASSERT_EQ(std::rename(f.Path("Active.zol").c_str(), f.Path("ACTIVE.ZOL").c_str()), 0);
  const auto r = f.Kstx(QuitKeys());
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(Program, StartUpFailuresEndWithTheirErrorNumbers) {
  struct Case {
    const char* what;
    const char* file;
    const char* content;  // null: the file is removed
    int code;
  } cases[] = {
      {"no rules", "Rules.dat", nullptr, 2},
      {"no contest file", "Active.zol", nullptr, 2},
      {"no counter file", "TFile.num", nullptr, 2},
      {"short rules", "Rules.dat", "0123456789", 100},
      {"short contest file", "Active.zol", "short", 100},
      {"counter not a number", "TFile.num", "seven", 106},
      {"port not a number", "Port.num", "LPT1\r\n", 106},
      {"no port file", "Port.num", nullptr, 2},
      {"no glyph file", "FNTIMG.DAT", nullptr, 2},
      {"short glyph file", "FNTIMG.DAT", "abc", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    if (c.content) {
      WriteFile(f.Path(c.file), c.content);
    } else {
      std::remove(f.Path(c.file).c_str());
    }
    const std::string before = ReadFile(f.Path("Rules.dat")) + ReadFile(f.Path("Active.zol"));
    const auto r = f.Kstx(QuitKeys(), "--trace=bus.vcd");
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_NE(r.err.find("Runtime error " + std::to_string(c.code)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
    // A missing file means a folder that is not a contest folder: the folder and the next step
    // are named after the report.
    const std::string advice = "kstx: the folder " + f.Dir() + " has no " + c.file +
                               ": run kstx-installer, or kstx --dir=FOLDER\n";
    if (c.content) {
      EXPECT_EQ(r.err.find("kstx-installer"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("): " + std::string(c.file) + "\n" + advice), std::string::npos)
          << r.err;
    }
    EXPECT_EQ(r.out.find("closed"), std::string::npos);
    // Nothing was overwritten, and the bus never started.
    EXPECT_EQ(ReadFile(f.Path("Rules.dat")) + ReadFile(f.Path("Active.zol")), before);
    EXPECT_EQ(TraceChanges(ReadFile(f.Path("bus.vcd"))), 0);
  }
}

TEST(Program, UsageErrors) {
  ContestFolder f;
  const auto bad_option =
      kstx_test::RunCommand(kstx_test::Quote(kstx_test::BuildDir() + "/kstx") + " --colour=blue");
  EXPECT_EQ(bad_option.exit_code, 64);
  EXPECT_NE(bad_option.err.find("unknown option '--colour=blue'"), std::string::npos);
  const auto no_script =
      kstx_test::RunCommand(kstx_test::Quote(kstx_test::BuildDir() + "/kstx") + " --headless");
  EXPECT_EQ(no_script.exit_code, 64);
  for (const char* option : {"--dir", "--dir=", "--no-sound=yes"}) {
    const auto r =
        kstx_test::RunCommand(kstx_test::Quote(kstx_test::BuildDir() + "/kstx") + " " + option);
    EXPECT_EQ(r.exit_code, 64) << option;
  }
  const auto bad_line = f.Kstx("key ENTER\nfrobnicate\n");
  EXPECT_EQ(bad_line.exit_code, 64);
  EXPECT_NE(bad_line.err.find("script.txt:2: unknown command 'frobnicate'"), std::string::npos);
  const auto ended = f.Kstx("key DOWN\n");
  EXPECT_EQ(ended.exit_code, 125);
  EXPECT_EQ(ended.out, "");
  // The headless back end's messages begin with the program's name.
  EXPECT_EQ(
      ended.err.rfind("kstx: script.txt: the script ended while the program waits for input\n", 0),
      0u)
      << ended.err;
  EXPECT_EQ(bad_line.err.rfind("kstx: ", 0), 0u) << bad_line.err;
  // A unit dock is a test rig on a real port, driven by a script.
  const auto dock_window =
      kstx_test::RunCommand(kstx_test::Quote(kstx_test::BuildDir() + "/kstx") + " --unit-dock=rig");
  EXPECT_EQ(dock_window.exit_code, 64);
  EXPECT_NE(dock_window.err.find("--unit-dock needs --headless"), std::string::npos)
      << dock_window.err;
  const auto dock_sim = f.Kstx("key ENTER\n", "--unit-dock=rig");
  EXPECT_EQ(dock_sim.exit_code, 64);
  EXPECT_NE(dock_sim.err.find("--unit-dock is for a real port"), std::string::npos) << dock_sim.err;
}

}  // namespace

namespace {

TEST(Program, WithoutADisplayTheWindowBackEndSaysWhatToDo) {
  ContestFolder f;
  const auto r =
      kstx_test::RunCommand("cd " + kstx_test::Quote(f.Dir()) +
                            " && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                            kstx_test::Quote(kstx_test::BuildDir() + "/kstx") + " --port=sim");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no display available"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// With the X11 driver asked for, a display that takes no connection is an error that names the
// driver, SDL's word and what the connection met, never a fall-back to a driver showing nothing;
// without a driver asked for, SDL's fall-back is reported as such.
TEST(Program, AWindowThatCannotReachItsDisplaySaysWhatSdlAndXSaid) {
  ContestFolder f;
  const std::string kstx = kstx_test::Quote(kstx_test::BuildDir() + "/kstx") + " --port=sim";
  const std::string dead = "DISPLAY=:65531 ";  // no X server has that number here
  const auto forced =
      kstx_test::RunCommand("cd " + kstx_test::Quote(f.Dir()) +
                            " && env -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 " + dead + kstx);
  EXPECT_EQ(forced.exit_code, 1);
  EXPECT_NE(forced.err.find("kstx: cannot open a window with SDL's video driver x11: "),
            std::string::npos)
      << forced.err;
  EXPECT_NE(forced.err.find("x11 not available"), std::string::npos) << forced.err;
  EXPECT_NE(forced.err.find("X display :65531: /tmp/.X11-unix/X65531: "), std::string::npos)
      << forced.err;
  EXPECT_EQ(forced.err.find("no display available"), std::string::npos) << forced.err;

  const auto fell_back =
      kstx_test::RunCommand("cd " + kstx_test::Quote(f.Dir()) +
                            " && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + dead + kstx);
  EXPECT_EQ(fell_back.exit_code, 1);
  EXPECT_NE(fell_back.err.find("fell back to its"), std::string::npos) << fell_back.err;
  EXPECT_NE(fell_back.err.find("X display :65531: "), std::string::npos) << fell_back.err;
  EXPECT_NE(fell_back.err.find("--headless"), std::string::npos) << fell_back.err;
}

// The last value of each wire in a bus trace.
std::map<char, char> LastLevels(const std::string& vcd) {
  std::map<char, char> last;
  std::istringstream in(vcd);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() == 2 && (line[0] == '0' || line[0] == '1')) last[line[1]] = line[0];
  }
  return last;
}

TEST(Program, QuitLeavesEveryPortLineLowAndTheMenuLeftThemIdle) {
  ContestFolder f;
  const auto menu = f.Kstx("key ESC\n", "--trace=idle.vcd");  // ends (125) at the main menu
  EXPECT_EQ(menu.exit_code, 125);
  // Idle: clock low, data high, the enable line high (the data register holds 0x05).
  const auto idle = LastLevels(ReadFile(f.Path("idle.vcd")));
  EXPECT_EQ(idle.at('!'), '0');  // SCL
  EXPECT_EQ(idle.at('"'), '1');  // SDA
  EXPECT_EQ(idle.at('#'), '1');  // EN
  const auto quit = f.Kstx(QuitKeys(), "--trace=quit.vcd");
  EXPECT_EQ(quit.exit_code, 0);
  for (const auto& [wire, level] : LastLevels(ReadFile(f.Path("quit.vcd")))) {
    EXPECT_EQ(level, '0') << wire;
  }
}

#if KSTX_TEST_HOOKS  // the folder lock is held by a kstx the crash tests' hook stops
// A kstx in the folder that stops itself (SIGSTOP) at its first port access, by the crash
// tests' hook: it holds its folders from then on, for as long as the test likes. Its pid.
pid_t StoppedKstx(const ContestFolder& f) {
  WriteFile(f.Path("first.txt"), QuitKeys());
  const std::string kstx = kstx_test::BuildDir() + "/kstx";
  const pid_t first = fork();
  if (first == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    setenv("KSTX_TEST_KILL_AFTER", "1", 1);
    setenv("KSTX_TEST_KILL_SIGNAL", std::to_string(SIGSTOP).c_str(), 1);
    if (chdir(f.Dir().c_str()) == 0) {
      execl(kstx.c_str(), "kstx", "--headless", "--script=first.txt", "--port=sim",
            "--sim-dir=units", static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  int status = 0;
  EXPECT_EQ(waitpid(first, &status, WUNTRACED), first);
  EXPECT_TRUE(WIFSTOPPED(status)) << "the first kstx ended with status " << status;
  return first;
}

void KillStopped(pid_t pid) {
  int status = 0;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

// Two kstx on one contest folder: the second stops before it touches anything, with a message
// naming the folder and exit status 75. The first one, killed, leaves the folder free. The
// first also removes what an interrupted save left there.
TEST(Program, OneKstxPerContestFolder) {
  ContestFolder f;
  WriteFile(f.Path(".kstx-save-Ab12Cd"), "left by a crash");
  const pid_t first = StoppedKstx(f);
  ASSERT_GT(first, 0);
  EXPECT_FALSE(kstx_test::Exists(f.Path(".kstx-save-Ab12Cd")));

  const std::string contest = ReadFile(f.Path("Active.zol"));
  const auto second = f.Kstx("shot second.png\n" + QuitKeys(), "--trace=second.vcd");
  EXPECT_EQ(second.exit_code, 75);
  EXPECT_NE(second.err.find("another kstx is already running in the contest folder " + f.Dir()),
            std::string::npos)
      << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_FALSE(kstx_test::Exists(f.Path("second.vcd")));
  EXPECT_FALSE(kstx_test::Exists(f.Shot("second.png")));
  EXPECT_EQ(ReadFile(f.Path("Active.zol")), contest);

  // A crash of the first: the system drops its lock.
  KillStopped(first);
  const auto third = f.Kstx(QuitKeys());
  EXPECT_EQ(third.exit_code, 0) << third.err;
  EXPECT_EQ(third.out, kClosing);
}

// A contest file that is a link into another contest folder: a kstx working through the link
// works on that folder's contest, and is stopped while a kstx works there, as in one folder.
// With the folder free it runs, and clears what an interrupted save left beside the target.
TEST(Program, OneKstxPerContestThroughALinkedContestFile) {
  ContestFolder f;
  ContestFolder linked;
  ASSERT_EQ(std::remove(linked.Path("Active.zol").c_str()), 0);
  ASSERT_EQ(symlink(f.Path("Active.zol").c_str(), linked.Path("Active.zol").c_str()), 0);
  const std::string contest = ReadFile(f.Path("Active.zol"));

  const pid_t first = StoppedKstx(f);
  ASSERT_GT(first, 0);
  const auto second = linked.Kstx(QuitKeys());
  EXPECT_EQ(second.exit_code, 75);
  EXPECT_NE(second.err.find("another kstx is already working on the contest file " +
                            f.Path("Active.zol")),
            std::string::npos)
      << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(ReadFile(f.Path("Active.zol")), contest);
  KillStopped(first);

  WriteFile(f.Path(".kstx-save-Ef34Gh"), "left by a crash");
  const auto third = linked.Kstx(QuitKeys());
  EXPECT_EQ(third.exit_code, 0) << third.err;
  EXPECT_EQ(third.out, kClosing);
  EXPECT_FALSE(kstx_test::Exists(f.Path(".kstx-save-Ef34Gh")));
}
#endif  // KSTX_TEST_HOOKS

}  // namespace

#if KSTX_TEST_HOOKS
// The other files kstx saves, each a link into another contest folder: that folder is held as a
// linked contest file's is (a kstx working there stops this one), and once it is free the
// leftover of a save killed through the link goes.
TEST(Program, OneKstxPerFolderThatASavedFileLinksInto) {
  for (const char* name : {"TFile.num", "Rules.dat", "Port.num"}) {
    SCOPED_TRACE(name);
    ContestFolder f;
    ContestFolder linked;
    ASSERT_EQ(std::remove(linked.Path(name).c_str()), 0);
    ASSERT_EQ(symlink(f.Path(name).c_str(), linked.Path(name).c_str()), 0);
    const std::string before = ReadFile(f.Path(name));

    const pid_t first = StoppedKstx(f);
    ASSERT_GT(first, 0);
    const auto second = linked.Kstx(QuitKeys());
    EXPECT_EQ(second.exit_code, 75);
    EXPECT_NE(second.err.find("another kstx is already working in the folder of " + f.Path(name) +
                              ", which " + name + " links to"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.out, "");
    KillStopped(first);

    WriteFile(f.Path(".kstx-save-Ij56Kl"), "left by a save killed through the link");
    const auto third = linked.Kstx(QuitKeys());
    EXPECT_EQ(third.exit_code, 0) << third.err;
    EXPECT_EQ(third.out, kClosing);
    EXPECT_FALSE(kstx_test::Exists(f.Path(".kstx-save-Ij56Kl")));
    EXPECT_EQ(ReadFile(f.Path(name)), before);
    EXPECT_TRUE(kstx_test::Exists(linked.Path(name)));
  }
}
#endif  // KSTX_TEST_HOOKS
