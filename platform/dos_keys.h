// The keyboard as the BIOS hands it to a DOS program: printable characters as themselves, a few
// control keys as their characters, and the cursor and function keys as a zero followed by the
// key's scan code. The one table of those codes: the screens test them, scripts name them and the
// window sends them.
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
};

// Every DosKey, in the order of the enumeration.
const std::vector<DosKeyCode>& DosKeyTable();

// The codes the keyboard queue gets for the key: one character, or 0 and the scan code.
std::vector<uint8_t> DosKeyCodes(DosKey key);

// The key a script names (in any case); false for a name that is no key.
bool DosKeyNamed(const std::string& name, DosKey* key);

}  // namespace platform
