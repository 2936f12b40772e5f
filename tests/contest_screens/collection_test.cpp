// "Collect results" through the real program on simulated units: the three refusals and the keys
// that get past them, the response-failure count shared by the whole collection, omitted pilots,
// hits from idents outside the list, and the empty list.
#include <gtest/gtest.h>

#include "contest_screens/contest_flow_support.h"

namespace {

using flow::Contest;
using flow::ContestFolder;
using flow::Image;
using flow::Script;
using kstx_test::InventoryLines;
using kstx_test::ReadFile;
using kstx_test::WriteFile;

constexpr char kNoResponse[] = "No response from kestrix unit.. connect and press \\\"R\\\"";
constexpr char kWrongUnit[] = "Wrong kestrix unit.. connect right one and press \\\"R\\\"";
constexpr char kResponseProblem[] = "COMMUNICATIONS PROBLEM WITH THIS WITH THIS KESTRIX UNIT";

// n named units registered as pilots 1 to n, then a combat round.
void RegisterAndFly(const ContestFolder& f, int n, int seed = 99) {
  flow::MakeUnits(f, n);
  Script s;
  s.NewList().Register(flow::Units(1, n)).CloseList();
  const auto r = f.Kstx(s.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(flow::LoadContest(f).PilotCount(), n);
  ASSERT_EQ(f.Sim("fly --seed=" + std::to_string(seed)).exit_code, 0);
}

std::vector<Image> UnitImages(const ContestFolder& f, int n) {
  std::vector<Image> images = {""};
  for (int p = 1; p <= n; ++p) images.push_back(flow::LoadUnit(f, "u" + std::to_string(p)));
  return images;
}

std::vector<std::string> PilotNames(int n) {
  std::vector<std::string> names = {""};
  for (int p = 1; p <= n; ++p) names.push_back("Pilot " + std::to_string(p));
  return names;
}

// Hit table, shot count, session code and ident: what a collection reads and resets.
std::string Counters(const Image& image) {
  return image.substr(0, 34) + image.substr(36, 3);
}

// Which of the collection's bands an inventory shows.
std::string Band(const std::string& inventory) {
  if (!InventoryLines(inventory, kNoResponse).empty()) return "no response";
  if (!InventoryLines(inventory, kWrongUnit).empty()) return "wrong unit";
  if (!InventoryLines(inventory, kResponseProblem).empty()) return "response problem";
  if (!InventoryLines(inventory, "DO YOU WISH TO OMIT PILOT No:").empty()) return "omit?";
  if (!InventoryLines(inventory, "\"ALL DATA DOWNLOADED\"").empty()) return "downloaded";
  const auto prompt = InventoryLines(inventory, "Please connect Kestrix unit of contestant no:");
  if (prompt.size() == 1) {
    const size_t colon = prompt[0].rfind(':');
    return "prompt" + prompt[0].substr(colon + 1, prompt[0].size() - colon - 2);
  }
  return "?\n" + inventory;
}

// The failure signals (1000 Hz then 500 Hz) in a sound log.
int FailureSignals(const std::string& log) {
  std::istringstream in(log);
  int ms = 0, hz = 0, last = 0, count = 0;
  while (in >> ms >> hz) {
    count += last == 1000 && hz == 500;
    last = hz;
  }
  return count;
}

// Each unit the figures were worked out from must have been read as it was, and reset.
void ExpectCollected(const ContestFolder& f, const flow::Expected& e) {
  const Contest c = flow::LoadContest(f);
  for (int p = 1; p <= e.pilots; ++p) {
    const auto P = static_cast<size_t>(p);
    SCOPED_TRACE("pilot " + std::to_string(p));
    EXPECT_EQ(c.Omitted(p), e.omitted[P] ? 1 : 0);
    EXPECT_EQ(c.HitsMade(p), e.made[P]);
    EXPECT_EQ(c.HitsAgainst(p), e.against[P]);
    EXPECT_EQ(c.AmmoUsed(p), e.ammo[P]);
    EXPECT_EQ(c.Place(p), e.place[P]);
    for (int s = 0; s < flow::kTable; ++s) EXPECT_EQ(c.Downloaded(p, s), e.down[P][s]) << s;
    for (int t = 1; t <= e.pilots; ++t) EXPECT_EQ(c.HitMatrix(t, p), e.down[P][t]) << t;
  }
  const auto lines = flow::CrLfLines(ReadFile(f.Path("ZOL0001.txt")));
  const auto body = flow::ExpectedReportBody(e);
  ASSERT_EQ(lines.size(), body.size() + 2);
  for (size_t i = 0; i < body.size(); ++i) EXPECT_EQ(lines[i + 2], body[i]) << "line " << i + 3;
}

TEST(Collection, WrongUnitAndMissingUnitAreRefusedUntilTheRightOneAnswers) {
  ContestFolder f;
  RegisterAndFly(f, 3);
  const auto flown = UnitImages(f, 3);

  Script s;
  s.Choose(3).Text("prompt.txt");
  // Pilot 2's unit for contestant 1: its response is right, its ident is not.
  s.Plug("u2").Key("ENTER").Text("wrong.txt").Shot("collection_wrong_unit.png");
  s.Key("C").Key("ENTER").Text("still_wrong.txt").Key("r").Text("again.txt");
  // No unit at all.
  s.Add("unplug").Key("ENTER").Text("none.txt").Shot("collection_no_response.png");
  s.Key("C").Key("x").Text("still_none.txt").Key("R");
  s.Plug("u1").Key("ENTER").Text("next.txt");
  s.Collect({"u2", "u3"}).FinishCollection();
  const auto r = f.Kstx(s.Quit(), "--sound-log=sound.txt");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  EXPECT_EQ(Band(ReadFile(f.Shot("prompt.txt"))), "prompt 1");
  EXPECT_EQ(Band(ReadFile(f.Shot("wrong.txt"))), "wrong unit");
  EXPECT_EQ(Band(ReadFile(f.Shot("still_wrong.txt"))), "wrong unit") << "only R goes on";
  EXPECT_EQ(Band(ReadFile(f.Shot("again.txt"))), "prompt 1");
  EXPECT_EQ(Band(ReadFile(f.Shot("none.txt"))), "no response");
  EXPECT_EQ(Band(ReadFile(f.Shot("still_none.txt"))), "no response");
  EXPECT_EQ(Band(ReadFile(f.Shot("next.txt"))), "prompt 2");
  EXPECT_EQ(FailureSignals(ReadFile(f.Path("sound.txt"))), 2);  // ignored keys sound nothing

  // Unit 2 was left alone when refused: its round is counted when it is collected for pilot 2.
  ExpectCollected(f, flow::WorkOut(PilotNames(3), flown));
  flow::KeepShot(f, "collection_wrong_unit.png", "collection_wrong_unit.png");
  flow::KeepShot(f, "collection_no_response.png", "collection_no_response.png");
}

TEST(Collection, ResponseFailuresAreCountedAcrossTheWholeCollection) {
  ContestFolder f;
  RegisterAndFly(f, 4);
  for (const char* u : {"u1", "u2", "u3"}) {
    ASSERT_EQ(f.Sim(std::string("fault ") + u + " bad-response").exit_code, 0);
    ASSERT_EQ(f.Sim(std::string("plug ") + u).exit_code, 0);  // powered up with its fault
  }
  const auto flown = UnitImages(f, 4);

  Script s;
  s.Choose(3).Plug("u1");
  // Contestant 1: refused three times, accepted at the fourth attempt.
  for (int i = 1; i <= 4; ++i) {
    s.Key("ENTER").Text("c1_" + std::to_string(i) + ".txt");
    if (i == 1) s.Shot("collection_response.png");
    if (i < 4) s.Key("c");
  }
  // Contestant 2: refused twice, then omitted; the two failures still count.
  s.Plug("u2");
  for (int i = 1; i <= 2; ++i) s.Key("ENTER").Text("c2_" + std::to_string(i) + ".txt").Key("C");
  s.Key("ESC").Key("ENTER");
  // Contestant 3: refused once (the third counted failure), accepted at the second attempt.
  s.Plug("u3");
  for (int i = 1; i <= 2; ++i) {
    s.Key("ENTER").Text("c3_" + std::to_string(i) + ".txt");
    if (i == 1) s.Key("C");
  }
  s.Collect({"u4"}).FinishCollection();
  const auto r = f.Kstx(s.Quit(), "--sound-log=sound.txt");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const char* want[][2] = {{"c1_1", "response problem"}, {"c1_2", "response problem"},
                           {"c1_3", "response problem"}, {"c1_4", "prompt 2"},
                           {"c2_1", "response problem"}, {"c2_2", "response problem"},
                           {"c3_1", "response problem"}, {"c3_2", "prompt 4"}};
  for (const auto& w : want) {
    EXPECT_EQ(Band(ReadFile(f.Shot(std::string(w[0]) + ".txt"))), w[1]) << w[0];
  }
  EXPECT_EQ(FailureSignals(ReadFile(f.Path("sound.txt"))), 6);
  const std::string band = ReadFile(f.Shot("c1_1.txt"));
  EXPECT_EQ(InventoryLines(band, "\"DISCONNECT UNIT FROM PC & CYCLE THE RECEIVER POWER\"").size(),
            1u);
  EXPECT_EQ(InventoryLines(band, "TO RETRY.   press \\\"C\\\" to continue\"").size(), 1u) << band;

  std::vector<Image> collected = flown;
  collected[2].clear();
  ExpectCollected(f, flow::WorkOut(PilotNames(4), collected));
  // Plugged in again (which counts a powering), but never written to.
  EXPECT_EQ(Counters(flow::LoadUnit(f, "u2")), Counters(flown[2]));
  flow::KeepShot(f, "collection_response.png", "collection_response.png");
}

TEST(Collection, OmittedPilotsAndStrayShootersCountOnlyThisContest) {
  ContestFolder f;
  RegisterAndFly(f, 5);
  // Figures of an earlier collection left in the contest file for pilots 2 and 4.
  Contest before = flow::LoadContest(f);
  for (int p : {2, 4}) {
    for (int sh = 0; sh < 32; ++sh) before.bytes[1954 + 32 * p + sh] = static_cast<char>(sh + 1);
    flow::SetWord(before.bytes, 1890 + 2 * static_cast<size_t>(p), 77);
    flow::SetWord(before.bytes, 2978 + 2 * static_cast<size_t>(p), 555);
  }
  WriteFile(f.Path("Active.zol"), before.bytes);
  // Pilot 1's unit also counted hits from ident 0, from ident 31 (no pilot) and from itself;
  // pilot 3's unit shows a negative shot count.
  Image u1 = flow::LoadUnit(f, "u1");
  u1[0] = 5;
  u1[1] = 9;
  u1[31] = 7;
  flow::SaveUnit(f, "u1", u1);
  Image u3 = flow::LoadUnit(f, "u3");
  flow::SetWord(u3, 32, 0x8000);
  flow::SaveUnit(f, "u3", u3);
  const auto flown = UnitImages(f, 5);

  Script s;
  s.Choose(3).Collect({"u1"});
  // Contestant 2: Esc, then Esc on the question (he is asked for again), then omitted.
  s.Key("ESC").Text("omit.txt").Shot("collection_omit.png").Key("ESC").Text("asked_again.txt");
  s.Key("ESC").Key("ENTER").Text("after_omit.txt");
  s.Collect({"u3"}).Key("ESC").Key("ENTER").Collect({"u5"}).FinishCollection();
  const auto r = f.Kstx(s.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const std::string omit = ReadFile(f.Shot("omit.txt"));
  EXPECT_EQ(InventoryLines(omit, "\"DO YOU WISH TO OMIT PILOT No: 2\"").size(), 1u) << omit;
  EXPECT_EQ(InventoryLines(omit, "\"Pilot 2\"").size(), 2u);  // in the band and in the table
  EXPECT_EQ(InventoryLines(omit, "\"?\"").size(), 1u);
  EXPECT_EQ(InventoryLines(omit, "\"Press ENTER to confirm or Esc. to continue\"").size(), 1u);
  EXPECT_EQ(Band(ReadFile(f.Shot("asked_again.txt"))), "prompt 2");
  // Pilot 2 passed: his hits against show as 0, not the earlier collection's 77.
  const std::string after = ReadFile(f.Shot("after_omit.txt"));
  EXPECT_EQ(Band(after), "prompt 3");
  EXPECT_EQ(InventoryLines(after, "290 136 0 \"   0\"").size(), 1u) << after;

  std::vector<Image> collected = flown;
  collected[2].clear();
  collected[4].clear();
  const flow::Expected e = flow::WorkOut(PilotNames(5), collected);
  ExpectCollected(f, e);
  const Contest c = flow::LoadContest(f);
  EXPECT_EQ(c.OmittedCount(), 2);
  for (int p : {2, 4}) {
    SCOPED_TRACE("omitted pilot " + std::to_string(p));
    EXPECT_EQ(c.Place(p), 32);
    EXPECT_EQ(c.HitsAgainst(p), 0);
    EXPECT_EQ(c.AmmoUsed(p), 0);
    for (int sh = 0; sh < 32; ++sh) EXPECT_EQ(c.Downloaded(p, sh), 0) << sh;
    EXPECT_EQ(flow::LoadUnit(f, "u" + std::to_string(p)), flown[static_cast<size_t>(p)]);
  }
  // Ident 0 counts against pilot 1 and in entry 0 only; ident 31 and his own entry nowhere.
  EXPECT_EQ(c.HitsMade(0), 5);
  EXPECT_EQ(c.Downloaded(1, 31), 7);
  EXPECT_EQ(c.Downloaded(1, 1), 0);
  int against1 = 5;
  for (int sh = 2; sh <= 5; ++sh) against1 += flow::Byte(flown[1], static_cast<size_t>(sh));
  EXPECT_EQ(c.HitsAgainst(1), against1);
  EXPECT_EQ(c.AmmoUsed(3), 32767);
  const std::string report = ReadFile(f.Path("ZOL0001.txt"));
  EXPECT_EQ(report.find("hit on Pilot 2"), std::string::npos);
  EXPECT_EQ(report.find("hits on Pilot 2"), std::string::npos);
  EXPECT_NE(report.find("CONTINUOUS FIRE USED"), std::string::npos);
  const std::string shown = ReadFile(f.Shot("results.txt"));
  EXPECT_EQ(InventoryLines(shown, "\"Pilot ").size(), 3u);
  EXPECT_EQ(InventoryLines(shown, "\"CONTINUOUS\"").size(), 1u);
  flow::KeepShot(f, "collection_omit.png", "collection_omit.png");
}

TEST(Collection, EveryPilotOmittedLeavesTheUnitsAloneAndStillSavesTheNextCode) {
  ContestFolder f;
  RegisterAndFly(f, 3);
  const auto flown = UnitImages(f, 3);
  const int16_t code = flow::LoadContest(f).SessionCode();

  Script s;
  s.Choose(3);
  for (int i = 0; i < 3; ++i) s.Key("ESC").Key("ENTER");
  s.Text("downloaded.txt").FinishCollection();
  const auto r = f.Kstx(s.Quit(), "--seed=11");
  ASSERT_EQ(r.exit_code, 0) << r.err;

  EXPECT_EQ(Band(ReadFile(f.Shot("downloaded.txt"))), "downloaded");
  const Contest c = flow::LoadContest(f);
  EXPECT_NE(c.SessionCode(), code);
  EXPECT_EQ(c.OmittedCount(), 3);
  for (int p = 0; p < 32; ++p) EXPECT_EQ(c.HitsMade(p), 0) << p;
  for (int p = 1; p <= 3; ++p) {
    EXPECT_EQ(c.Place(p), 32);
    EXPECT_EQ(c.Omitted(p), 1);
    EXPECT_EQ(flow::LoadUnit(f, "u" + std::to_string(p)), flown[static_cast<size_t>(p)]);
  }
  const auto lines = flow::CrLfLines(ReadFile(f.Path("ZOL0001.txt")));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[6], "                               MADE   AGAINST    USED");
  EXPECT_TRUE(InventoryLines(ReadFile(f.Shot("results.txt")), "\"Pilot ").empty());
}

TEST(Collection, AnEmptyListChangesNothing) {
  ContestFolder f;
  flow::MakeUnits(f, 1);
  ASSERT_EQ(f.Sim("plug u1").exit_code, 0);
  const Image unit = flow::LoadUnit(f, "u1");
  const std::string contest = ReadFile(f.Path("Active.zol"));
  ASSERT_EQ(Contest(contest).PilotCount(), 0);

  Script s;
  s.Choose(3).Text("empty.txt").Shot("collection_empty.png").Key("ENTER").Key("x").Key("ESC");
  s.Text("menu.txt");
  const auto r = f.Kstx(s.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;

  const std::string empty = ReadFile(f.Shot("empty.txt"));
  EXPECT_EQ(InventoryLines(empty, "\"PILOT LIST IS EMPTY\"").size(), 1u) << empty;
  EXPECT_EQ(InventoryLines(empty, "\"Press Esc. to continue\"").size(), 1u);
  EXPECT_EQ(InventoryLines(ReadFile(f.Shot("menu.txt")), "\"KESTRIX MAIN MENU\"").size(), 1u);
  EXPECT_EQ(ReadFile(f.Path("Active.zol")), contest);
  EXPECT_EQ(ReadFile(f.Path("TFile.num")), "0");
  EXPECT_FALSE(kstx_test::Exists(f.Path("ZOL0001.txt")));
  EXPECT_EQ(flow::LoadUnit(f, "u1"), unit);
  flow::KeepShot(f, "collection_empty.png", "collection_empty.png");
}

TEST(Collection, SignalsFollowEveryKeyAsTheScreensSay) {
  struct Case {
    const char* what;
    int pilots;
    const char* between;  // keys between the two markers, from the first prompt on
    std::vector<int> tones;
  };
  const Case cases[] = {
      // Esc on the empty-list band: no acknowledge signal.
      {"empty list", 0, "key ESC\n", {}},
      // Enter (ack) on no unit: failure signal; R; Esc (ack), Esc on the omission question
      // (ack), Esc (ack), Enter to omit (ack); Esc on "ALL DATA DOWNLOADED" (ack); Esc on the
      // results screen (ack).
      {"one pilot omitted after a refusal",
       1,
       "unplug\nkey ENTER\nkey R\nkey ESC\nkey ESC\nkey ESC\nkey ENTER\nkey ESC\nkey ESC\n",
       {2000, 1000, 500, 2000, 2000, 2000, 2000, 2000, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ContestFolder f;
    if (c.pilots > 0) RegisterAndFly(f, c.pilots);
    Script s;
    s.Choose(3).Add("wait 60000").Add(c.between).Add("wait 60000");
    const auto r = f.Kstx(s.Quit(), "--sound-log=sound.txt");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(flow::TonesBetweenMarkers(ReadFile(f.Path("sound.txt"))), c.tones);
  }
}

}  // namespace
