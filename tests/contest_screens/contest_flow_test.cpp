// A whole contest through the real program, headless, on 30 simulated units: a new pilot list
// that closes itself at 30, a combat round, the collection of every unit, the report, the
// contest file and the results screen, all checked against figures worked out in the test from
// the unit images as they were before the collection.
#include <gtest/gtest.h>

#include <set>

#include "contest_screens/contest_flow_support.h"

namespace {

using flow::Contest;
using flow::ContestFolder;
using flow::Image;
using flow::Script;
using kstx_test::InventoryLines;
using kstx_test::Quote;
using kstx_test::ReadFile;
using kstx_test::RunCommand;

constexpr int kPilots = 30;
constexpr int kSeed = 4242;

// The texts of an inventory drawn at x, in the order of their rows.
std::vector<std::string> Column(const std::string& inventory, int x) {
  std::vector<std::pair<int, std::string>> rows;
  std::istringstream in(inventory);
  std::string line;
  while (std::getline(in, line)) {
    int lx = 0, ly = 0, colour = 0;
    if (std::sscanf(line.c_str(), "%d %d %d", &lx, &ly, &colour) != 3 || lx != x) continue;
    const size_t q = line.find('"');
    rows.emplace_back(ly, line.substr(q + 1, line.size() - q - 2));
  }
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.second);
  return texts;
}

TEST(ContestFlow, ThirtyUnitsRegisteredFlownCollectedAndRanked) {
  ContestFolder f;
  flow::MakeUnits(f, kPilots);
  const std::string rules = ReadFile(f.Path("Rules.dat"));

  // --- Registration: the list closes itself when the 30th unit is registered.
  Script reg;
  reg.NewList().Register(flow::Units(1, 5)).Text("reg5.txt").Shot("registration.png");
  reg.Register(flow::Units(6, kPilots)).Text("full.txt").Shot("registration_full.png").Key("ESC");
  auto r = f.Kstx(reg.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const Contest listed = flow::LoadContest(f);
  ASSERT_EQ(listed.PilotCount(), kPilots);
  const int16_t code = listed.SessionCode();
  EXPECT_GE(code, -32767);
  EXPECT_LE(code, 32765);
  for (int p = 1; p <= kPilots; ++p) {
    const Image u = flow::LoadUnit(f, "u" + std::to_string(p));
    EXPECT_EQ(listed.Name(p), "Pilot " + std::to_string(p));
    EXPECT_EQ(listed.UnitNumber(p), 1000 + p);
    EXPECT_EQ(listed.Placed(p), 0) << p;
    EXPECT_EQ(flow::Byte(u, 38), p) << "ident";
    EXPECT_EQ(flow::Word(u, 36), code) << "session code of u" << p;
    EXPECT_EQ(u.substr(0, 36), std::string(36, '\0')) << "counters of u" << p;
    EXPECT_EQ(flow::RulesBlockOf(u), flow::RulesBlockFor(rules)) << "rules of u" << p;
  }
  EXPECT_EQ(listed.Placed(0), 1);
  EXPECT_EQ(listed.Placed(31), 1);

  const std::string reg5 = ReadFile(f.Shot("reg5.txt"));
  EXPECT_EQ(InventoryLines(reg5, "\"CREATING A NEW PILOT LIST\"").size(), 1u);
  EXPECT_EQ(Column(reg5, 125),
            (std::vector<std::string>{"Pilot 1", "Pilot 2", "Pilot 3", "Pilot 4", "Pilot 5"}));
  EXPECT_EQ(InventoryLines(reg5, "300 166 0 \"  1005\"").size(), 1u) << reg5;
  const std::string full = ReadFile(f.Shot("full.txt"));
  EXPECT_EQ(InventoryLines(full, "\"PILOT LIST FULL\"").size(), 1u) << full;
  EXPECT_EQ(
      InventoryLines(full, "\"REMIND ALL PILOTS TO CYCLE RECEIVER POWER BEFORE FLYING\"").size(),
      1u);
  EXPECT_EQ(InventoryLines(full, "\"Pilot 30\"").size(), 1u);
  EXPECT_TRUE(InventoryLines(full, "CLOSED AND SAVED").empty());
  flow::KeepShot(f, "registration.png", "registration.png");
  flow::KeepShot(f, "registration_full.png", "registration_full.png");

  // --- The figures the collection must arrive at: the same round flown on a copy of the units.
  const std::string copy = f.Path("units-copy");
  RunCommand("cp -r " + Quote(f.Path("units")) + " " + Quote(copy));
  ASSERT_EQ(RunCommand(Quote(kstx_test::BuildDir() + "/kstx-sim") + " --sim-dir=" + Quote(copy) +
                       " fly --seed=" + std::to_string(kSeed))
                .exit_code,
            0);
  std::vector<std::string> names = {""};
  std::vector<Image> flown = {""};
  int continuous = 0;
  for (int p = 1; p <= kPilots; ++p) {
    names.push_back("Pilot " + std::to_string(p));
    flown.push_back(ReadFile(copy + "/u" + std::to_string(p) + ".unit"));
    continuous += flow::Word(flown.back(), 32) > 32000 || flow::Word(flown.back(), 32) < 0;
  }
  const flow::Expected e = flow::WorkOut(names, flown);

  // --- The round flown from the script, and the collection of every unit in order.
  Script col;
  col.Add("fly " + std::to_string(kSeed)).Choose(3);
  col.Collect(flow::Units(1, 10)).Text("collect11.txt").Shot("collection.png");
  col.Collect(flow::Units(11, kPilots)).Text("downloaded.txt").Shot("collection_done.png");
  col.Key("ESC").Text("results.txt").Shot("results.png").Key("ESC");
  r = f.Kstx(col.Quit(), "--seed=8");  // another seed: the next code is drawn afresh
  ASSERT_EQ(r.exit_code, 0) << r.err;

  // Every unit was read as flown (the same images as the copy) and then reset.
  const Contest c = flow::LoadContest(f);
  const int16_t next = c.SessionCode();
  EXPECT_NE(next, code);
  EXPECT_GE(next, -32767);
  EXPECT_LE(next, 32765);
  EXPECT_EQ(c.PilotCount(), kPilots);
  EXPECT_EQ(c.OmittedCount(), 0);
  std::set<int> places;
  for (int p = 1; p <= kPilots; ++p) {
    const auto P = static_cast<size_t>(p);
    SCOPED_TRACE("pilot " + std::to_string(p));
    EXPECT_EQ(c.Omitted(p), 0);
    EXPECT_EQ(c.HitsMade(p), e.made[P]);
    EXPECT_EQ(c.HitsAgainst(p), e.against[P]);
    EXPECT_EQ(c.AmmoUsed(p), e.ammo[P]);
    EXPECT_EQ(c.Place(p), e.place[P]);
    places.insert(c.Place(p));
    for (int s = 0; s < flow::kTable; ++s) EXPECT_EQ(c.Downloaded(p, s), e.down[P][s]) << s;
    for (int t = 1; t <= kPilots; ++t) EXPECT_EQ(c.HitMatrix(p, t), e.down[t][P]) << t;

    const Image u = flow::LoadUnit(f, "u" + std::to_string(p));
    EXPECT_EQ(u.substr(0, 36), std::string(36, '\0'));
    EXPECT_EQ(flow::Word(u, 36), next);
    EXPECT_EQ(flow::Byte(u, 38), p);
    EXPECT_EQ(flow::RulesBlockOf(u), flow::RulesBlockFor(rules));
    EXPECT_EQ(flow::UnitName(u), names[P]);
  }
  EXPECT_EQ(places.size(), static_cast<size_t>(kPilots));
  EXPECT_EQ(c.HitsMade(0), 0);  // no unit flew as ident 0
  EXPECT_GT(e.made[static_cast<size_t>(e.by_place[1])], 0) << "the round scored no hits";

  // The report, line by line.
  EXPECT_EQ(ReadFile(f.Path("TFile.num")), "1");
  bool bare = false;
  const auto lines = flow::CrLfLines(ReadFile(f.Path("ZOL0001.txt")), &bare);
  EXPECT_FALSE(bare);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Combat Session file ZOL0001.txt");
  EXPECT_EQ(lines[1].rfind("Session marked on 13 June 2026 at 10:", 0), 0u) << lines[1];
  const auto body = flow::ExpectedReportBody(e);
  ASSERT_EQ(lines.size(), body.size() + 2);
  for (size_t i = 0; i < body.size(); ++i) EXPECT_EQ(lines[i + 2], body[i]) << "line " << i + 3;

  // The collection screen before contestant 11: hits against for the ten already passed only.
  const std::string c11 = ReadFile(f.Shot("collect11.txt"));
  EXPECT_EQ(InventoryLines(c11, "\"Please connect Kestrix unit of contestant no:11\"").size(), 1u)
      << c11;
  EXPECT_EQ(Column(c11, 290).size(), 10u);
  EXPECT_EQ(Column(c11, 50).size(), static_cast<size_t>(kPilots) + 1);  // "Name" and the pilots
  const std::string done = ReadFile(f.Shot("downloaded.txt"));
  EXPECT_EQ(InventoryLines(done, "\"ALL DATA DOWNLOADED\"").size(), 1u);
  EXPECT_EQ(Column(done, 10).size(), static_cast<size_t>(kPilots));  // the progress list

  // The results screen shows the ranking of the report.
  const std::string shown = ReadFile(f.Shot("results.txt"));
  std::vector<std::string> want = {"Name"};
  for (int k = 1; k <= kPilots; ++k) want.push_back(names[static_cast<size_t>(e.by_place[k])]);
  EXPECT_EQ(Column(shown, 164), want);
  EXPECT_EQ(InventoryLines(shown, "\"CONTINUOUS\"").size(), static_cast<size_t>(continuous));
  EXPECT_EQ(InventoryLines(shown, "saved in file \\\"ZOL0001.txt\\\"").size(), 1u) << shown;
  for (const char* shot : {"collection.png", "collection_done.png", "results.png"}) {
    flow::KeepShot(f, shot, shot);
  }
}

}  // namespace
