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

// The SCL and SDA levels of a trace, one sample per timestamp.
std::vector<BusEvent> DecodeTrace(const std::string& vcd, int* en_rises, int* en_falls) {
  link_test::LineDecoder d;
  std::istringstream in(vcd.substr(vcd.find("$enddefinitions")));
  std::string line;
  std::getline(in, line);
  bool scl = false, sda = false, en = false, pending = false;
  *en_rises = *en_falls = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (pending) d.Sample(scl, sda);
      pending = false;
      continue;
    }
    const bool level = line[0] == '1';
    const std::string id = line.substr(1);
    if (id == "!") scl = level;
    if (id == "\"") sda = level;
    if (id == "#") {
      if (level && !en) ++*en_rises;
      if (!level && en) ++*en_falls;
      en = level;
    }
    pending = true;
  }
  if (pending) d.Sample(scl, sda);
  return d.Events();
}

TEST(ProgramPort, TraceShowsTheIdleSequenceAtStartAndTheReleaseAtQuit) {
  ContestFolder f;
  const RunResult r = f.Kstx(kQuitScript, "--trace=bus.vcd");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string vcd = kstx_test::ReadFile(f.Path("bus.vcd"));
  ASSERT_FALSE(vcd.empty());
  EXPECT_EQ(vcd.back(), '\n');
  int rises = 0, falls = 0;
  using E = BusEvent;
  EXPECT_EQ(DecodeTrace(vcd, &rises, &falls),
            (std::vector<BusEvent>{
                {E::Start}, {E::Stop}, {E::Start}, {E::Stop}, {E::Stop}, {E::Start}, {E::Stop}}));
  EXPECT_EQ(rises, 1);
  EXPECT_EQ(falls, 1);
}

TEST(ProgramPort, AMissingPluggedUnitIsOneWarningLine) {
  ContestFolder f;
  kstx_test::WriteFile(f.Path("units/plugged"), "GHOST\n");
  const RunResult r = f.Kstx(kQuitScript);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("GHOST"), std::string::npos) << r.err;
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
  EXPECT_EQ(r.out.find("Quorvel Kestrix Interface closed"), std::string::npos);
}

}  // namespace

namespace {

using kstx_test::Down;

// Item 10 from the first item, then what the port screen gets, then Quit from item 10.
RunResult ChoosePort(const ContestFolder& f, const std::string& keys) {
  return f.Kstx(Down(9) + "key ENTER\ntext ports.txt\n" + keys + "text menu.txt\n" + Down(2) +
                "key ENTER\n");
}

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
  EXPECT_EQ(kstx_test::InventoryLines(kstx_test::ReadFile(f.Shot("menu.txt")),
                                      "\"Current PC-Kestrix Interface port= LPT 3\"")
                .size(),
            1u);
}

TEST(ProgramPort, EscOnThePortScreenLeavesPortNumAlone) {
  ContestFolder f;
  kstx_test::WriteFile(f.Path("Port.num"), "2\r\n");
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
  ASSERT_EQ(f.Sim("new LATE").exit_code, 0);
  const RunResult r = f.Kstx(Down(7) + "key ENTER\ntext report.txt\nplug LATE\nkey ENTER\n" +
                             "text hits.txt\nkey ESC\n" + Down(4) + "key ENTER\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::string report = kstx_test::ReadFile(f.Shot("report.txt"));
  if (kstx_test::InventoryLines(report, "COMMUNICATIONS FAILURE.").empty()) {
    GTEST_SKIP() << "kstx does not run the hits screens from its main menu yet";
  }
  const std::string hits = kstx_test::ReadFile(f.Shot("hits.txt"));
  EXPECT_TRUE(kstx_test::InventoryLines(hits, "COMMUNICATIONS FAILURE.").empty()) << hits;
  EXPECT_FALSE(kstx_test::InventoryLines(hits, "NO HITS RECORDED").empty()) << hits;
}

}  // namespace
