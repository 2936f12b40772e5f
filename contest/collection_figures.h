// What a collection does to the contest record: each collected unit's figures summed in, each
// omitted pilot's figures cleared, and the hit matrix built at the end.
#pragma once

#include <cstdint>

#include "contest/contest_record.h"
#include "records/unit_map.h"

namespace contest {

// Pilot j's figures as his unit gave them: his shot count and his unit's hit table (byte s: the
// hits from ident s). His own entry does not count; the hits from idents 0 to PilotCount are
// added to the shooters' HitsMade and make his HitsAgainst.
void TakeFigures(ContestRecord& record, int16_t j, int16_t ammoUsed,
                 const records::HitTable& table);

// Pilot j omitted. Nothing of an earlier collection stays in his figures: the hit matrix, the
// report and the table show this contest only.
void TakeOmission(ContestRecord& record, int16_t j);

// Pilot j, whose figures TakeFigures took, omitted after all: his hits come out of the
// shooters' HitsMade again, and he is omitted as TakeOmission leaves him (his unit kept its
// figures, which a later collection counts).
void DropFigures(ContestRecord& record, int16_t j);

// HitMatrix[s][t] := DownloadedHits[t][s] for s and t from 1 to the listed pilot count.
void BuildHitMatrix(ContestRecord& record);

}  // namespace contest
