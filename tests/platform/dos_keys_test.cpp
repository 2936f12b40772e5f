/*
 * Checks three layers of keyboard lookup against fixed tables: the key table that turns a name
 * into a key and a key into its codes, the offered key that adds a caption, and the offer that
 * groups keys with a range of text characters. The tests go from the table outwards. An offered
 * key built from a character must equal the one built from the matching table key, and offers are
 * compared by what they accept. No test needs a back end or leaves state behind.
 */
#include "platform/dos_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::DosKey;

// The codes the BIOS gives for each key, as a DOS program reads them.
TEST(DosKeys, EachKeyGivesTheBiosCodes) {
  const struct {
    const char* name;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"ENTER", {13}},    {"ESC", {27}},     {"BACKSPACE", {8}}, {"TAB", {9}},
      {"SPACE", {' '}},   {"UP", {0, 72}},   {"DOWN", {0, 80}},  {"LEFT", {0, 75}},
      {"RIGHT", {0, 77}}, {"HOME", {0, 71}}, {"END", {0, 79}},   {"PGUP", {0, 73}},
      {"PGDN", {0, 81}},  {"INS", {0, 82}},  {"DEL", {0, 83}},   {"F1", {0, 59}},
      {"F2", {0, 60}},    {"F3", {0, 61}},   {"F4", {0, 62}},    {"F5", {0, 63}},
      {"F6", {0, 64}},    {"F7", {0, 65}},   {"F8", {0, 66}},    {"F9", {0, 67}},
      {"F10", {0, 68}},
  };
  // The loop below only visits the cases listed here, so a key added to the table would go
  // untested without this size check.
  ASSERT_EQ(platform::DosKeyTable().size(), std::size(cases)) << "a key without a case here";
  for (const auto& c : cases) {
    DosKey key;
    ASSERT_TRUE(platform::DosKeyNamed(c.name, &key)) << c.name;
    EXPECT_EQ(platform::DosKeyCodes(key), c.codes) << c.name;
  }
}

TEST(DosKeys, TheTableIsInTheOrderOfTheKeys) {
  const auto& table = platform::DosKeyTable();
  for (size_t i = 0; i < table.size(); ++i) {
    // The enum value of a key has to be its row number, so a key inserted in one place only shifts
    // every later row and fails here.
    EXPECT_EQ(static_cast<size_t>(table[i].key), i) << table[i].name;
  }
}

TEST(DosKeys, NamesAreReadInAnyCaseAndOthersAreNoKey) {
  DosKey key;
  ASSERT_TRUE(platform::DosKeyNamed("pgDn", &key));
  EXPECT_EQ(key, DosKey::kPgDn);
  // Matching covers the whole name: a longer word, a trailing space or a number outside F1 to F10
  // is refused.
  for (const char* name : {"", "F11", "F0", "ENTERX", "UP ", "CTRL"}) {
    EXPECT_FALSE(platform::DosKeyNamed(name, &key)) << "'" << name << "'";
  }
}

// What a touch target shows and types for each key a wait may list: a key of the table by its
// name or by its character, or a character of its own.
TEST(DosKeys, OfferedKeysShowTheirCapAndTypeTheirCodes) {
  // The arrow captions are glyphs of the DOS character set, so \x1B is the left arrow here and not
  // the code of Esc.
  const struct {
    const char* name;
    platform::OfferedKey key;
    std::string cap;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"Enter by name", DosKey::kEnter, "Enter", {13}},
      {"Enter by its character", platform::kKeyEnter, "Enter", {13}},
      {"Esc", platform::kKeyEsc, "Esc", {27}},
      {"Backspace", platform::kKeyBackspace, "Backspace", {8}},
      {"the space", ' ', "Space", {' '}},
      {"up", DosKey::kUp, "\x18", {0, 72}},
      {"down", DosKey::kDown, "\x19", {0, 80}},
      {"left", DosKey::kLeft, "\x1B", {0, 75}},
      {"right", DosKey::kRight, "\x1A", {0, 77}},
      {"a letter", 'R', "R", {'R'}},
      {"plus", '+', "+", {'+'}},
      {"the letter H is no cursor key", 'H', "H", {'H'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.key.Cap(), c.cap) << c.name;
    EXPECT_EQ(c.key.Codes(), c.codes) << c.name;
  }
  EXPECT_EQ(platform::OfferedKey(platform::kKeyEnter), platform::OfferedKey(DosKey::kEnter));
  // H is character 72, and 72 is also the second code of the up key; only the leading 0 tells them
  // apart.
  EXPECT_NE(platform::OfferedKey('H'), platform::OfferedKey(DosKey::kUp));
}

TEST(DosKeys, OffersAreEqualWhenTheyTakeTheSame) {
  platform::KeyOffer a{{platform::kKeyEnter}}, b{{DosKey::kEnter}};
  EXPECT_EQ(a, b);
  // A first character above the last makes an empty range, so b still equals a, which has no range
  // set. Turned round to a to z, the range takes q but not A, whose code lies below it.
  b.text_first = 'z';
  b.text_last = 'a';  // no text either way
  EXPECT_EQ(a, b);
  b.text_first = 'a';
  b.text_last = 'z';
  EXPECT_NE(a, b);
  EXPECT_TRUE(b.TakesText());
  EXPECT_TRUE(b.TakesCharacter('q'));
  EXPECT_FALSE(b.TakesCharacter('A'));
  EXPECT_NE(a, platform::KeyOffer{});
}

}  // namespace
