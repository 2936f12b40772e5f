#include "records/settings.h"

#include <string>

#include "platform/files.h"
#include "platform/lpt.h"

RulesRecord CurrentRules;

namespace {

const char* const kRulesFile = "Rules.dat";
const char* const kDefaultRulesFile = "DefRules.dat";
const char* const kPortFile = "Port.num";

void PutWord(uint8_t* p, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>(u >> 8);
}

int16_t GetWord(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

void LoadRulesFrom(const char* name) {
  const std::vector<uint8_t> bytes = platform::ReadFirstRecord(name, kRulesRecordSize);
  CurrentRules = DecodeRules(bytes.data());
}

}  // namespace

std::array<uint8_t, kRulesRecordSize> EncodeRules(const RulesRecord& r) {
  std::array<uint8_t, kRulesRecordSize> b{};
  b[0] = r.BurstLength;
  PutWord(&b[1], r.AmmunitionSupply);
  PutWord(&b[3], r.FirstServoPosition);
  PutWord(&b[5], r.SecondServoPosition);
  b[7] = r.ServoWags;
  b[8] = r.FirstHoldTime;
  b[9] = r.SecondHoldTime;
  b[10] = r.NormalControlTime;
  return b;
}

RulesRecord DecodeRules(const uint8_t* b) {
  RulesRecord r;
  r.BurstLength = b[0];
  r.AmmunitionSupply = GetWord(&b[1]);
  r.FirstServoPosition = GetWord(&b[3]);
  r.SecondServoPosition = GetWord(&b[5]);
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
  platform::WriteWholeFile(kRulesFile, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

int16_t ReadPortNumberFile() {
  return platform::ReadTextInteger(kPortFile);
}

void LoadPortNumber() {
  BusState.LptNumber = ReadPortNumberFile();
  SelectPortAddresses(BusState.LptNumber);
}

void SavePortNumber() {
  platform::WriteWholeFile(kPortFile, std::to_string(BusState.LptNumber) + "\r\n");
}
