#include "link/unit.h"

#include <algorithm>

#include "link/bus.h"
#include "records/settings.h"

namespace unit_link {

records::PilotName UnitPilotName;

void ReadPilotName(bool& ok) {
  UnitPilotName.Length = ReadMemoryByte(records::unit_addr::kNameLength);
  for (int i = 0; i < records::kPilotNameMax; ++i) {
    UnitPilotName.Chars[static_cast<size_t>(i)] =
        ReadMemoryByte(static_cast<int16_t>(records::unit_addr::kNameChars + i));
  }
  const uint8_t marker = ReadMemoryByte(records::unit_addr::kNameMarker);
  ok = records::NameStored(marker, UnitPilotName.Length);
  if (!ok) UnitPilotName.Length = 0;
}

void WritePilotName() {
  WriteMemoryByte(records::unit_addr::kNameLength, UnitPilotName.Length);
  for (int i = 0; i < records::kPilotNameMax; ++i) {
    WriteMemoryByte(static_cast<int16_t>(records::unit_addr::kNameChars + i),
                    UnitPilotName.Chars[static_cast<size_t>(i)]);
  }
  WriteMemoryByte(records::unit_addr::kNameMarker,
                  UnitPilotName.Length > 0 ? records::kNameMarkerSet : records::kNameMarkerNone);
}

void ReadShotCount(int16_t& count) {
  count = static_cast<int16_t>(ReadMemoryWord(records::unit_addr::kShotCount));
  if (count < 0) count = 32767;
}

void ReadIdent(uint8_t& ident) {
  ident = ReadMemoryByte(records::unit_addr::kIdent);
}

void WriteIdent(uint8_t ident) {
  WriteMemoryByte(records::unit_addr::kIdent, ident);
}

void ReadUnitNumber(int16_t& number) {
  number = static_cast<int16_t>(ReadMemoryWord(records::unit_addr::kUnitNumber));
}

void ReadSessionCode(int16_t& code) {
  code = static_cast<int16_t>(ReadMemoryWord(records::unit_addr::kSessionCode));
}

void WriteSessionCode(int16_t code) {
  WriteMemoryWord(records::unit_addr::kSessionCode, static_cast<uint16_t>(code));
}

void ReadResponseWord(uint16_t& response) {
  response = ReadMemoryWord(records::unit_addr::kResponseWord);
}

void WriteCheckWordAndType() {
  WriteMemoryWord(records::unit_addr::kCheckWord, records::kCheckWordValue);
  WriteMemoryWord(records::unit_addr::kTypeNumber, static_cast<uint16_t>(records::kUnitTypeNumber));
}

bool UnitIdentityOk() {
  // Both words are always read, whatever the first one shows.
  const uint16_t check = ReadMemoryWord(records::unit_addr::kCheckWord);
  const auto type = static_cast<int16_t>(ReadMemoryWord(records::unit_addr::kTypeNumber));
  return check == records::kCheckWordValue && type == records::kUnitTypeNumber;
}

void WriteRulesBlock() {
  const records::UnitRulesBytes block = records::EncodeUnitRules(records::CurrentRules);
  for (size_t i = 0; i < block.size(); ++i) {
    WriteMemoryByte(static_cast<int16_t>(records::unit_addr::kRulesBlock + i), block[i]);
  }
}

void ReadHitTable(records::HitTable& table) {
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = ReadMemoryByte(static_cast<int16_t>(records::unit_addr::kHitTable + i));
  }
}

void ClearDataArea(int16_t lastAddress) {
  for (int a = 0; a <= lastAddress; ++a) WriteMemoryByte(static_cast<int16_t>(a), 0);
}

void ReadSetupBlock(records::SetupBlock& block) {
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = ReadMemoryByte(static_cast<int16_t>(i));
  }
}

}  // namespace unit_link
