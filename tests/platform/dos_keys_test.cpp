/*
 * Checks the key table in three ways: the codes each key gives, the order of the rows, and the
 * lookup by name. The size check in the first test makes a key added to the table need a case here
 * too.
 */
#include "platform/dos_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::DosKey;

// The codes the BIOS gives for each key, as a DOS program reads them.
TEST(DosKeys, EachKeyGivesTheBiosCodes) {
  // Keys with a character give one code; cursor, editing and function keys give 0 and then the
  // scan code, as UP gives 0, 72.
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
    EXPECT_EQ(static_cast<size_t>(table[i].key), i) << table[i].name;
  }
}

TEST(DosKeys, NamesAreReadInAnyCaseAndOthersAreNoKey) {
  DosKey key;
  ASSERT_TRUE(platform::DosKeyNamed("pgDn", &key));
  EXPECT_EQ(key, DosKey::kPgDn);
  // "ENTERX" and "UP " must fail, so a name has to match whole, with no prefix match and no
  // trimming of blanks.
  for (const char* name : {"", "F11", "F0", "ENTERX", "UP ", "CTRL"}) {
    EXPECT_FALSE(platform::DosKeyNamed(name, &key)) << "'" << name << "'";
  }
}

}  // namespace
