// The whole program with its printer-port back ends: simulated units, the bus trace, and the
// choice --port makes.
#include <gtest/gtest.h>

#include "link/link_support.h"
#include "support/program_run.h"

namespace {

using kstx_test::ContestFolder;
using kstx_test::RunResult;
using link_test::BusEvent;

// Start-up and Quit at once: from the first item, eleven times down to "Quit", then Enter.
const std::string kQuitScript = [] {
  std::string s;
  for (int i = 0; i < 11; ++i) s += "key DOWN\n";
  return s + "key ENTER\n";
}();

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
