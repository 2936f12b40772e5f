// The pilot name screen on simulated units: what it shows, what it stores in
// the unit's name record (marker at 55, length at 56, characters at 57 to 76)
// and when it sets named.
#include "maintenance/pilot_name.h"

#include <gtest/gtest.h>

#include <string>

#include "backends/png_writer.h"
#include "hits_unit_fixture.h"
#include "link/unit.h"

namespace {

using unit_screens::At;
using unit_screens::Has;

constexpr int kMarker = 55, kLength = 56, kChars = 57;

// UnitNamed prepares the record, Screen runs the code under test over the link, and StoredChars
// reads the result from the saved image instead of through the link.
class PilotNameTest : public unit_screens::OneUnitTest {
 protected:
  // A unit whose name record holds this marker, length byte and characters.
  void UnitNamed(uint8_t marker, uint8_t length, const std::string& chars) {
    // The length byte is stored as given, whatever the size of chars, so a test can build a record
    // that contradicts itself.
    std::map<int, uint8_t> bytes{{kMarker, marker}, {kLength, length}};
    // Stopping at 20 keeps a longer text from running past address 76 into bytes outside the
    // record.
    for (size_t i = 0; i < chars.size() && i < 20; ++i) {
      bytes[kChars + static_cast<int>(i)] = static_cast<uint8_t>(chars[i]);
    }
    PlugUnit(bytes);
  }
  // Runs the screen; named starts as given.
  bool Screen(const std::string& script, bool named_before) {
    named_ = named_before;
    // The screen may change named_, so Screen returns the value it has after the run.
    EXPECT_TRUE(Run(script, [this] { maintenance::PilotNameScreen(Link(), named_); }));
    EXPECT_FALSE(ended_with_script_left_);
    return named_;
  }
  // n may be 0, which gives an empty string, and kChars + n must stay within the image.
  std::string StoredChars(int n) const {
    const sim::Image image = Image();
    return std::string(image.begin() + kChars, image.begin() + kChars + n);
  }

  bool named_ = false;
};

const char kTitle[] = "CHANGING THE PILOT NAME STORED IN THIS KESTRIX UNIT";
// The space at the end is part of the text: Has compares whole inventory lines, so without it
// nothing would match.
const char kPressLine[] = "Press \"Enter\" to accept or \"Esc\" to exit without saving ";

TEST_F(PilotNameTest, AUnitWithANameShowsItAndTheNewNamePrompt) {
  UnitNamed(170, 5, "ALICE");
  Screen(
      "plug ask\nshot pilot_name_current.png\ntype Bob\nplug typed\nshot "
      "pilot_name_typing.png\n"
      "key ESC\n",
      false);
  const std::string inv = shots_["ask"].inventory;
  EXPECT_TRUE(Has(inv, At(115, 6, 15, kTitle))) << inv;
  // The name stands between quotes with a space on either side; At escapes the quotes as the
  // inventory does.
  EXPECT_TRUE(Has(inv, At(30, 176, 0, "Current name: \" ALICE \""))) << inv;
  EXPECT_TRUE(Has(inv, At(30, 203, 0, "Please enter new name here (20 characters max): "))) << inv;
  EXPECT_TRUE(Has(inv, At(30, 223, 0, kPressLine))) << inv;
  // The empty input box: red from x 398 to 402 on y 200 to 212.
  const auto& ask = shots_["ask"];
  // The box reaches 2 pixels to each side of the text. With no text at x 400 that leaves 398 to
  // 402.
  EXPECT_EQ(ask.Pixel(398, 200), 4);
  EXPECT_EQ(ask.Pixel(402, 212), 4);
  EXPECT_NE(ask.Pixel(397, 206), 4);
  EXPECT_NE(ask.Pixel(403, 206), 4);
  EXPECT_NE(ask.Pixel(398, 213), 4);
  // The typed text echoes in white on the prompt's line.
  EXPECT_TRUE(Has(shots_["typed"].inventory, At(400, 203, 15, "Bob"))) << shots_["typed"].inventory;
}

TEST_F(PilotNameTest, AUnitWithoutAValidNameShowsNoNameSet) {
  struct Case {
    uint8_t marker, length;
  };
  // Marker and length are each wrong alone: three markers other than 170 with a usable length,
  // then marker 170 with 21, the first length past the limit, and 255.
  for (const Case c : {Case{255, 5}, Case{0, 5}, Case{171, 5}, Case{170, 21}, Case{170, 255}}) {
    SCOPED_TRACE(std::to_string(c.marker) + " " + std::to_string(c.length));
    // Twenty readable characters are there in each case, so only the marker or the length can make
    // the name invalid.
    UnitNamed(c.marker, c.length, "ALICEALICEALICEALICE");
    // The name is kept in a global that outlives a run. Filling it first shows that the screen
    // empties it when the unit has no valid name.
    unit_link::UnitPilotName.Assign("LEFT OVER");
    Screen("plug ask\nkey ESC\n", true);
    const std::string inv = shots_["ask"].inventory;
    EXPECT_TRUE(Has(inv, At(30, 176, 0, "No name currently set"))) << inv;
    EXPECT_TRUE(Has(inv, At(30, 203, 0, "Please enter a name here (20 characters max): "))) << inv;
    EXPECT_TRUE(Has(inv, At(30, 223, 0, kPressLine))) << inv;
    EXPECT_EQ(inv.find("Current name"), std::string::npos) << inv;
    EXPECT_EQ(unit_link::UnitPilotName.Length, 0);
  }
  UnitNamed(255, 0, "");
  Screen("shot pilot_name_none.png\nkey ESC\n", false);
}

// The input line itself takes all 25 letters, A to Y; the cut after T comes when the name is
// accepted.
TEST_F(PilotNameTest, TwentyFiveTypedCharactersAreStoredAsTheFirstTwenty) {
  UnitNamed(255, 0, "");
  const sim::Image before = Image();
  EXPECT_TRUE(
      Screen("type ABCDEFGHIJKLMNOPQRSTUVWXY\nshot pilot_name_long.png\nkey ENTER\n", false));
  const sim::Image after = Image();
  EXPECT_EQ(after[kMarker], 170);
  EXPECT_EQ(after[kLength], 20);
  EXPECT_EQ(StoredChars(20), "ABCDEFGHIJKLMNOPQRST");
  // The name in memory must be the cut one too, equal to what the unit now holds.
  EXPECT_EQ(unit_link::UnitPilotName.Text(), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(port_->writes, 22);  // length, 20 characters, marker
  for (size_t a = 0; a < sim::kImageSize; ++a) {
    // Only the record, 55 to 76, may differ from the image taken before.
    if (a < 55 || a > 76) {
      EXPECT_EQ(after[a], before[a]) << "address " << a;
    }
  }
  // The saving bar went up once Enter was taken.
  std::string error;
  // No key is awaited after Enter, so the script has no moment for a shot, and the picture is
  // written from the surface after the run.
  EXPECT_TRUE(backends::WritePng(::testing::TempDir() + "pilot_name_saving.png", &error)) << error;
  const std::string inv = surface::TextInventoryDump();
  EXPECT_TRUE(Has(inv, At(30, 243, 0, "SAVING NAME TO UNIT PLEASE WAIT"))) << inv;
  // The bar reaches 2 pixels past its text: 31 characters from x 30 end before 278, so it spans 28
  // to 280. The last two checks lie one pixel outside it.
  EXPECT_EQ(surface::GetPixel(28, 242), 2);
  EXPECT_EQ(surface::GetPixel(280, 250), 2);
  EXPECT_NE(surface::GetPixel(281, 250), 2);
  EXPECT_NE(surface::GetPixel(28, 251), 2);
}

TEST_F(PilotNameTest, WhatIsStoredAndNamed) {
  struct Case {
    const char* keys;  // script lines before Enter
    bool named_before;
    uint8_t marker, length;
    std::string chars;
    bool named;
  };
  // In each case named starts as the opposite of the expected result, so a screen that left it
  // alone would fail. In the third, "Eve X" loses two characters and gains " Ray", which makes
  // seven.
  for (const Case& c : {
           // Enter on an empty input stores an empty name: marker 255, named
           // false.
           Case{"", true, 255, 0, "", false},
           // Spaces only are a name.
           Case{"key SPACE\nkey SPACE\nkey SPACE\n", false, 170, 3, "   ", true},
           // A name typed over, with Backspace.
           Case{"type Eve X\nkey BACKSPACE\nkey BACKSPACE\ntype  Ray\n", false, 170, 7, "Eve Ray",
                true},
           // Exactly twenty.
           Case{"type 12345678901234567890\n", false, 170, 20, "12345678901234567890", true},
           // Typed and all taken back again: an empty name.
           Case{"type ab\nkey BACKSPACE\nkey BACKSPACE\nkey BACKSPACE\n", true, 255, 0, "", false},
       }) {
    SCOPED_TRACE(c.keys);
    // Plugged afresh for each case, since the case before has overwritten the name.
    UnitNamed(170, 5, "ALICE");
    EXPECT_EQ(Screen(std::string(c.keys) + "key ENTER\n", c.named_before), c.named);
    const sim::Image after = Image();
    EXPECT_EQ(after[kMarker], c.marker);
    EXPECT_EQ(after[kLength], c.length);
    // For an empty name this compares two empty strings, so the old characters may stay in the
    // unit.
    EXPECT_EQ(StoredChars(c.length), c.chars);
  }
}

TEST_F(PilotNameTest, EscWritesNothingAndLeavesNamed) {
  // Both starting values are tried, so setting named and clearing it would both be noticed.
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named);
    UnitNamed(170, 5, "ALICE");
    const sim::Image before = Image();
    EXPECT_EQ(Screen("type BOB\nkey ESC\n", named), named);
    EXPECT_EQ(port_->writes, 0);
    EXPECT_EQ(Image(), before);
    // Memory holds the name read from the unit, not the BOB typed before Esc.
    EXPECT_EQ(unit_link::UnitPilotName.Text(), "ALICE");
    EXPECT_EQ(surface::TextInventoryDump().find("SAVING"), std::string::npos);
  }
}

TEST_F(PilotNameTest, AUnitAbandonedAtTheConnectionCheckIsLeftAloneAndNamedKept) {
  // The record is valid, so it is the failed check, not a missing name, that keeps the screen from
  // going on.
  PlugUnit({{kMarker, 170}, {kLength, 3}, {kChars, 'A'}}, "wrong-type=2");
  const sim::Image before = Image();
  // One unit and one image serve both passes, because neither pass may change a byte.
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named);
    EXPECT_EQ(Screen("plug report\nkey ESC\n", named), named);
    EXPECT_NE(shots_["report"].inventory.find("THIS SETUP PROGRAM DOES NOT MATCH"),
              std::string::npos);
    // The screen's title contains these words, so their absence shows it was not put up after the
    // report.
    EXPECT_EQ(surface::TextInventoryDump().find("PILOT NAME"), std::string::npos);
    EXPECT_EQ(port_->writes, 0);
    EXPECT_EQ(Image(), before);
  }
}

}  // namespace
