// The unit operations: short sequences of memory transactions that read and write the fields of
// a combat unit. None draws anything and none reports transfer errors.
#pragma once

#include <cstdint>
#include <string>

#include "records/unit_map.h"

namespace unit_link {

extern records::PilotName UnitPilotName;

void ReadPilotName(bool& ok);
void WritePilotName();
void ReadShotCount(int16_t& count);
void ReadIdent(uint8_t& ident);
void WriteIdent(uint8_t ident);
void ReadUnitNumber(int16_t& number);
void ReadSessionCode(int16_t& code);
void WriteSessionCode(int16_t code);
void ReadResponseWord(uint16_t& response);
void WriteCheckWordAndType();
bool UnitIdentityOk();
void WriteRulesBlock();
void ReadHitTable(records::HitTable& table);
void ClearDataArea(int16_t lastAddress);
void ReadSetupBlock(records::SetupBlock& block);

}  // namespace unit_link
