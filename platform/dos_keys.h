// The keyboard as the BIOS hands it to a DOS program: printable characters as themselves, a few
// control keys as their characters, and the cursor and function keys as a zero followed by the
// key's scan code. The one table of those codes: the screens test them, scripts name them, the
// window sends them and the touch screen's targets offer them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kScanHome = 71;
constexpr int kScanUp = 72;
constexpr int kScanPgUp = 73;
constexpr int kScanLeft = 75;
constexpr int kScanRight = 77;
constexpr int kScanEnd = 79;
constexpr int kScanDown = 80;
constexpr int kScanPgDn = 81;
constexpr int kScanIns = 82;
constexpr int kScanDel = 83;
constexpr int kScanF1 = 59;  // F1 to F10: 59 to 68

// The keys that are not typed as text.
enum class DosKey : uint8_t {
  kEnter,
  kEsc,
  kBackspace,
  kTab,
  kSpace,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPgUp,
  kPgDn,
  kIns,
  kDel,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
};

struct DosKeyCode {
  DosKey key;
  const char* name;   // as scripts name it
  uint8_t character;  // 0: the key is a zero and then its scan code
  uint8_t scan;
  const char* cap;  // what a keyboard shows on the key (the PC character set: 24 to 27 are arrows)
};

// Every DosKey, in the order of the enumeration.
const std::vector<DosKeyCode>& DosKeyTable();

// The codes the keyboard queue gets for the key: one character, or 0 and the scan code.
std::vector<uint8_t> DosKeyCodes(DosKey key);

// The key a script names (in any case); false for a name that is no key.
bool DosKeyNamed(const std::string& name, DosKey* key);

// A key that a wait of the program takes, as a touch screen offers it: a key of the table, or a
// character typed (a letter as the wait compares it). A character that is a key of the table
// (Enter 13, Esc 27, Backspace 8, Tab 9, the space) is that key.
class OfferedKey {
 public:
  // Not explicit: a wait lists its keys in braces, as in {kKeyEnter, 'R', DosKey::kUp}.
  OfferedKey(DosKey key);
  OfferedKey(int character);

  std::string Cap() const;             // what a keyboard shows on the key
  std::vector<uint8_t> Codes() const;  // what the keyboard queue gets when it is pressed
  bool operator==(const OfferedKey& other) const;
  bool operator!=(const OfferedKey& other) const { return !(*this == other); }

 private:
  bool named_ = false;
  DosKey key_ = DosKey::kEnter;
  uint8_t character_ = 0;
};

// Everything one wait takes: its keys, and typed text of a range of characters.
struct KeyOffer {
  std::vector<OfferedKey> keys;
  uint8_t text_first = 1, text_last = 0;  // the characters typed text may hold; none: last < first

  bool TakesText() const { return text_first <= text_last; }
  bool TakesCharacter(uint8_t c) const { return c >= text_first && c <= text_last; }
  bool operator==(const KeyOffer& other) const;
  bool operator!=(const KeyOffer& other) const { return !(*this == other); }
};

}  // namespace platform
