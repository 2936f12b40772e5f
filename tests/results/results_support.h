// Running kstx-results and making the results files it reads: from whole-program contests on
// simulated units, or written by hand in the report's byte layout.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contest_screens/contest_flow_support.h"

namespace results_test {

using flow::ContestFolder;
using kstx_test::Quote;
using kstx_test::ReadFile;
using kstx_test::RunCommand;
using kstx_test::RunResult;
using kstx_test::WriteFile;

inline RunResult Results(const ContestFolder& f, const std::string& args) {
  return RunCommand(Quote(kstx_test::BuildDir() + "/kstx-results") + " --dir=" + Quote(f.Dir()) +
                    " " + args);
}

// A unit's figures for a contest: the hits it suffers from each ident, its shot count, and
// whether the collection omits it.
struct Flight {
  std::vector<std::pair<int, int>> hit_by;  // (ident, hits)
  int shots = 0;
  bool omitted = false;
};

// Registers one unit per flight (named "Pilot i" unless names says otherwise), gives each the
// flight's figures and collects them through the real program: ZOL0001.txt in f.
inline void FlyContest(const ContestFolder& f, const std::vector<Flight>& flights,
                       const std::vector<std::string>& names = {}) {
  const int n = static_cast<int>(flights.size());
  flow::MakeUnits(f, n);
  for (int p = 1; p <= n; ++p) {
    if (static_cast<size_t>(p) > names.size()) continue;
    flow::Image image = flow::LoadUnit(f, "u" + std::to_string(p));
    flow::SetUnitName(image, names[static_cast<size_t>(p - 1)]);
    flow::SaveUnit(f, "u" + std::to_string(p), image);
  }
  flow::Script reg;
  reg.NewList().Register(flow::Units(1, n));
  if (n < 30) {
    reg.CloseList();
  } else {
    reg.Key("ESC");
  }
  auto r = f.Kstx(reg.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (int p = 1; p <= n; ++p) {
    flow::Image image = flow::LoadUnit(f, "u" + std::to_string(p));
    for (int s = 0; s < 32; ++s) image.at(static_cast<size_t>(s)) = 0;
    for (const auto& [ident, hits] : flights[static_cast<size_t>(p - 1)].hit_by) {
      image.at(static_cast<size_t>(ident)) = static_cast<char>(hits);
    }
    flow::SetWord(image, 32, flights[static_cast<size_t>(p - 1)].shots);
    flow::SaveUnit(f, "u" + std::to_string(p), image);
  }
  flow::Script col;
  col.Choose(3);
  for (int p = 1; p <= n; ++p) {
    if (flights[static_cast<size_t>(p - 1)].omitted) {
      col.Key("ESC").Key("ENTER");
    } else {
      col.Collect({"u" + std::to_string(p)});
    }
  }
  col.FinishCollection();
  r = f.Kstx(col.Quit(), "--clock=2026-05-01T14:07");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_FALSE(ReadFile(f.Path("ZOL0001.txt")).empty());
}

// Report text in the byte layout of the report, lines given without their CR LF.
inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

}  // namespace results_test
