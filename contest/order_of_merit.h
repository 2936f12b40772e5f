// The order of merit: ranks the pilots of the last collection who were not omitted. More hits
// made is better; then fewer hits against; then less ammunition used; a full tie goes to the
// lower pilot number.
#pragma once

#include "contest/contest_record.h"

namespace contest {

// The record ranked. Afterwards OmittedCount is the number of omitted pilots among 1 to
// PilotCount, each of them holds place 32, the others hold places 1 to PilotCount - OmittedCount
// once each, and PlacedFlags is 1 for every pilot of the list. Nothing else changes: the entries
// beyond the list keep what they held.
ContestRecord RankPilots(const ContestRecord& record);

// Ranks CurrentContest in place.
void OrderOfMerit();

// The pilot among 1 to ListedPilotCount holding place k, or 0 when none does. Only the list is
// searched: an entry beyond it (entry 31, or a pilot of a longer earlier list) may still hold a
// place from an earlier collection and is never a holder.
int HolderOfPlace(const ContestRecord& record, int k);

}  // namespace contest
