// The settings that survive between runs: the printer port ("Port.num") and the contest rules
// ("Rules.dat", with the factory defaults in "DefRules.dat").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The 11-byte contest rules record. Times count 20 ms units; servo positions run -50 to 50.
struct RulesRecord {
  uint8_t BurstLength = 0;
  int16_t AmmunitionSupply = 0;
  int16_t FirstServoPosition = 0;
  int16_t SecondServoPosition = 0;
  uint8_t ServoWags = 0;
  uint8_t FirstHoldTime = 0;
  uint8_t SecondHoldTime = 0;
  uint8_t NormalControlTime = 0;
};

constexpr size_t kRulesRecordSize = 11;

std::array<uint8_t, kRulesRecordSize> EncodeRules(const RulesRecord& rules);
RulesRecord DecodeRules(const uint8_t* bytes);  // 11 bytes

extern RulesRecord CurrentRules;

void LoadRules();              // "Rules.dat" into CurrentRules
void LoadDefaultRules();       // "DefRules.dat" into CurrentRules
void SaveRules();              // CurrentRules into "Rules.dat"
void LoadPortNumber();         // "Port.num" into LptNumber, and DataPort, StatusPort when valid
void SavePortNumber();         // LptNumber into "Port.num"
int16_t ReadPortNumberFile();  // the number in "Port.num", read as LoadPortNumber reads it
