/*
 * Converts the contest rules between the record in memory and a fixed 11-byte layout, and moves
 * them and the printer port number to and from disk. Loading decodes a file into CurrentRules;
 * saving encodes CurrentRules, which the SaveRules that takes a record replaces first.
 */
#include "records/settings.h"

#include <string>

#include "files/files.h"
#include "records/little_endian.h"

namespace records {

RulesRecord CurrentRules;

namespace {

void LoadRulesFrom(const char* name) {
  const std::vector<uint8_t> bytes = files::ReadFirstRecord(name, kRulesRecordSize);
  CurrentRules = DecodeRules(bytes.data());
}

}  // namespace

std::array<uint8_t, kRulesRecordSize> EncodeRules(const RulesRecord& r) {
  std::array<uint8_t, kRulesRecordSize> b{};
  b[0] = r.BurstLength;
  PutLe16(&b[1], static_cast<uint16_t>(r.AmmunitionSupply));
  // Signed words keep their bit pattern: a position of -50 becomes 0xFFCE, is stored as CE FF and
  // is read back as -50.
  PutLe16(&b[3], static_cast<uint16_t>(r.FirstServoPosition));
  PutLe16(&b[5], static_cast<uint16_t>(r.SecondServoPosition));
  b[7] = r.ServoWags;
  b[8] = r.FirstHoldTime;
  b[9] = r.SecondHoldTime;
  b[10] = r.NormalControlTime;
  return b;
}

// Reads b[0] to b[10] without a length check, so the caller must supply a full record.
RulesRecord DecodeRules(const uint8_t* b) {
  RulesRecord r;
  r.BurstLength = b[0];
  r.AmmunitionSupply = static_cast<int16_t>(GetLe16(&b[1]));
  r.FirstServoPosition = static_cast<int16_t>(GetLe16(&b[3]));
  r.SecondServoPosition = static_cast<int16_t>(GetLe16(&b[5]));
  r.ServoWags = b[7];
  r.FirstHoldTime = b[8];
  r.SecondHoldTime = b[9];
  r.NormalControlTime = b[10];
  return r;
}

void LoadRules() {
  LoadRulesFrom(kRulesFile);
}
void LoadDefaultRules() {
  LoadRulesFrom(kDefaultRulesFile);
}

void SaveRules() {
  const auto bytes = EncodeRules(CurrentRules);
  files::WriteWholeFile(kRulesFile, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void SaveRules(const RulesRecord& rules) {
  CurrentRules = rules;
  SaveRules();
}

int16_t LoadPortNumber() {
  return files::ReadTextInteger(kPortFile);
}

void SavePortNumber(int16_t lpt) {
  files::WriteWholeFile(kPortFile, std::to_string(lpt) + "\r\n");
}

}  // namespace records
