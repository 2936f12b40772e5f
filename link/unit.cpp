/*
 * Reads and writes the fields of a combat unit as runs of byte and word transactions at fixed
 * addresses of its serial memory. Each write goes through the link, which pauses 20 ms after it,
 * so the block writers take time in proportion to their length. The link reports no errors: a
 * missing unit gives all ones, and these operations work on that as data. A pilot name passes
 * through the shared UnitPilotName, which must hold the wanted name before WritePilotName is
 * called.
 */
#include "link/unit.h"

#include <algorithm>

#include "records/settings.h"

namespace unit_link {

records::PilotName UnitPilotName;

bool ReadPilotName(UnitLink& link) {
  UnitPilotName.Length = link.ReadMemoryByte(records::unit_addr::kNameLength);
  for (int i = 0; i < records::kPilotNameMax; ++i) {
    UnitPilotName.Chars[static_cast<size_t>(i)] =
        link.ReadMemoryByte(static_cast<int16_t>(records::unit_addr::kNameChars + i));
  }
  const uint8_t marker = link.ReadMemoryByte(records::unit_addr::kNameMarker);
  const bool ok = records::NameStored(marker, UnitPilotName.Length);
  // Only the length is reset. The characters just read stay in the buffer, so a caller that wants
  // them gone must replace the whole record.
  if (!ok) UnitPilotName.Length = 0;
  return ok;
}

void WritePilotName(UnitLink& link) {
  link.WriteMemoryByte(records::unit_addr::kNameLength, UnitPilotName.Length);
  for (int i = 0; i < records::kPilotNameMax; ++i) {
    link.WriteMemoryByte(static_cast<int16_t>(records::unit_addr::kNameChars + i),
                         UnitPilotName.Chars[static_cast<size_t>(i)]);
  }
  // The marker follows the length and characters. A name of length 0 stores the other marker
  // value, so the unit then counts as having no name.
  link.WriteMemoryByte(records::unit_addr::kNameMarker, UnitPilotName.Length > 0
                                                            ? records::kNameMarkerSet
                                                            : records::kNameMarkerNone);
}

int16_t ReadShotCount(UnitLink& link) {
  const auto count = static_cast<int16_t>(link.ReadMemoryWord(records::unit_addr::kShotCount));
  // Stored counts from 0x8000 up turn negative in the cast. A missing unit reads 0xFFFF, which
  // becomes -1 and is returned as 32767.
  return count < 0 ? int16_t{32767} : count;
}

uint8_t ReadIdent(UnitLink& link) {
  return link.ReadMemoryByte(records::unit_addr::kIdent);
}

void WriteIdent(UnitLink& link, uint8_t ident) {
  link.WriteMemoryByte(records::unit_addr::kIdent, ident);
}

int16_t ReadUnitNumber(UnitLink& link) {
  return static_cast<int16_t>(link.ReadMemoryWord(records::unit_addr::kUnitNumber));
}

int16_t ReadSessionCode(UnitLink& link) {
  return static_cast<int16_t>(link.ReadMemoryWord(records::unit_addr::kSessionCode));
}

void WriteSessionCode(UnitLink& link, int16_t code) {
  link.WriteMemoryWord(records::unit_addr::kSessionCode, static_cast<uint16_t>(code));
}

uint16_t ReadResponseWord(UnitLink& link) {
  return link.ReadMemoryWord(records::unit_addr::kResponseWord);
}

void WriteCheckWordAndType(UnitLink& link) {
  link.WriteMemoryWord(records::unit_addr::kCheckWord, records::kCheckWordValue);
  link.WriteMemoryWord(records::unit_addr::kTypeNumber,
                       static_cast<uint16_t>(records::kUnitTypeNumber));
}

bool UnitIdentityOk(UnitLink& link) {
  // Both words are always read, whatever the first one shows.
  const uint16_t check = link.ReadMemoryWord(records::unit_addr::kCheckWord);
  const auto type = static_cast<int16_t>(link.ReadMemoryWord(records::unit_addr::kTypeNumber));
  return check == records::kCheckWordValue && type == records::kUnitTypeNumber;
}

void WriteRulesBlock(UnitLink& link) {
  const records::UnitRulesBytes block = records::EncodeUnitRules(records::CurrentRules);
  for (size_t i = 0; i < block.size(); ++i) {
    link.WriteMemoryByte(static_cast<int16_t>(records::unit_addr::kRulesBlock + i), block[i]);
  }
}

records::HitTable ReadHitTable(UnitLink& link) {
  records::HitTable table{};
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = link.ReadMemoryByte(static_cast<int16_t>(records::unit_addr::kHitTable + i));
  }
  return table;
}

void ClearDataArea(UnitLink& link, int16_t lastAddress) {
  // lastAddress is cleared too: 0 clears one byte, a negative value none. The counter is an int
  // because an int16_t could not pass 32767 to end the loop.
  for (int a = 0; a <= lastAddress; ++a) link.WriteMemoryByte(static_cast<int16_t>(a), 0);
}

records::SetupBlock ReadSetupBlock(UnitLink& link) {
  records::SetupBlock block{};
  // The block starts at address 0, so the index is also the address.
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = link.ReadMemoryByte(static_cast<int16_t>(i));
  }
  return block;
}

}  // namespace unit_link
