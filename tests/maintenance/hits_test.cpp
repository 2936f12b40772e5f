// The hits view and the clearing of a unit's counters, on simulated units.
#include <gtest/gtest.h>

#include <string>

#include "hits_unit_fixture.h"
#include "maintenance/connection_report.h"
#include "maintenance/hits.h"

namespace {

using unit_screens::At;
using unit_screens::Has;

// A test plugs a unit with UnitWith or PlugUnit first and then calls View, which reads whatever
// unit is plugged in at that moment. Run clears shots_ on each call, so a snapshot has to be
// looked at before the next run.
class HitsTest : public unit_screens::OneUnitTest {
 protected:
  // Views the plugged unit and leaves with Esc; the inventory is the screen's
  // while it waited.
  std::string View(const std::string& shot = "") {
    // The snapshot "view" is taken before Esc is sent, while the view waits for its key. The shot
    // line goes in only when a file name is given.
    const std::string script = (shot.empty() ? "" : "shot " + shot + "\n") + "plug view\nkey ESC\n";
    EXPECT_TRUE(Run(script, [this] { maintenance::ViewHits(Link()); }));
    // False means the script was used up, so the view was still waiting when Esc reached it.
    EXPECT_FALSE(ended_with_script_left_);
    return shots_["view"].inventory;
  }
  // A unit with this hit table (from address 0) and shot count word.
  void UnitWith(const std::vector<uint8_t>& hits, uint16_t shots) {
    // All 32 table bytes are set, with 0 past the end of hits, so no count from the factory image
    // can add a row.
    std::map<int, uint8_t> bytes;
    for (size_t s = 0; s < 32; ++s) bytes[static_cast<int>(s)] = s < hits.size() ? hits[s] : 0;
    // The shot count is stored low byte first: 250 becomes 0xFA at 32 and 0 at 33, 32000 becomes
    // 0x00 and 0x7D.
    bytes[32] = static_cast<uint8_t>(shots & 0xFF);
    bytes[33] = static_cast<uint8_t>(shots >> 8);
    PlugUnit(bytes);
  }
};

// The x of the left end of a text right-aligned to end at x = right.
int RightEnd(int right, const std::string& text) {
  // A character is 8 pixels wide and x = right is the last one used: "3" ending at 317 starts at
  // 317 + 1 - 8 = 310.
  return right + 1 - 8 * static_cast<int>(text.size());
}

TEST_F(HitsTest, EmptyTableShowsNoHitsAndTheShotsFired) {
  UnitWith({}, 12);
  const std::string inv = View("hits_none.png");
  EXPECT_TRUE(Has(inv, At(183, 6, 15, "HITS SUFFERED BY THIS KESTRIX UNIT"))) << inv;
  EXPECT_TRUE(Has(inv, At(188, 86, 15, "Press Esc. to return to main menu"))) << inv;
  EXPECT_TRUE(Has(inv, At(250, 106, 0, "NO HITS RECORDED"))) << inv;
  EXPECT_TRUE(Has(inv, At(250, 126, 0, "SHOTS FIRED: 12"))) << inv;
  // The column heads and the total belong to the layout with rows, so neither may appear here.
  EXPECT_EQ(inv.find("UNIT  HITS"), std::string::npos) << inv;
  EXPECT_EQ(inv.find("TOTAL"), std::string::npos) << inv;
  // The instruction panel: dark blue, outlined in yellow.
  const auto& s = shots_["view"];
  EXPECT_EQ(s.Pixel(171, 81), 1);
  EXPECT_EQ(s.Pixel(169, 79), 14);
  EXPECT_EQ(s.Pixel(471, 101), 14);
  // Run sets the counter to 0 just before the view starts, so this counts the view alone.
  EXPECT_EQ(port_->writes, 0);  // viewing writes nothing
  EXPECT_TRUE(Tones().empty());
}

// Ident 0 is an entry like the others: a hit from it must give a row and not be taken for an empty
// table.
TEST_F(HitsTest, HitsFromIdentZeroOnlyListOneRow) {
  UnitWith({3}, 250);
  const std::string inv = View("hits_ident0.png");
  EXPECT_TRUE(Has(inv, At(250, 106, 0, "UNIT  HITS"))) << inv;
  EXPECT_TRUE(Has(inv, At(250, 114, 0, " ID"))) << inv;
  EXPECT_TRUE(Has(inv, At(266, 126, 0, "0"))) << inv;
  EXPECT_TRUE(Has(inv, At(310, 126, 0, "3"))) << inv;
  // With rows on screen both numbers are padded to six columns after the colon, so "3" gets five
  // spaces and "250" three. The layout without hits puts a single space there.
  const std::string total = "TOTAL HITS SUFFERED:     3";
  const std::string shots = "SHOTS FIRED:   250";
  EXPECT_TRUE(Has(inv, At(RightEnd(317, total), 146, 0, total))) << inv;
  EXPECT_TRUE(Has(inv, At(RightEnd(317, shots), 158, 0, shots))) << inv;
  EXPECT_EQ(inv.find("NO HITS"), std::string::npos) << inv;
  // The rule under the rows: from x 100 to 325 on y 143, in black.
  const auto& s = shots_["view"];
  for (int x : {100, 200, 325}) EXPECT_EQ(s.Pixel(x, 143), 0) << x;
  // One pixel past either end must not be black, which fixes the length of the rule.
  EXPECT_NE(s.Pixel(99, 143), 0);
  EXPECT_NE(s.Pixel(326, 143), 0);
}

TEST_F(HitsTest, AllThirtyTwoEntriesFillTheScreenDownToTheShotsLine) {
  std::vector<uint8_t> hits;
  int sum = 0;
  for (int s = 0; s < 32; ++s) {
    // Counts run from 1 to 31 and then 255, the most a byte holds. Each differs from its ident, so
    // swapped columns would show, and the total of 496 + 255 = 751 does not fit in a byte.
    hits.push_back(static_cast<uint8_t>(s == 31 ? 255 : s + 1));
    sum += hits.back();
  }
  UnitWith(hits, 32000);
  const std::string inv = View("hits_all.png");
  for (int s = 0; s < 32; ++s) {
    // Rows are 10 apart and the text starts 4 above the row's centre: ident 0 at 126, ident 31 at
    // 436. The ident gives the row number only because no entry is 0 here.
    const int y = 120 + 10 * (s + 1) - 4;
    const std::string ident = std::to_string(s), count = std::to_string(hits[s]);
    EXPECT_TRUE(Has(inv, At(RightEnd(273, ident), y, 0, ident))) << s << "\n" << inv;
    EXPECT_TRUE(Has(inv, At(RightEnd(317, count), y, 0, count))) << s << "\n" << inv;
  }
  EXPECT_TRUE(Has(inv, At(RightEnd(273, "31"), 436, 0, "31"))) << inv;  // the last row on 440
  const std::string total =
      "TOTAL HITS SUFFERED:" + std::string(6 - std::to_string(sum).size(), ' ') +
      std::to_string(sum);
  EXPECT_TRUE(Has(inv, At(RightEnd(317, total), 456, 0, total))) << inv;  // y 460
  const std::string shots = "SHOTS FIRED: 32000";
  EXPECT_TRUE(Has(inv, At(RightEnd(317, shots), 468, 0, shots))) << inv;  // y 472
  // The rule lies 13 below the centre of the last row: 440 + 13 = 453 here, 130 + 13 = 143 with a
  // single row.
  EXPECT_EQ(shots_["view"].Pixel(100, 453), 0);
}

TEST_F(HitsTest, ContinuousFireReplacesTheShotCountInEitherLayout) {
  const std::string word = "CONTINUOUS FIRE MODE USED";
  struct Case {
    uint16_t shots;
    bool continuous;
  };
  // 32000 is the last count shown as a number and 32001 the first replaced. 0x8000 and 0xFFFF
  // would be negative as signed 16-bit values, yet they must still come out above the limit.
  for (const Case c : {Case{0xFFFF, true}, Case{0x8000, true}, Case{32001, true},
                       Case{32000, false}, Case{0, false}}) {
    SCOPED_TRACE(c.shots);
    UnitWith({}, c.shots);
    std::string inv = View();
    EXPECT_EQ(Has(inv, At(220, 126, 0, word)), c.continuous) << inv;
    // Together with the line before, this demands exactly one of the two texts: the count is
    // missing just when the words are there.
    EXPECT_EQ(inv.find("SHOTS FIRED") == std::string::npos, c.continuous) << inv;

    // Two rows (idents 4 and 30): the last row is on y 140.
    std::vector<uint8_t> hits(32, 0);
    // The thirty entries left at 0 get no row, so ident 30 comes second, and the total is 9 + 1 =
    // 10.
    hits[4] = 9;
    hits[30] = 1;
    UnitWith(hits, c.shots);
    inv = View();
    EXPECT_EQ(Has(inv, At(RightEnd(220, word), 166, 0, word)), c.continuous) << inv;
    EXPECT_EQ(inv.find("SHOTS FIRED") == std::string::npos, c.continuous) << inv;
    const std::string total = "TOTAL HITS SUFFERED:    10";
    EXPECT_TRUE(Has(inv, At(RightEnd(317, total), 156, 0, total))) << inv;
  }
  UnitWith({}, 0xFFFF);
  View("hits_continuous.png");
}

TEST_F(HitsTest, OnlyEscLeavesTheView) {
  UnitWith({}, 5);
  // A key that closed the view too early would leave "still" untaken and part of the script
  // unread, and the checks below would fail.
  EXPECT_TRUE(Run("key ENTER\nkey q\nkey UP\nkey SPACE\nplug still\nkey ESC\n",
                  [this] { maintenance::ViewHits(Link()); }));
  EXPECT_TRUE(Has(shots_["still"].inventory, At(250, 126, 0, "SHOTS FIRED: 5")));
  EXPECT_FALSE(ended_with_script_left_);
}

TEST_F(HitsTest, ClearingZeroesTheCountersOnlyAndTheViewThenShowsNoHits) {
  std::map<int, uint8_t> bytes;
  // No counter starts at 0, so a byte the clearing skipped would stand out afterwards.
  for (int a = 0; a < 32; ++a) bytes[a] = static_cast<uint8_t>(a + 1);
  bytes[32] = 0x34;  // shots 0x1234
  bytes[33] = 0x12;
  // These bytes lie just past the cleared range 0 to 35 and are not 0, so clearing too far would
  // change them.
  bytes[36] = 0x21;  // session code
  bytes[37] = 0x43;
  bytes[38] = 7;  // ident
  PlugUnit(bytes);
  const sim::Image before = Image();
  // ENTER is the last key. If the clearing waited for another one, the script would run out and
  // Run would return false.
  EXPECT_TRUE(Run("plug ask\nkey x\nkey UP\nplug still\nkey ENTER\n",
                  [this] { maintenance::ClearHits(Link()); }));
  EXPECT_FALSE(ended_with_script_left_);  // returns at once after clearing
  const std::string ask = shots_["ask"].inventory;
  EXPECT_TRUE(Has(ask, At(187, 6, 15, "CLEAR DATA STORED IN KESTRIX UNIT"))) << ask;
  EXPECT_TRUE(Has(ask, At(164, 66, 0, "Press ENTER to proceed or Esc. to abort"))) << ask;
  EXPECT_EQ(shots_["ask"].Pixel(146, 61), 4);  // red panel 350 x 20 at (320, 70)
  EXPECT_EQ(shots_["ask"].Pixel(144, 59), 0);  // black outline
  EXPECT_EQ(shots_["still"].inventory, ask);   // other keys change nothing
  // Nothing waits for a key once ENTER is taken, so no snapshot can catch this panel; it is read
  // from the surface as the run left it.
  EXPECT_TRUE(Has(surface::TextInventoryDump(), At(204, 136, 0, "CLEARING DATA... Please wait.")));
  EXPECT_EQ(surface::GetPixel(196, 131), 4);  // red panel 250 x 20 at (320, 140)
  EXPECT_EQ(port_->writes, 36);               // bytes 0 to 35, one write each

  const sim::Image after = Image();
  for (size_t a = 0; a < sim::kImageSize; ++a) {
    EXPECT_EQ(after[a], a <= 35 ? 0 : before[a]) << "address " << a;
  }

  // No new unit is plugged, so the view reads the counters as the clearing left them.
  const std::string inv = View("hits_cleared.png");
  EXPECT_TRUE(Has(inv, At(250, 106, 0, "NO HITS RECORDED"))) << inv;
  EXPECT_TRUE(Has(inv, At(250, 126, 0, "SHOTS FIRED: 0"))) << inv;
}

TEST_F(HitsTest, EscAtTheConfirmationLeavesTheUnitAsItWas) {
  UnitWith({1, 2, 3}, 40);
  const sim::Image before = Image();
  EXPECT_TRUE(Run("shot clear_ask.png\nkey ESC\n", [this] { maintenance::ClearHits(Link()); }));
  // The count and the image are both needed: writing a byte's old value again would leave the
  // image equal but still be counted.
  EXPECT_EQ(port_->writes, 0);
  EXPECT_EQ(Image(), before);
  EXPECT_EQ(surface::TextInventoryDump().find("CLEARING"), std::string::npos);
}

TEST_F(HitsTest, AUnitAbandonedAtTheConnectionCheckIsNeitherReadNorCleared) {
  PlugUnit({{0, 1}, {1, 2}, {32, 40}}, "bad-check");
  const sim::Image before = Image();
  const std::string script = "plug report\nkey ENTER\nkey ESC\n";
  // The check runs alone first, on the same script, to learn how many port accesses it makes by
  // itself.
  EXPECT_TRUE(Run(script, [this] { maintenance::CheckConnection(Link()); }));
  // Copied now because the next Run sets the counter back to 0.
  const long check_alone = port_->accesses;
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear);
    EXPECT_TRUE(Run(script, [this, clear] {
      if (clear) {
        maintenance::ClearHits(Link());
      } else {
        maintenance::ViewHits(Link());
      }
    }));
    EXPECT_FALSE(ended_with_script_left_);
    const std::string inv = shots_["report"].inventory;
    EXPECT_NE(inv.find("\"COMMUNICATIONS FAILURE.\""), std::string::npos) << inv;
    // Neither title may be on the final screen, so the abandoned check must not lead on to the
    // view or to the question.
    const std::string last = surface::TextInventoryDump();
    EXPECT_EQ(last.find("HITS SUFFERED"), std::string::npos) << last;
    EXPECT_EQ(last.find("CLEAR DATA"), std::string::npos) << last;
    EXPECT_EQ(port_->accesses,
              check_alone);  // the check's own reads and nothing more
    EXPECT_EQ(port_->writes, 0);
    EXPECT_EQ(Image(), before);
  }
}

}  // namespace
