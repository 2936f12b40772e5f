#include "link/unit.h"

#include <algorithm>

#include "link/bus.h"
#include "records/settings.h"

PilotName UnitPilotName;

void ReadPilotName(bool& ok) {
  // Byte 0 of the name is its length, bytes 1 to 20 its characters.
  UnitPilotName.Length = ReadMemoryByte(unit_addr::kNameLength);
  for (int i = 1; i <= kPilotNameMax; ++i) {
    UnitPilotName.Chars[static_cast<size_t>(i - 1)] =
        ReadMemoryByte(static_cast<int16_t>(unit_addr::kNameLength + i));
  }
  const uint8_t marker = ReadMemoryByte(unit_addr::kNameMarker);
  ok = marker == kNameMarkerSet && UnitPilotName.Length <= kPilotNameMax;
  if (!ok) UnitPilotName.Length = 0;
}

void WritePilotName() {
  WriteMemoryByte(unit_addr::kNameLength, UnitPilotName.Length);
  for (int i = 1; i <= kPilotNameMax; ++i) {
    WriteMemoryByte(static_cast<int16_t>(unit_addr::kNameLength + i),
                    UnitPilotName.Chars[static_cast<size_t>(i - 1)]);
  }
  WriteMemoryByte(unit_addr::kNameMarker,
                  UnitPilotName.Length > 0 ? kNameMarkerSet : kNameMarkerNone);
}

void ReadShotCount(int16_t& count) {
  count = static_cast<int16_t>(ReadMemoryWord(unit_addr::kShotCount));
  if (count < 0) count = 32767;
}

void ReadIdent(uint8_t& ident) {
  ident = ReadMemoryByte(unit_addr::kIdent);
}

void WriteIdent(uint8_t ident) {
  WriteMemoryByte(unit_addr::kIdent, ident);
}

void ReadUnitNumber(int16_t& number) {
  number = static_cast<int16_t>(ReadMemoryWord(unit_addr::kUnitNumber));
}

void ReadSessionCode(int16_t& code) {
  code = static_cast<int16_t>(ReadMemoryWord(unit_addr::kSessionCode));
}

void WriteSessionCode(int16_t code) {
  WriteMemoryWord(unit_addr::kSessionCode, static_cast<uint16_t>(code));
}

void ReadResponseWord(uint16_t& response) {
  response = ReadMemoryWord(unit_addr::kResponseWord);
}

void WriteCheckWordAndType() {
  WriteMemoryWord(unit_addr::kCheckWord, kCheckWordValue);
  WriteMemoryWord(unit_addr::kTypeNumber, static_cast<uint16_t>(kUnitTypeNumber));
}

bool UnitIdentityOk() {
  // Both words are always read, whatever the first one shows.
  const uint16_t check = ReadMemoryWord(unit_addr::kCheckWord);
  const auto type = static_cast<int16_t>(ReadMemoryWord(unit_addr::kTypeNumber));
  return check == kCheckWordValue && type == kUnitTypeNumber;
}

void WriteRulesBlock() {
  const RulesRecord& r = CurrentRules;
  const auto ammunition = static_cast<uint16_t>(-static_cast<int32_t>(r.AmmunitionSupply));
  WriteMemoryByte(39, r.BurstLength);
  WriteMemoryByte(40, static_cast<uint16_t>(ammunition & 0xFF));
  WriteMemoryByte(41, static_cast<uint16_t>(ammunition >> 8));
  WriteMemoryByte(42, static_cast<uint16_t>(r.FirstServoPosition + 150));
  WriteMemoryByte(43, static_cast<uint16_t>(r.SecondServoPosition + 150));
  WriteMemoryByte(44, r.ServoWags);
  WriteMemoryByte(45, r.FirstHoldTime);
  WriteMemoryByte(46, r.SecondHoldTime);
  WriteMemoryByte(47, r.NormalControlTime);
}

void ReadHitTable(std::array<uint8_t, 32>& table) {
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = ReadMemoryByte(static_cast<int16_t>(unit_addr::kHitTable + i));
  }
}

void ClearDataArea(int16_t lastAddress) {
  for (int a = 0; a <= lastAddress; ++a) WriteMemoryByte(static_cast<int16_t>(a), 0);
}

void ReadSetupBlock(std::array<uint8_t, 48>& block) {
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = ReadMemoryByte(static_cast<int16_t>(i));
  }
}
