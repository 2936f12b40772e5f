// The unit operations: short sequences of memory transactions on a unit link that read and write
// the fields of a combat unit. None draws anything and none reports transfer errors.
#pragma once

#include <cstdint>
#include <string>

#include "link/unit_link.h"
#include "records/unit_map.h"

namespace unit_link {

// The one buffer a pilot name passes through between a unit, the pilot name screen and
// registration.
extern records::PilotName UnitPilotName;

// Fills UnitPilotName; true when the unit holds a name (its marker set and its length at most
// 20), else the name is left empty.
bool ReadPilotName(UnitLink& link);
void WritePilotName(UnitLink& link);
int16_t ReadShotCount(UnitLink& link);  // 0 to 32767: a negative count reads as 32767
uint8_t ReadIdent(UnitLink& link);
void WriteIdent(UnitLink& link, uint8_t ident);
int16_t ReadUnitNumber(UnitLink& link);
int16_t ReadSessionCode(UnitLink& link);
void WriteSessionCode(UnitLink& link, int16_t code);
uint16_t ReadResponseWord(UnitLink& link);
void WriteCheckWordAndType(UnitLink& link);
bool UnitIdentityOk(UnitLink& link);
void WriteRulesBlock(UnitLink& link);
records::HitTable ReadHitTable(UnitLink& link);
void ClearDataArea(UnitLink& link, int16_t lastAddress);
records::SetupBlock ReadSetupBlock(UnitLink& link);

}  // namespace unit_link
