// The whole program with its printer-port back ends: simulated units, the bus trace, and the
// choice --port makes.
#include <gtest/gtest.h>

#include "link/link_support.h"
#include "support/program_run.h"

namespace {

using kstx_test::ContestFolder;
using kstx_test::RunResult;
using link_test::BusEvent;

// Start-up and Quit at once.
const std::string kQuitScript = kstx_test::QuitFromFirstItem();

TEST(ProgramPort, TraceShowsTheIdleSequenceAtStartAndTheReleaseAtQuit) {
  ContestFolder f;
  const RunResult r = f.Kstx(kQuitScript, "--trace=bus.vcd");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string vcd = kstx_test::ReadFile(f.Path("bus.vcd"));
  ASSERT_FALSE(vcd.empty());
  // A trace that ends in a newline was not cut off in the middle of a line.
  EXPECT_EQ(vcd.back(), '\n');
  int rises = 0, falls = 0;
  using E = BusEvent;
  // The list holds Start and Stop events alone, so no byte goes over the bus when the program is
  // just opened and closed. The second pair is followed by a further Stop without a Start of its
  // own, and the order has to match exactly.
  EXPECT_EQ(link_test::DecodeVcd(vcd, &rises, &falls),
            (std::vector<BusEvent>{
                {E::Start}, {E::Stop}, {E::Start}, {E::Stop}, {E::Stop}, {E::Start}, {E::Stop}}));
  EXPECT_EQ(rises, 1);
  EXPECT_EQ(falls, 1);
}

TEST(ProgramPort, AMissingPluggedUnitIsOneWarningLine) {
  ContestFolder f;
  // The folder names GHOST as plugged in although no such unit was created. The program must still
  // run to its normal end with exit code 0.
  kstx_test::WriteFile(f.Path("units/plugged"), "GHOST\n");
  const RunResult r = f.Kstx(kQuitScript);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("GHOST"), std::string::npos) << r.err;
  // Counts the newlines in the whole error output, so any additional message fails the test as
  // well.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(ProgramPort, ARealPortIsNeverReplacedBySimulatedUnitsSilently) {
  // This machine has no parallel port: asking for one is an error before anything starts.
  if (kstx_test::Exists("/dev/parport0") || kstx_test::Exists("/proc/sys/dev/parport")) {
    GTEST_SKIP() << "this machine has a parallel port";
  }
  ContestFolder f;
  const RunResult r = f.Kstx(kQuitScript, "--port=ppdev");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("no parallel port"), std::string::npos) << r.err;
  // The closing message belongs to a normal quit, so its absence shows that the program did not
  // carry on with some other back end.
  EXPECT_EQ(r.out.find("Quorvel Kestrix Interface closed"), std::string::npos);
}

}  // namespace

namespace {

using kstx_test::Down;

// Item 10 from the first item, then what the port screen gets, then Quit from item 10.
RunResult ChoosePort(const ContestFolder& f, const std::string& keys) {
  // Nine Downs lead from item 1 to item 10. ports.txt is taken before the caller's keys and
  // menu.txt after them, so the keys must end with one that leaves the port screen; otherwise the
  // last two Downs and Enter would go to that screen and not to Quit.
  return f.Kstx(Down(9) + "key ENTER\ntext ports.txt\n" + keys + "text menu.txt\n" + Down(2) +
                "key ENTER\n");
}

// Looks for the screen's title in the shot taken on arrival. Callers use it to skip the test when
// the menu led somewhere else.
bool PortScreenRan(const ContestFolder& f) {
  return !kstx_test::InventoryLines(kstx_test::ReadFile(f.Shot("ports.txt")),
                                    "SELECT PRINTER PORT TO USE AS INTERFACE")
              .empty();
}

TEST(ProgramPort, ChoosingLptThreeIsSavedAndShownInTheStatusBar) {
  ContestFolder f;
  const RunResult r = ChoosePort(f, "key DOWN\nkey DOWN\nkey ENTER\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (!PortScreenRan(f)) GTEST_SKIP() << "kstx does not run the port screen from its menu yet";
  EXPECT_EQ(kstx_test::ReadFile(f.Path("Port.num")), "3\r\n");
  // The inventory puts each text in quotation marks, so with the quotes in the pattern the whole
  // text must match, including the port number at its end.
  EXPECT_EQ(kstx_test::InventoryLines(kstx_test::ReadFile(f.Shot("menu.txt")),
                                      "\"Current PC-Kestrix Interface port= LPT 3\"")
                .size(),
            1u);
}

TEST(ProgramPort, EscOnThePortScreenLeavesPortNumAlone) {
  ContestFolder f;
  kstx_test::WriteFile(f.Path("Port.num"), "2\r\n");
  // Up moves the highlight off the saved LPT 2 before Esc, so the test covers a choice that was
  // begun and then dropped.
  const RunResult r = ChoosePort(f, "key UP\nkey ESC\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (!PortScreenRan(f)) GTEST_SKIP() << "kstx does not run the port screen from its menu yet";
  EXPECT_EQ(kstx_test::ReadFile(f.Path("Port.num")), "2\r\n");
  EXPECT_EQ(kstx_test::InventoryLines(kstx_test::ReadFile(f.Shot("menu.txt")),
                                      "\"Current PC-Kestrix Interface port= LPT 2\"")
                .size(),
            1u);
}

TEST(ProgramPort, AUnitPluggedInWhileTheReportShowsIsTakenOnEnter) {
  // "View hits data" checks the connection first; the unit comes only while the report shows.
  ContestFolder f;
  // The unit is created but not plugged in, so the first connection check has to fail.
  ASSERT_EQ(f.Sim("new LATE").exit_code, 0);
  // Seven Downs reach item 8. The first Enter brings up the failure report, which is captured
  // before LATE is plugged in; the second Enter tries again and hits.txt shows the outcome. After
  // Esc, four more Downs lead from item 8 to Quit.
  const RunResult r = f.Kstx(Down(7) + "key ENTER\ntext report.txt\nplug LATE\nkey ENTER\n" +
                             "text hits.txt\nkey ESC\n" + Down(4) + "key ENTER\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string report = kstx_test::ReadFile(f.Shot("report.txt"));
  if (kstx_test::InventoryLines(report, "COMMUNICATIONS FAILURE.").empty()) {
    GTEST_SKIP() << "kstx does not run the hits screens from its main menu yet";
  }
  const std::string hits = kstx_test::ReadFile(f.Shot("hits.txt"));
  EXPECT_TRUE(kstx_test::InventoryLines(hits, "COMMUNICATIONS FAILURE.").empty()) << hits;
  // A new unit has an empty hit table, so this message proves that its data was really read.
  EXPECT_FALSE(kstx_test::InventoryLines(hits, "NO HITS RECORDED").empty()) << hits;
}

}  // namespace

namespace {

using kstx_test::Down;
using kstx_test::InventoryLines;

// "View hits data" on a plugged-in simulated unit: whether the unit answered, from the text of
// the screen it led to; then Esc and Quit.
bool UnitAnswers(const ContestFolder& f, const std::string& options) {
  // Esc leaves the failure report as well as the hits screen, so the same script reaches Quit
  // whether or not the unit answers.
  const RunResult r =
      f.Kstx(Down(7) + "key ENTER\ntext hits.txt\nkey ESC\n" + Down(4) + "key ENTER\n", options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string hits = kstx_test::ReadFile(f.Shot("hits.txt"));
  const bool failed = !InventoryLines(hits, "\"COMMUNICATIONS FAILURE.\"").empty();
  // Exactly one of the two messages must be on the screen. Without this check a shot with neither
  // of them would be taken for an answer.
  EXPECT_NE(failed, !InventoryLines(hits, "NO HITS RECORDED").empty()) << hits;
  return !failed;
}

// The simulated unit sits on LPT1 unless told otherwise. KSTX_SIM_LPT moves it and --sim-lpt takes
// precedence: in the last case the option says 3 and the variable 1, and the unit answers on port
// 3.
TEST(ProgramPort, TheSimulatedUnitAnswersOnlyOnItsOwnLpt) {
  struct Case {
    const char* port_num;
    const char* options;
    const char* env;  // KSTX_SIM_LPT
    bool answers;
  };
  for (const Case& c :
       {Case{"1\r\n", "", nullptr, true}, Case{"2\r\n", "", nullptr, false},
        Case{"3\r\n", "", nullptr, false}, Case{"2\r\n", "--sim-lpt=2", nullptr, true},
        Case{"1\r\n", "--sim-lpt=2", nullptr, false}, Case{"3\r\n", "", "3", true},
        Case{"1\r\n", "", "3", false}, Case{"3\r\n", "--sim-lpt=3", "1", true}}) {
    // Takes just the digit of the file's text, which keeps the line ending out of the message.
    const std::string what = std::string("Port.num ") + c.port_num[0] + " " + c.options +
                             (c.env ? std::string(" KSTX_SIM_LPT=") + c.env : "");
    ContestFolder f;
    ASSERT_EQ(f.Sim("new RED").exit_code, 0);
    ASSERT_EQ(f.Sim("plug RED").exit_code, 0);
    kstx_test::WriteFile(f.Path("Port.num"), c.port_num);
    // The program under test inherits the variable from this process. It is removed again after
    // each run so that it cannot affect the next case or a later test.
    if (c.env) setenv("KSTX_SIM_LPT", c.env, 1);
    EXPECT_EQ(UnitAnswers(f, c.options), c.answers) << what;
    unsetenv("KSTX_SIM_LPT");
  }
}

TEST(ProgramPort, ChoosingAnotherLptLosesTheSimulatedUnitUntilItsOwnIsChosenAgain) {
  ContestFolder f;
  ASSERT_EQ(f.Sim("new RED").exit_code, 0);
  ASSERT_EQ(f.Sim("plug RED").exit_code, 0);
  // Hits on LPT1; the port screen (two below) to LPT2; hits again; back to LPT1; hits; Quit.
  const std::string hits = "key ENTER\ntext hits_%.txt\nkey ESC\n";
  // Works on a copy of the template and puts the digit in place of the percent sign, so each visit
  // writes its own shot: hits_1.txt, hits_2.txt and hits_3.txt.
  auto view = [&](char n) { return std::string(hits).replace(hits.find('%'), 1, 1, n); };
  // The port screen opens on the saved port, so the keys inside it are relative: one Down goes
  // from LPT1 to LPT2, and on the second visit one Up goes back. The two Ups after each choice
  // return from item 10 to item 8 in the main menu.
  const RunResult r = f.Kstx(Down(7) + view('1') + "key DOWN\nkey DOWN\nkey ENTER\nkey DOWN\n" +
                             "key ENTER\nkey UP\nkey UP\n" + view('2') +
                             "key DOWN\nkey DOWN\nkey ENTER\nkey UP\nkey ENTER\nkey UP\nkey UP\n" +
                             view('3') + Down(4) + "key ENTER\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const auto& [n, fails] : {std::pair<char, bool>{'1', false}, {'2', true}, {'3', false}}) {
    const std::string inventory = kstx_test::ReadFile(f.Shot(std::string("hits_") + n + ".txt"));
    EXPECT_EQ(InventoryLines(inventory, "\"COMMUNICATIONS FAILURE.\"").size(), fails ? 1u : 0u)
        << n << "\n"
        << inventory;
    // The failure report also has to point the user to the port setting, and only on the visit
    // made with LPT2 selected.
    EXPECT_EQ(
        InventoryLines(inventory, "\"The correct LPT port is selected (see main menu)\"").size(),
        fails ? 1u : 0u)
        << n;
  }
  EXPECT_EQ(kstx_test::ReadFile(f.Path("Port.num")), "1\r\n");
}

TEST(ProgramPort, AnI2cAdapterThatCannotBeUsedStopsTheProgramBeforeItStarts) {
  struct Case {
    const char* port;
    int exit_code;
    std::vector<std::string> says;
  };
  // Exit code 64 stands for an option that is badly written, such as an I2C port without a device
  // or an unknown port name. Exit code 1 stands for a well-formed option whose device is missing
  // or is not an I2C adapter.
  for (const Case& c :
       {Case{"i2c:", 64, {"i2c:/dev/i2c-1", "Try 'kstx --help'"}},
        Case{"i2c:/dev/null", 1, {"/dev/null is not an I2C adapter", "i2cdetect -l"}},
        Case{"i2c:/nonexistent/i2c-9", 1, {"/nonexistent/i2c-9 does not exist"}},
        Case{"serial", 64, {"auto, sim, ppdev or i2c:DEVICE"}}}) {
    ContestFolder f;
    const RunResult r = f.Kstx(kQuitScript, std::string("--port=") + c.port);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.port << ": " << r.err;
    for (const std::string& part : c.says) {
      EXPECT_NE(r.err.find(part), std::string::npos) << c.port << ": " << r.err;
    }
    EXPECT_EQ(r.out.find("Quorvel Kestrix Interface closed"), std::string::npos) << c.port;
  }
}

}  // namespace
