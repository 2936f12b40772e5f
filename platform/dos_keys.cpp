/*
 * Translates between keys, script names and keyboard queue bytes, all from one table built on
 * first use. DosKeyCodes and Cap index it by enumeration value, so a row out of the enumeration's
 * order would give another key's codes or cap; the name and character lookups scan it instead. An
 * OfferedKey settles at construction whether it is a table key, and its later calls branch on
 * that.
 */
#include "platform/dos_keys.h"

#include <cctype>

namespace platform {

const std::vector<DosKeyCode>& DosKeyTable() {
  static const std::vector<DosKeyCode> table = {
      {DosKey::kEnter, "ENTER", kKeyEnter, 0, "Enter"},
      {DosKey::kEsc, "ESC", kKeyEsc, 0, "Esc"},
      {DosKey::kBackspace, "BACKSPACE", kKeyBackspace, 0, "Backspace"},
      {DosKey::kTab, "TAB", kKeyTab, 0, "Tab"},
      {DosKey::kSpace, "SPACE", ' ', 0, "Space"},
      {DosKey::kUp, "UP", 0, kScanUp, "\x18"},
      {DosKey::kDown, "DOWN", 0, kScanDown, "\x19"},
      {DosKey::kLeft, "LEFT", 0, kScanLeft, "\x1B"},
      {DosKey::kRight, "RIGHT", 0, kScanRight, "\x1A"},
      {DosKey::kHome, "HOME", 0, kScanHome, "Home"},
      {DosKey::kEnd, "END", 0, kScanEnd, "End"},
      {DosKey::kPgUp, "PGUP", 0, kScanPgUp, "PgUp"},
      {DosKey::kPgDn, "PGDN", 0, kScanPgDn, "PgDn"},
      {DosKey::kIns, "INS", 0, kScanIns, "Ins"},
      {DosKey::kDel, "DEL", 0, kScanDel, "Del"},
      {DosKey::kF1, "F1", 0, kScanF1, "F1"},
      {DosKey::kF2, "F2", 0, kScanF1 + 1, "F2"},
      {DosKey::kF3, "F3", 0, kScanF1 + 2, "F3"},
      {DosKey::kF4, "F4", 0, kScanF1 + 3, "F4"},
      {DosKey::kF5, "F5", 0, kScanF1 + 4, "F5"},
      {DosKey::kF6, "F6", 0, kScanF1 + 5, "F6"},
      {DosKey::kF7, "F7", 0, kScanF1 + 6, "F7"},
      {DosKey::kF8, "F8", 0, kScanF1 + 7, "F8"},
      {DosKey::kF9, "F9", 0, kScanF1 + 8, "F9"},
      {DosKey::kF10, "F10", 0, kScanF1 + 9, "F10"},
  };
  return table;
}

std::vector<uint8_t> DosKeyCodes(DosKey key) {
  const DosKeyCode& k = DosKeyTable()[static_cast<size_t>(key)];
  if (k.character != 0) return {k.character};
  // kUp, whose character is 0, gives the two bytes 0 and 72.
  return {0, k.scan};
}

// Only the given name is folded, since the table's names are upper case; *key stays untouched when
// nothing matches.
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

OfferedKey::OfferedKey(DosKey key) : named_(true), key_(key) {}

// Keeps the low eight bits, then looks for a table key, so 13 compares equal to DosKey::kEnter.
OfferedKey::OfferedKey(int character) : character_(static_cast<uint8_t>(character)) {
  for (const DosKeyCode& k : DosKeyTable()) {
    // Scan-code rows hold character 0; without the first test an offered 0 would become kUp, the
    // first of them.
    if (k.character != 0 && k.character == character_) {
      named_ = true;
      key_ = k.key;
      return;
    }
  }
}

std::string OfferedKey::Cap() const {
  if (named_) return DosKeyTable()[static_cast<size_t>(key_)].cap;
  return std::string(1, static_cast<char>(character_));
}

std::vector<uint8_t> OfferedKey::Codes() const {
  if (named_) return DosKeyCodes(key_);
  return {character_};
}

bool OfferedKey::operator==(const OfferedKey& other) const {
  return named_ == other.named_ && (named_ ? key_ == other.key_ : character_ == other.character_);
}

bool KeyOffer::operator==(const KeyOffer& other) const {
  // The keys must match in order as well as in content.
  if (keys != other.keys || TakesText() != other.TakesText()) return false;
  // Offers without text are equal whatever their empty ranges hold, such as 1 to 0 and 5 to 2.
  return !TakesText() || (text_first == other.text_first && text_last == other.text_last);
}

}  // namespace platform
