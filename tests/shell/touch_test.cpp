// The whole program, headless, with its touch targets (--touch): the text inventory lists them,
// screenshots show them, and clicks on them alone drive the screens.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace {

using kstx_test::ContestFolder;
using kstx_test::ReadFile;

// A touch: the target the inventory must list under the point, then the click on it.
struct Touch {
  const char* why;
  int x, y;
  const char* cap;  // as the inventory writes it
};

// The targets the inventory lists, as "X Y W H" and the quoted label.
bool ListsTargetAt(const std::string& inventory, int x, int y, const std::string& cap) {
  std::istringstream in(inventory);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("touch ", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    int bx = 0, by = 0, bw = 0, bh = 0;
    std::string label;
    fields >> bx >> by >> bw >> bh;
    std::getline(fields, label);
    if (x >= bx && x < bx + bw && y >= by && y < by + bh) return label == " \"" + cap + "\"";
  }
  return false;
}

// The script lines of touch i: the inventory PREFIX<i>.txt, then the click.
std::string TouchLines(const std::string& prefix, size_t i, const Touch& t) {
  return "text " + prefix + std::to_string(i) + ".txt\nclick " + std::to_string(t.x) + " " +
         std::to_string(t.y) + "\n";
}

// Each inventory PREFIX<i>.txt, written just before touch i, lists its target under it.
void ExpectTargetsUnderTouches(const ContestFolder& f, const std::string& prefix,
                               const std::vector<Touch>& touches) {
  for (size_t i = 0; i < touches.size(); ++i) {
    const std::string inventory = ReadFile(f.Shot(prefix + std::to_string(i) + ".txt"));
    EXPECT_TRUE(ListsTargetAt(inventory, touches[i].x, touches[i].y, touches[i].cap))
        << touches[i].why << ": no \"" << touches[i].cap << "\" at " << touches[i].x << ","
        << touches[i].y << " in\n"
        << inventory;
  }
}

// The strip's targets on the 800 x 480 canvas: rows 60 pixels apart from y 4, a whole row wide
// or two to a row.
constexpr int kFull = 720, kLeft = 681, kRight = 759;
constexpr int Row(int r) {
  return 32 + 60 * r;
}
// The keyboard's keys over the picture: three rows from y 300, ten keys of 64 pixels a row.
constexpr int KeyX(int column) {
  return 32 + 64 * column;
}
constexpr int KeyY(int row) {
  return 330 + 60 * row;
}

// A new pilot list by touch: the menu's Enter, the rules (one step up of the first value), the
// warning, the unit's registration with a name typed on the keyboard (a letter from each of two
// pages, a slip taken back), the list closed, and Quit; nothing is typed on a keyboard.
TEST(Touch, ARegistrationWithANameTypedOnTheScreensKeyboard) {
  ContestFolder f;
  ASSERT_EQ(f.Sim("new ALPHA --number=1001").exit_code, 0);
  const std::vector<Touch> touches = {
      {"the menu: New pilot list", kFull, Row(1), "Enter"},
      {"the rules: the burst up a step", kLeft, Row(1), "+"},
      {"the rules accepted", kFull, Row(2), "Enter"},
      {"the warning", kFull, Row(0), "Enter"},
      {"register the unit", kFull, Row(0), "Enter"},
      {"a capital", KeyX(0), KeyY(1), "A"},
      {"to the small letters", kLeft, Row(4), "abc"},
      {"a small letter", KeyX(8), KeyY(1), "l"},
      {"a slip", KeyX(1), KeyY(2), "x"},
      {"taken back", kFull, Row(2), "Backspace"},
      {"the name accepted", kFull, Row(0), "Enter"},
      {"close the list", kFull, Row(1), "Esc"},
      {"the list closed and saved", kFull, Row(0), "Esc"},
  };
  std::string script = "plug ALPHA\n";
  for (size_t i = 0; i < touches.size(); ++i) {
    if (i == 4) script += "shot registering.png\n";
    if (i == 9) script += "shot name.png\n";
    script += TouchLines("t", i, touches[i]);
  }
  for (int i = 0; i < 11; ++i)
    script += "click " + std::to_string(kRight) + " " + std::to_string(Row(0)) + "\n";
  script += "click " + std::to_string(kFull) + " " + std::to_string(Row(1)) + "\n";
  const auto r = f.Kstx(script, "--touch");
  EXPECT_EQ(r.exit_code, 0) << r.err;

  ExpectTargetsUnderTouches(f, "t", touches);
  // The pilot list holds the unit under the name typed; the unit has it, and the rules as
  // changed.
  const std::string list = ReadFile(f.Shot("t11.txt"));  // as the list is closed
  EXPECT_NE(list.find("125 126 0 \"Al\""), std::string::npos) << list;
  const std::string unit = f.Sim("show ALPHA").out;
  EXPECT_NE(unit.find("pilot name     57-76   \"Al\""), std::string::npos) << unit;
  EXPECT_NE(unit.find("fire burst     39      52 (1.04 s)"), std::string::npos) << unit;
  EXPECT_NE(unit.find("ident          38      1\n"), std::string::npos) << unit;

  // The shots are the canvas: the picture and the strip beside it.
  const std::string png = ReadFile(f.Shot("name.png"));
  ASSERT_GT(png.size(), 24u);
  const auto word = [&](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(word(16), 800u);
  EXPECT_EQ(word(20), 480u);
}

// A collection by touch, through its refusal and its omission question: the unit not plugged
// in is refused until R, Esc asks whether to omit the pilot and Esc there keeps him, and the unit
// is collected. The list is made with keys beforehand.
TEST(Touch, ACollectionTakesItsRefusalAndItsQuestionByTouch) {
  ContestFolder f;
  ASSERT_EQ(f.Sim("new ALPHA --number=1001").exit_code, 0);
  ASSERT_EQ(f.Sim("set ALPHA 55 170 5 65 108 112 104 97").exit_code, 0);  // "Alpha"
  std::string script =
      "key ENTER\nkey ENTER\nkey ENTER\nplug ALPHA\nkey ENTER\nkey ESC\nkey ESC\n"
      "unplug\nfly 3\nkey DOWN\nkey DOWN\nkey ENTER\n";
  const std::vector<Touch> touches = {
      {"collect with nothing plugged in", kFull, Row(0), "Enter"},
      {"the refusal: try again", kFull, Row(0), "R"},
      {"omit the pilot?", kFull, Row(1), "Esc"},
      {"no: keep him", kFull, Row(1), "Esc"},
      {"collect", kFull, Row(0), "Enter"},
      {"all data downloaded", kFull, Row(0), "Esc"},
      {"the results", kFull, Row(0), "Esc"},
  };
  for (size_t i = 0; i < touches.size(); ++i) {
    if (i == 4) script += "plug ALPHA\n";
    script += TouchLines("c", i, touches[i]);
  }
  const auto r = f.Kstx(script + kstx_test::Down(9) + "key ENTER\n", "--touch");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  ExpectTargetsUnderTouches(f, "c", touches);
  EXPECT_NE(ReadFile(f.Shot("c3.txt")).find("DO YOU WISH TO OMIT PILOT No:"), std::string::npos);
  EXPECT_NE(ReadFile(f.Shot("c6.txt")).find("\"Alpha\""), std::string::npos)
      << "the results screen lists the pilot collected";
}

// Without --touch nothing of it shows: no targets in the inventory, shots of the picture alone,
// and a click where a target would be is a click on the picture.
TEST(Touch, WithoutTouchTheScreensAreThePictureAlone) {
  ContestFolder f;
  const auto r =
      f.Kstx("text menu.txt\nshot menu.png\nclick 720 92\n" + kstx_test::QuitFromFirstItem());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(f.Shot("menu.txt")).find("touch "), std::string::npos);
  const std::string png = ReadFile(f.Shot("menu.png"));
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(static_cast<unsigned char>(png[18]) * 256 + static_cast<unsigned char>(png[19]), 640);
}

}  // namespace
