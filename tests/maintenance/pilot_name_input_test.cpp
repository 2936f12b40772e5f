// The text line input the pilot name screen types its names into: which
// characters it takes, Backspace, Enter and Esc, and the red box that grows
// with the text and never shrinks.
#include <gtest/gtest.h>

#include <string>

#include "hits_unit_fixture.h"
#include "screen/text_input.h"

namespace {

using unit_screens::At;
using unit_screens::Has;

class TextInputTest : public unit_screens::OneUnitTest {
 protected:
  // Runs the input at (100, 50) on text; returns ok.
  bool Input(const std::string& script, std::string& text) {
    bool ok = !expected_ok_;
    EXPECT_TRUE(Run(script, [&] { screen::TextLineInput(100, 50, text, ok); }));
    EXPECT_FALSE(ended_with_script_left_);
    return ok;
  }
  bool expected_ok_ = true;
};

TEST_F(TextInputTest, TakesTheCharactersFromSpaceToLowerCaseZOnly) {
  // Every character a script can type except line end, Enter, Esc and
  // Backspace, in one line.
  std::string typed, taken;
  for (int c = 1; c < 256; ++c) {
    if (c == '\n' || c == 13 || c == 27 || c == 8) continue;
    typed += static_cast<char>(c);
    if (c >= 32 && c <= 122) taken += static_cast<char>(c);
  }
  std::string text;
  EXPECT_TRUE(Input("type " + typed + "\nkey ENTER\n", text));
  EXPECT_EQ(text, taken);
  EXPECT_EQ(text.size(), 91u);  // more than a pilot name's 20: the caller cuts
  for (const char* k : {"{", "|", "}", "~"}) {
    text = "a";
    EXPECT_TRUE(Input(std::string("key ") + k + "\nkey ENTER\n", text));
    EXPECT_EQ(text, "a") << k;
  }
}

TEST_F(TextInputTest, ACursorOrFunctionKeyIsTakenAsItsTwoCharacters) {
  // The zero goes, the scan code is edited like any character: 72 'H', 59 ';',
  // 83 'S'.
  std::string text;
  EXPECT_TRUE(Input("key UP\nkey F1\nkey DEL\nkey ENTER\n", text));
  EXPECT_EQ(text, "H;S");
}

TEST_F(TextInputTest, BackspaceEnterAndEsc) {
  struct Case {
    std::string start, script;
    bool ok;
    std::string text;
  };
  for (const Case& c : {
           Case{"", "key BACKSPACE\nkey BACKSPACE\ntype ok\nkey ENTER\n", true, "ok"},
           Case{"", "key ENTER\n", true, ""},
           Case{"", "type Pilot\nkey ESC\n", false, "Pilot"},
           Case{"Old", "key BACKSPACE\ntype d!\nkey ESC\n", false, "Old!"},
           Case{"Old", "key ENTER\n", true, "Old"},
           Case{"Ab", "key BACKSPACE\nkey BACKSPACE\nkey BACKSPACE\nkey ENTER\n", true, ""},
       }) {
    SCOPED_TRACE(c.start + " / " + c.script);
    std::string text = c.start;
    expected_ok_ = c.ok;
    EXPECT_EQ(Input(c.script, text), c.ok);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(TextInputTest, TheLineIsFullAt255Characters) {
  std::string text(254, 'x');
  EXPECT_TRUE(Input("type yz\nkey ENTER\n", text));
  EXPECT_EQ(text, std::string(254, 'x') + "y");
}

TEST_F(TextInputTest, TheBoxGrowsWithTheTextAndNeverShrinks) {
  std::string text = "AB";
  EXPECT_TRUE(
      Input("plug start\ntype CD\nplug four\nkey BACKSPACE\nkey "
            "BACKSPACE\nkey BACKSPACE\n"
            "plug one\nkey ENTER\n",
            text));
  EXPECT_EQ(text, "A");
  // The starting box: x 98 to 118 (2 past the text), y 50 to 62; the text
  // white, centred on 57.
  const auto& start = shots_["start"];
  EXPECT_EQ(start.Pixel(98, 50), 4);
  EXPECT_EQ(start.Pixel(118, 62), 4);
  EXPECT_NE(start.Pixel(119, 56), 4);
  EXPECT_NE(start.Pixel(97, 56), 4);
  EXPECT_NE(start.Pixel(100, 63), 4);
  EXPECT_NE(start.Pixel(100, 49), 4);
  EXPECT_TRUE(Has(start.inventory, At(100, 53, 15, "AB"))) << start.inventory;
  // After every key the box reaches 8 past the text: four characters end at
  // 131, the box at 140.
  const auto& four = shots_["four"];
  EXPECT_EQ(four.Pixel(140, 56), 4);
  EXPECT_NE(four.Pixel(141, 56), 4);
  EXPECT_TRUE(Has(four.inventory, At(100, 53, 15, "ABCD"))) << four.inventory;
  // Back to one character: the old red stays, and nothing white is left past
  // the text.
  const auto& one = shots_["one"];
  EXPECT_EQ(one.Pixel(140, 56), 4);
  EXPECT_NE(one.Pixel(141, 56), 4);
  for (int y = 50; y <= 62; ++y) {
    for (int x = 108; x <= 140; ++x) EXPECT_NE(one.Pixel(x, y), 15) << x << "," << y;
  }
  EXPECT_TRUE(Has(one.inventory, At(100, 53, 15, "A"))) << one.inventory;
}

}  // namespace
