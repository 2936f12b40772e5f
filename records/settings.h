// The settings that survive between runs: the printer port ("Port.num") and the contest rules
// ("Rules.dat", with the factory defaults in "DefRules.dat").
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "records/rules_record.h"

namespace records {

// The files, in the contest folder.
constexpr const char* kRulesFile = "Rules.dat";
constexpr const char* kDefaultRulesFile = "DefRules.dat";
constexpr const char* kPortFile = "Port.num";

// The 11-byte rules record of the rules files: the fields in order, words low byte first.
constexpr size_t kRulesRecordSize = 11;

std::array<uint8_t, kRulesRecordSize> EncodeRules(const RulesRecord& rules);
RulesRecord DecodeRules(const uint8_t* bytes);  // 11 bytes

extern RulesRecord CurrentRules;

void LoadRules();         // "Rules.dat" into CurrentRules
void LoadDefaultRules();  // "DefRules.dat" into CurrentRules
void SaveRules();         // CurrentRules into "Rules.dat"
// New rules: they become CurrentRules and are saved. CurrentRules is written here only, by the
// settings code; the screens that change the rules hand them over.
void SaveRules(const RulesRecord& rules);
// The printer port's number in "Port.num", whatever it is (the bus decides what it names).
int16_t LoadPortNumber();
void SavePortNumber(int16_t lpt);  // the number, a carriage return and a line feed

}  // namespace records
