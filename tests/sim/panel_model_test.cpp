// The simulated-units panel without a window: its rows from a units folder, where clicks land,
// what they do to the folder, when it looks at the folder again, and what it draws.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "link/link_support.h"
#include "link/unit.h"
#include "sim/sim_panel.h"
#include "surface/graphics.h"

namespace {

using link_test::ScratchUnits;
using sim::SimPanel;
using Target = SimPanel::Target;

// A panel on a scratch folder with a clock and round seeds of the test's own.
struct PanelModel : ::testing::Test {
  ScratchUnits units;
  uint64_t now = 1000;
  uint64_t next_seed = 11;
  std::vector<uint64_t> seeds_used;
  std::unique_ptr<SimPanel> panel;

  // watch: false looks at the folder by the clock only, as where inotify cannot watch it.
  void Open(bool watch = true) {
    panel = std::make_unique<SimPanel>(
        units.Dir(), [this] { return now; },
        [this] {
          seeds_used.push_back(next_seed);
          return next_seed++;
        },
        watch);
  }
  void SetIdent(const std::string& name, uint8_t ident) {
    sim::Image image = units.Image(name);
    image[records::unit_addr::kIdent] = ident;
    units.SetImage(name, image);
  }
  void ClickRow(int shown_index) { panel->Click(100, SimPanel::RowTop(shown_index) + 18, 1); }
  void ClickButton(Target t) { panel->Click(100, SimPanel::ButtonTop(t) + 11, 1); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& r : panel->Rows()) names.push_back(r.name);
    return names;
  }
  uint32_t Pixel(int x, int y) const { return panel->Pixels()[y * SimPanel::kWidth + x]; }
};

TEST_F(PanelModel, RowsShowEveryUnitOfTheFolder) {
  units.NewUnit("BRAVO", 1002);
  units.NewUnit("ALPHA", 1234);
  sim::Image image = units.Image("ALPHA");
  image[records::unit_addr::kIdent] = 17;
  image[records::unit_addr::kNameMarker] = records::kNameMarkerSet;
  image[records::unit_addr::kNameLength] = 4;
  image[57] = 'A';
  image[58] = 'N';
  image[59] = 0x8E;  // a character of the PC set, kept as it is
  image[60] = 'A';
  units.SetImage("ALPHA", image);
  units.WriteRaw("SHORT.unit", std::string(300, 'x'));
  units.WriteRaw("notes.txt", "not a unit");
  units.Plug("BRAVO");
  Open();

  ASSERT_EQ(Names(), (std::vector<std::string>{"ALPHA", "BRAVO", "SHORT"}));
  const auto& a = panel->Rows()[0];
  EXPECT_TRUE(a.usable);
  EXPECT_EQ(a.number, 1234);
  EXPECT_EQ(a.ident, 17);
  EXPECT_TRUE(a.named);
  EXPECT_EQ(a.pilot,
            "AN\x8E"
            "A");
  EXPECT_FALSE(a.plugged);
  const auto& b = panel->Rows()[1];
  EXPECT_TRUE(b.plugged);
  EXPECT_FALSE(b.named);
  EXPECT_EQ(b.ident, 1);
  const auto& s = panel->Rows()[2];
  EXPECT_FALSE(s.usable);
  EXPECT_EQ(s.size, 300u);
}

TEST_F(PanelModel, APilotNameCountsOnlyWithItsMarkerAndALengthThatFits) {
  struct Case {
    uint8_t marker, length;
    bool named;
    std::string pilot;
  } cases[] = {
      {records::kNameMarkerSet, 3, true, "BOB"},
      {records::kNameMarkerSet, 20, true, "BOB" + std::string(17, 'B')},
      {records::kNameMarkerSet, 21, false, ""},
      {records::kNameMarkerSet, 255, false, ""},
      {records::kNameMarkerNone, 3, false, ""},
      {0, 3, false, ""},
      {records::kNameMarkerSet, 0, true, ""},
  };
  units.NewUnit("U");
  for (const Case& c : cases) {
    sim::Image image = units.Image("U");
    image[records::unit_addr::kNameMarker] = c.marker;
    image[records::unit_addr::kNameLength] = c.length;
    for (int i = 0; i < 20; ++i) image[static_cast<size_t>(57 + i)] = i < 3 ? "BOB"[i] : 'B';
    units.SetImage("U", image);
    Open();
    ASSERT_EQ(panel->Rows().size(), 1u);
    EXPECT_EQ(panel->Rows()[0].named, c.named) << int{c.marker} << " " << int{c.length};
    EXPECT_EQ(panel->Rows()[0].pilot, c.pilot) << int{c.marker} << " " << int{c.length};
  }
}

TEST_F(PanelModel, ClicksLandOnRowsAndButtons) {
  for (const char* n : {"A", "B", "C"}) units.NewUnit(n);
  Open();
  const int row0 = SimPanel::RowTop(0);
  struct Case {
    int x, y;
    Target target;
    int row;
  } cases[] = {
      {100, 5, Target::None, -1},  // the header, with no scroll arrows for three units
      {0, row0, Target::Row, 0},
      {199, row0 + SimPanel::kRowHeight - 1, Target::Row, 0},
      {10, row0 + SimPanel::kRowHeight, Target::Row, 1},
      {10, SimPanel::RowTop(2) + 20, Target::Row, 2},
      {10, SimPanel::RowTop(3) + 1, Target::None, -1},  // below the last unit
      {100, SimPanel::ButtonTop(Target::Fly), Target::Fly, -1},
      {100, SimPanel::ButtonTop(Target::Fly) + SimPanel::kButtonHeight - 1, Target::Fly, -1},
      {100, SimPanel::ButtonTop(Target::Fly) + SimPanel::kButtonHeight, Target::None, -1},
      {100, SimPanel::ButtonTop(Target::NewUnit) + 5, Target::NewUnit, -1},
      {100, SimPanel::ButtonTop(Target::Unplug) + 5, Target::Unplug, -1},
      {2, SimPanel::ButtonTop(Target::Fly) + 5, Target::None, -1},  // beside the button
      {100, 475, Target::None, -1},                                 // the status lines
      {-1, row0 + 5, Target::None, -1},
      {200, row0 + 5, Target::None, -1},
      {100, 480, Target::None, -1},
  };
  for (const Case& c : cases) {
    const SimPanel::Hit hit = panel->HitTest(c.x, c.y);
    EXPECT_EQ(hit.target, c.target) << c.x << "," << c.y;
    EXPECT_EQ(hit.row, c.row) << c.x << "," << c.y;
  }
  // The buttons lie below the list and above the status lines, inside the panel.
  EXPECT_GE(SimPanel::ButtonTop(Target::Fly), SimPanel::RowTop(SimPanel::kVisibleRows));
  EXPECT_LE(SimPanel::ButtonTop(Target::Unplug) + SimPanel::kButtonHeight,
            SimPanel::kHeight - SimPanel::kStatusHeight);
}

TEST_F(PanelModel, ARowClickPlugsItsUnitAndAClickOnThePluggedOneUnplugs) {
  for (const char* n : {"A", "B", "C"}) units.NewUnit(n);
  Open();
  ClickRow(1);
  EXPECT_EQ(units.Folder().PluggedName(), "B");
  EXPECT_EQ(sim::ImageWord(units.Image("B"), records::unit_addr::kPowerings),
            1);  // plugging powers up
  EXPECT_TRUE(panel->Rows()[1].plugged);
  EXPECT_EQ(panel->Status(), "plugged in B");
  ClickRow(2);
  EXPECT_EQ(units.Folder().PluggedName(), "C");
  EXPECT_FALSE(panel->Rows()[1].plugged);
  ClickRow(2);
  EXPECT_EQ(units.Folder().PluggedName(), "");
  EXPECT_EQ(panel->Status(), "unplugged C");
  ClickRow(0);
  ClickButton(Target::Unplug);
  EXPECT_EQ(units.Folder().PluggedName(), "");
  ClickButton(Target::Unplug);
  EXPECT_EQ(panel->Status(), "no unit is plugged in");
  // Only the left button acts.
  panel->Click(100, SimPanel::RowTop(0) + 18, 2);
  EXPECT_EQ(units.Folder().PluggedName(), "");
}

TEST_F(PanelModel, AnUnusableOrVanishedUnitIsNotPlugged) {
  units.NewUnit("A");
  units.NewUnit("B");
  units.WriteRaw("BAD.unit", std::string(100, 'x'));
  Open();
  ASSERT_EQ(Names(), (std::vector<std::string>{"A", "B", "BAD"}));
  units.Plug("A");
  ClickRow(2);
  EXPECT_EQ(units.Folder().PluggedName(), "A");
  EXPECT_NE(panel->Status().find("100 bytes"), std::string::npos) << panel->Status();
  // B is removed from outside before the panel has looked again: the click on the row that
  // showed B does not plug whatever moved into its place.
  std::filesystem::remove(units.Dir() + "/B.unit");
  ClickRow(1);
  EXPECT_EQ(units.Folder().PluggedName(), "A");
  EXPECT_NE(panel->Status().find("B"), std::string::npos) << panel->Status();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "BAD"}));
}

TEST_F(PanelModel, FlyARoundFliesWithAFreshSeedEachTime) {
  ScratchUnits twin;
  for (const char* n : {"A", "B", "C", "D"}) {
    units.NewUnit(n);
    twin.NewUnit(n);
  }
  const uint8_t idents[] = {1, 2, 3, 0};
  for (int i = 0; i < 4; ++i) {
    const std::string n(1, static_cast<char>('A' + i));
    SetIdent(n, idents[i]);
    sim::Image image = twin.Image(n);
    image[records::unit_addr::kIdent] = idents[i];
    twin.SetImage(n, image);
  }
  units.Plug("A");
  twin.Plug("A");
  Open();
  ClickButton(Target::Fly);
  ClickButton(Target::Fly);
  ASSERT_EQ(seeds_used, (std::vector<uint64_t>{11, 12}));
  // The same as the rounds flown by kstx-sim with those seeds; the plugged unit stays plugged.
  std::map<std::string, sim::Image> before_last;
  for (uint64_t seed : seeds_used) {
    for (const char* n : {"A", "B", "C"}) before_last[n] = twin.Image(n);
    std::string error;
    ASSERT_TRUE(sim::FlyRound(twin.Dir(), seed, nullptr, &error)) << error;
  }
  for (const char* n : {"A", "B", "C", "D"}) EXPECT_EQ(units.Image(n), twin.Image(n)) << n;
  // The message tells what the last round did to the units: the shots their counters gained,
  // the hits their hit tables gained (made by A: the cells of ident 1), and its seed.
  int shots = 0, hits = 0, hits_by_a = 0;
  for (const char* n : {"A", "B", "C"}) {
    const sim::Image& was = before_last[n];
    const sim::Image now_image = twin.Image(n);
    shots += sim::ImageWord(now_image, records::unit_addr::kShotCount) -
             sim::ImageWord(was, records::unit_addr::kShotCount);
    for (int ident = 1; ident <= 3; ++ident) hits += now_image[ident] - was[ident];
    hits_by_a += now_image[1] - was[1];
  }
  const int shots_by_a = sim::ImageWord(twin.Image("A"), records::unit_addr::kShotCount) -
                         sim::ImageWord(before_last["A"], records::unit_addr::kShotCount);
  EXPECT_EQ(panel->Status(), "Seed 12: 3 units flew, " + std::to_string(shots) + " shots fired, " +
                                 std::to_string(hits) +
                                 " hits made. A (plugged in): " + std::to_string(shots_by_a) +
                                 " shots, " + std::to_string(hits_by_a) + " hits made.");
  EXPECT_EQ(units.Image("D"), [] {
    sim::Image d = sim::FactoryImage(1001);
    d[records::unit_addr::kIdent] = 0;
    return d;
  }());
  EXPECT_EQ(units.Folder().PluggedName(), "A");

  // The panel's own seed source never repeats itself.
  std::set<uint64_t> fresh;
  for (int i = 0; i < 50; ++i) fresh.insert(sim::FreshRoundSeed());
  EXPECT_EQ(fresh.size(), 50u);
}

TEST_F(PanelModel, FlyWithNoRegisteredUnitSaysSo) {
  units.NewUnit("A");
  SetIdent("A", 0);
  Open();
  const sim::Image before = units.Image("A");
  ClickButton(Target::Fly);
  EXPECT_EQ(units.Image("A"), before);
  EXPECT_EQ(panel->Status(), "Seed 11: no unit flew (ident 1 to 30 flies).");
}

TEST_F(PanelModel, NewUnitTakesTheNextFreeNameAndNumber) {
  Open();
  ClickButton(Target::NewUnit);
  EXPECT_EQ(units.Image("UNIT1"), sim::FactoryImage(1001));
  EXPECT_EQ(panel->Status(), "new unit UNIT1, unit number 1001");
  units.NewUnit("UNIT3", 1500);
  ClickButton(Target::NewUnit);
  EXPECT_EQ(units.Image("UNIT2"), sim::FactoryImage(1501));
  ClickButton(Target::NewUnit);
  EXPECT_EQ(sim::ImageWord(units.Image("UNIT4"), records::unit_addr::kUnitNumber), 1502);
  EXPECT_EQ(Names(), (std::vector<std::string>{"UNIT1", "UNIT2", "UNIT3", "UNIT4"}));

  // Past the highest number there is: the smallest positive number no unit has.
  units.NewUnit("TOP", 32767);
  units.NewUnit("ONE", 1);
  EXPECT_EQ(panel->NextFreeNumber(), 2);
}

// A contest folder as the installer makes it has no units folder: the first new unit makes it.
TEST_F(PanelModel, NewUnitMakesAMissingUnitsFolder) {
  const std::string fresh = units.Dir() + "/units";
  panel = std::make_unique<SimPanel>(fresh, [this] { return now; });
  EXPECT_TRUE(panel->Rows().empty());
  ClickButton(Target::NewUnit);
  EXPECT_TRUE(std::filesystem::is_directory(fresh));
  EXPECT_EQ(Names(), std::vector<std::string>{"UNIT1"});
  EXPECT_EQ(panel->Status(), "new unit UNIT1, unit number 1001");

  // Only the units folder itself is made, never the folders above it.
  const std::string deep = units.Dir() + "/gone/units";
  panel = std::make_unique<SimPanel>(deep, [this] { return now; });
  ClickButton(Target::NewUnit);
  EXPECT_FALSE(std::filesystem::exists(units.Dir() + "/gone"));
  EXPECT_EQ(panel->Status().rfind("cannot make the units folder " + deep, 0), 0u)
      << panel->Status();
}

TEST_F(PanelModel, UnitsAreListedInNaturalOrder) {
  for (const char* n : {"P10", "P2", "P1", "B", "P02", "P1A", "A10B"}) units.NewUnit(n);
  Open();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A10B", "B", "P1", "P1A", "P02", "P2", "P10"}));
}

TEST_F(PanelModel, TheWheelScrollsTheList) {
  for (int i = 1; i <= 30; ++i) units.NewUnit("P" + std::to_string(i));
  Open();
  panel->Wheel(-3);  // towards the user: further down the list
  EXPECT_EQ(panel->FirstShownRow(), 3);
  EXPECT_TRUE(panel->Refresh());
  panel->Wheel(-100);
  EXPECT_EQ(panel->FirstShownRow(), 30 - SimPanel::kVisibleRows);
  panel->Wheel(1);
  EXPECT_EQ(panel->FirstShownRow(), 30 - SimPanel::kVisibleRows - 1);
  panel->Wheel(100);
  EXPECT_EQ(panel->FirstShownRow(), 0);
  ClickRow(0);
  EXPECT_EQ(units.Folder().PluggedName(), "P1");
}

TEST(RoundMessage, SaysWhatTheRoundDidAndCallsTheSeedASeed) {
  using sim::Flight;
  const std::vector<Flight> three = {
      {"ALPHA", 1, 15, false, 4, 2}, {"BRAVO", 2, 20, false, 3, 5}, {"CHARLIE", 3, 0, true, 1, 1}};
  struct Case {
    std::vector<Flight> flights;
    std::string plugged;
    std::string want;
  } cases[] = {
      {three, "ALPHA",
       "Seed 77: 3 units flew, 35 shots fired, 8 hits made, 1 in continuous fire. ALPHA (plugged "
       "in): 15 shots, 4 hits made."},
      {three, "CHARLIE",
       "Seed 77: 3 units flew, 35 shots fired, 8 hits made, 1 in continuous fire. CHARLIE "
       "(plugged in): continuous fire, 1 hit made."},
      {three, "DELTA", "Seed 77: 3 units flew, 35 shots fired, 8 hits made, 1 in continuous fire."},
      {{{"ALPHA", 1, 1, false, 0, 0}}, "", "Seed 77: 1 unit flew, 1 shot fired, 0 hits made."},
      {{}, "ALPHA", "Seed 77: no unit flew (ident 1 to 30 flies)."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim::RoundMessage(c.flights, c.plugged, 77), c.want) << c.plugged;
  }
}

TEST_F(PanelModel, ChangesFromOutsideShowAtTheNextLookAtTheFolder) {
  units.NewUnit("A");
  Open(false);
  EXPECT_FALSE(panel->Watching());
  EXPECT_TRUE(panel->Refresh());  // the first frame
  EXPECT_FALSE(panel->Refresh());
  const std::vector<uint32_t> first(panel->Pixels(), panel->Pixels() + 200 * 480);

  units.NewUnit("B", 1002);
  units.Plug("B");
  now += SimPanel::kRescanMs - 1;
  EXPECT_FALSE(panel->Refresh());  // not looked at yet
  EXPECT_EQ(Names(), std::vector<std::string>{"A"});
  now += 1;
  EXPECT_TRUE(panel->Refresh());
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(panel->Rows()[1].plugged);
  EXPECT_NE(first, std::vector<uint32_t>(panel->Pixels(), panel->Pixels() + 200 * 480));

  // A unit's own write (the program writes its ident through the port) changes its row.
  now += SimPanel::kRescanMs;
  EXPECT_FALSE(panel->Refresh());  // nothing changed
  SetIdent("B", 9);
  now += SimPanel::kRescanMs;
  EXPECT_TRUE(panel->Refresh());
  EXPECT_EQ(panel->Rows()[1].ident, 9);

  // A click redraws at once.
  ClickRow(0);
  EXPECT_TRUE(panel->Refresh());
  EXPECT_FALSE(panel->Refresh());
}

// With the folder watched a change shows at the next refresh, the clock standing still, and
// nothing is read while nothing changes (files the panel does not show included). A folder
// that is not there yet is looked at by the clock, and watched once it is there; a folder
// removed and made again is watched again.
TEST_F(PanelModel, AWatchedFolderShowsChangesAtOnceAndFallsBackToTheClock) {
  units.NewUnit("A");
  Open();
  ASSERT_TRUE(panel->Watching());
  EXPECT_TRUE(panel->Refresh());  // the first frame
  EXPECT_FALSE(panel->Refresh());
  units.WriteRaw(".kstx-save-abcdef", "not shown");
  units.WriteRaw("notes.txt", "not shown");
  EXPECT_FALSE(panel->Refresh());
  units.NewUnit("B", 1002);
  EXPECT_TRUE(panel->Refresh());
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
  sim::Image image = units.Image("B");
  image[records::unit_addr::kIdent] = 9;
  for (uint8_t ident : {9, 10}) {  // two stores in place, likely within one tick of the file clock
    image[records::unit_addr::kIdent] = ident;
    ASSERT_TRUE(units.Folder().StoreImage("B", image, nullptr));
    EXPECT_TRUE(panel->Refresh());
    EXPECT_EQ(panel->Rows()[1].ident, ident);
  }
  units.Plug("A");
  EXPECT_TRUE(panel->Refresh());
  EXPECT_TRUE(panel->Rows()[0].plugged);

  // The folder removed and made again: the clock, then a watch on the new folder.
  std::filesystem::remove_all(units.Dir());
  EXPECT_TRUE(panel->Refresh());  // its units went
  EXPECT_TRUE(Names().empty());
  now += SimPanel::kRescanMs;
  panel->Refresh();
  EXPECT_FALSE(panel->Watching());
  std::filesystem::create_directory(units.Dir());
  units.NewUnit("C", 1003);
  EXPECT_FALSE(panel->Refresh());  // not looked at yet
  now += SimPanel::kRescanMs;
  EXPECT_TRUE(panel->Refresh());
  EXPECT_TRUE(panel->Watching());
  EXPECT_EQ(Names(), std::vector<std::string>{"C"});
  units.NewUnit("D", 1004);
  EXPECT_TRUE(panel->Refresh());
  EXPECT_EQ(Names(), (std::vector<std::string>{"C", "D"}));
}

// A plug and an unplug from outside (kstx-sim in a terminal) show on the status line, as the
// panel's own clicks do.
TEST_F(PanelModel, TheStatusLineFollowsPlugsFromOutside) {
  units.NewUnit("CHARLIE");
  units.NewUnit("DELTA", 1002);
  Open();
  ClickRow(0);
  EXPECT_EQ(panel->Status(), "plugged in CHARLIE");
  units.Plug("DELTA");
  now += SimPanel::kRescanMs;
  EXPECT_TRUE(panel->Refresh());
  EXPECT_EQ(panel->Status(), "plugged in DELTA");
  std::string error;
  ASSERT_TRUE(sim::UnplugUnit(units.Dir(), &error)) << error;
  now += SimPanel::kRescanMs;
  EXPECT_TRUE(panel->Refresh());
  EXPECT_EQ(panel->Status(), "unplugged DELTA");
}

TEST_F(PanelModel, InPlaceStoresShowEvenWhenTheFileTimeStaysTheSame) {
  // The port stores a unit's image in place; two stores within one tick of the file clock
  // leave size, time and file number as they were.
  units.NewUnit("A");
  Open(false);
  const std::string path = units.Dir() + "/A.unit";
  sim::Image image = units.Image("A");
  image[records::unit_addr::kIdent] = 9;
  ASSERT_TRUE(units.Folder().StoreImage("A", image, nullptr));
  struct stat first {};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);
  now += SimPanel::kRescanMs;
  EXPECT_TRUE(panel->Refresh());
  EXPECT_EQ(panel->Rows()[0].ident, 9);

  image[records::unit_addr::kIdent] = 10;
  ASSERT_TRUE(units.Folder().StoreImage("A", image, nullptr));
  const timespec times[2] = {first.st_atim, first.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat second {};
  ASSERT_EQ(::stat(path.c_str(), &second), 0);
  ASSERT_EQ(second.st_ino, first.st_ino);
  now += SimPanel::kRescanMs;
  EXPECT_TRUE(panel->Refresh());
  EXPECT_EQ(panel->Rows()[0].ident, 10);
}

TEST_F(PanelModel, ManyUnitsScroll) {
  for (int i = 0; i < 12; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "U%02d", i);
    units.NewUnit(name, static_cast<int16_t>(1001 + i));
  }
  Open();
  ASSERT_EQ(SimPanel::kVisibleRows, 9);
  const SimPanel::Hit down = panel->HitTest(SimPanel::kWidth - 10, 10);
  ASSERT_EQ(down.target, Target::ScrollDown);
  const SimPanel::Hit up = panel->HitTest(SimPanel::kWidth - 28, 10);
  ASSERT_EQ(up.target, Target::ScrollUp);
  for (int i = 0; i < 5; ++i) panel->Click(SimPanel::kWidth - 10, 10, 1);
  EXPECT_EQ(panel->FirstShownRow(), 3);  // the last nine shown, no further
  ClickRow(0);
  EXPECT_EQ(units.Folder().PluggedName(), "U03");
  panel->Click(SimPanel::kWidth - 28, 10, 1);
  EXPECT_EQ(panel->FirstShownRow(), 2);
  // A new unit is scrolled into view.
  for (int i = 0; i < 5; ++i) panel->Click(SimPanel::kWidth - 28, 10, 1);
  EXPECT_EQ(panel->FirstShownRow(), 0);
  ClickButton(Target::NewUnit);
  EXPECT_EQ(Names().back(), "UNIT1");
  EXPECT_EQ(panel->FirstShownRow(), 4);
}

TEST_F(PanelModel, DrawsNamesInTheProgramsFontAndMarksThePluggedRow) {
  units.NewUnit("AW");
  units.NewUnit("B");
  units.Plug("B");
  Open();
  // The name's glyphs, pixel for pixel, in black on the row's background.
  const int x0 = 8, y0 = SimPanel::RowTop(0) + 4;
  const uint32_t background = Pixel(x0 + 20, SimPanel::RowTop(0) + 1);
  for (int c = 0; c < 2; ++c) {
    const uint8_t* glyph = surface::Glyph(static_cast<uint8_t>("AW"[c]));
    ASSERT_NE(glyph, nullptr);
    for (int row = 0; row < 8; ++row) {
      for (int col = 0; col < 8; ++col) {
        const bool ink = (glyph[row] & (0x80 >> col)) != 0;
        EXPECT_EQ(Pixel(x0 + c * 8 + col, y0 + row), ink ? 0x000000u : background)
            << c << " " << row << " " << col;
      }
    }
  }
  // The plugged row has a background of its own, unlike the other row.
  const uint32_t plugged_back = Pixel(150, SimPanel::RowTop(1) + 1);
  EXPECT_NE(plugged_back, background);
  EXPECT_EQ(Pixel(150, SimPanel::RowTop(1) + 30), plugged_back);
}

}  // namespace
