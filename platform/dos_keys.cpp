/*
 * Translates between key identifiers, script names and keyboard queue bytes, all from one table
 * built on first use. DosKeyCodes indexes that table by the enumerator's value, while DosKeyNamed
 * scans it by name, so row position matters to the first lookup and not to the second.
 */
#include "platform/dos_keys.h"

#include <cctype>

namespace platform {

const std::vector<DosKeyCode>& DosKeyTable() {
  static const std::vector<DosKeyCode> table = {
      {DosKey::kEnter, "ENTER", kKeyEnter, 0},
      {DosKey::kEsc, "ESC", kKeyEsc, 0},
      {DosKey::kBackspace, "BACKSPACE", kKeyBackspace, 0},
      {DosKey::kTab, "TAB", kKeyTab, 0},
      {DosKey::kSpace, "SPACE", ' ', 0},
      {DosKey::kUp, "UP", 0, kScanUp},
      {DosKey::kDown, "DOWN", 0, kScanDown},
      {DosKey::kLeft, "LEFT", 0, kScanLeft},
      {DosKey::kRight, "RIGHT", 0, kScanRight},
      {DosKey::kHome, "HOME", 0, kScanHome},
      {DosKey::kEnd, "END", 0, kScanEnd},
      {DosKey::kPgUp, "PGUP", 0, kScanPgUp},
      {DosKey::kPgDn, "PGDN", 0, kScanPgDn},
      {DosKey::kIns, "INS", 0, kScanIns},
      {DosKey::kDel, "DEL", 0, kScanDel},
      {DosKey::kF1, "F1", 0, kScanF1},
      {DosKey::kF2, "F2", 0, kScanF1 + 1},
      {DosKey::kF3, "F3", 0, kScanF1 + 2},
      {DosKey::kF4, "F4", 0, kScanF1 + 3},
      {DosKey::kF5, "F5", 0, kScanF1 + 4},
      {DosKey::kF6, "F6", 0, kScanF1 + 5},
      {DosKey::kF7, "F7", 0, kScanF1 + 6},
      {DosKey::kF8, "F8", 0, kScanF1 + 7},
      {DosKey::kF9, "F9", 0, kScanF1 + 8},
      {DosKey::kF10, "F10", 0, kScanF1 + 9},
  };
  return table;
}

std::vector<uint8_t> DosKeyCodes(DosKey key) {
  // The enumerator's value is the row index: kUp is 5 and finds the sixth row. A new key needs its
  // row at the matching place.
  const DosKeyCode& k = DosKeyTable()[static_cast<size_t>(key)];
  // kEnter gives the single byte 13; kF3 has character 0 and gives 0, 61.
  if (k.character != 0) return {k.character};
  return {0, k.scan};
}

bool DosKeyNamed(const std::string& name, DosKey* key) {
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const DosKeyCode& k : DosKeyTable()) {
    if (upper == k.name) {
      *key = k.key;
      return true;
    }
  }
  return false;
}

}  // namespace platform
