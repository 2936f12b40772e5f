#include "screen/text_input.h"

#include <gtest/gtest.h>

#include <string>

#include "pointer/headless_screen.h"
#include "surface/graphics.h"

namespace {

struct Result {
  std::string text;
  bool ok = false;
};

Result Input(const std::string& script, const std::string& start = "") {
  HeadlessScreen screen(script);
  Result r{start, false};
  screen::TextLineInput(100, 200, r.text, r.ok);
  return r;
}

TEST(TextInput, TakesCodes32To122AndNothingElse) {
  // Every character code a script line can carry (all but 10; 8, 13 and 27 have their own
  // meanings), typed in one go.
  std::string all;
  for (int c = 1; c < 256; ++c) {
    if (c != 8 && c != 10 && c != 13 && c != 27) all += static_cast<char>(c);
  }
  const Result r = Input("type " + all + "\nkey ENTER\n");
  std::string expected;
  for (int c = 32; c <= 122; ++c) expected += static_cast<char>(c);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, expected);
}

TEST(TextInput, EditingCases) {
  struct Case {
    const char* name;
    std::string script, start;
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {"enter on empty", "key ENTER\n", "", "", true},
      {"backspace on empty goes on", "key BACKSPACE\ntype ab\nkey ENTER\n", "", "ab", true},
      {"backspace removes the last", "type abc\nkey BACKSPACE\nkey BACKSPACE\ntype Z\nkey ENTER\n",
       "", "aZ", true},
      {"starting text is edited", "key BACKSPACE\ntype ck\nkey ENTER\n", "Jan", "Jack", true},
      {"esc keeps what was typed", "type xyz\nkey ESC\n", "ab", "abxyz", false},
      {"curly braces, bar and tilde are ignored", "type a{|}~b\nkey ENTER\n", "", "ab", true},
      {"longer than a pilot name", "type The quick brown fox jumps over\nkey ENTER\n", "",
       "The quick brown fox jumps over", true},
      // A cursor or function key is two characters: the zero is dropped and the scan code is
      // taken as a character of its own (72 'H', 59 ';', 80 'P').
      {"cursor and function keys", "key UP\nkey F1\nkey DOWN\nkey ENTER\n", "", "H;P", true},
  };
  for (const Case& c : cases) {
    const Result r = Input(c.script, c.start);
    EXPECT_EQ(r.text, c.text) << c.name;
    EXPECT_EQ(r.ok, c.ok) << c.name;
  }
}

TEST(TextInput, CapacityIs255Characters) {
  const std::string typed(300, 'k');
  const Result r = Input("type " + typed + "\nkey ENTER\n");
  EXPECT_EQ(r.text, std::string(255, 'k'));
}

TEST(TextInput, BoxGrowsWithTheTextAndNeverShrinks) {
  HeadlessScreen screen(
      "shot text_input_typed.png\ntype abc\nkey BACKSPACE\nkey BACKSPACE\n"
      "shot text_input_after_backspace.png\nkey ENTER\n");
  surface::SetFillStyleSolid(7);
  surface::Bar(0, 0, 639, 479);
  std::string text = "Hi";
  bool ok = false;
  screen::TextLineInput(100, 200, text, ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(text, "Hia");
  const auto px = HeadlessScreen::Pixel;
  // Start box x 98 to 118; with "Hiabc" the bar reached 100 + 40 + 8 = 148.
  EXPECT_EQ(px(98, 200), 4);
  EXPECT_EQ(px(97, 200), 7);
  EXPECT_EQ(px(148, 212), 4);  // the red of the longest box stays
  EXPECT_EQ(px(149, 212), 7);
  EXPECT_EQ(px(120, 213), 7);
  // The removed characters are painted over: no white beyond the three left.
  for (int y = 200; y <= 212; ++y) {
    for (int x = 124; x <= 148; ++x) EXPECT_EQ(px(x, y), 4) << x << "," << y;
  }
  // Only the latest text is listed, left-justified at x, its middle at y + 7.
  ASSERT_EQ(surface::TextInventory().size(), 1u);
  const surface::DrawnText& t = surface::TextInventory().front();
  EXPECT_EQ(t.text, "Hia");
  EXPECT_EQ(t.x, 100);
  EXPECT_EQ(t.y, 203);
  EXPECT_EQ(t.colour, 15);
}

}  // namespace
