/*
 * Ranks pilots by repeated selection: each round scans the list for the best pilot not yet placed,
 * gives him the next place and sets his PlacedFlags entry so that later rounds pass over him.
 * RankPilots works on a copy, which OrderOfMerit stores back into CurrentContest, and
 * HolderOfPlace looks the result up from place to pilot.
 */
#include "contest/order_of_merit.h"

namespace contest {

ContestRecord RankPilots(const ContestRecord& record) {
  ContestRecord c = record;
  const int16_t pilots = ListedPilotCount(c);

  c.OmittedCount = 0;
  for (int p = 1; p <= pilots; ++p) {
    if (c.OmittedFlags[p] != 0) {
      // Omitted pilots count as placed from the start, which keeps them out of the rounds below.
      c.PlacedFlags[p] = 1;
      ++c.OmittedCount;
      c.Places[p] = kOmittedPlace;
    } else {
      c.PlacedFlags[p] = 0;
    }
  }

  const int n = pilots - c.OmittedCount;
  for (int k = 1; k <= n; ++k) {
    int16_t bestHits = -1;
    int16_t bestAgainst = 0;
    int16_t bestAmmo = 0;
    int candidate = 0;  // none
    for (int p = 1; p <= pilots; ++p) {
      if (c.PlacedFlags[p] != 0) continue;
      const int16_t hits = c.HitsMade[p];
      const int16_t against = c.HitsAgainst[p];
      const int16_t ammo = c.AmmoUsed[p];
      // A negative HitsMade can only come from a damaged file; the first unplaced pilot is
      // still taken as the first candidate, so every place gets its holder.
      const bool better = candidate == 0 || hits > bestHits ||
                          (hits == bestHits && against < bestAgainst) ||
                          (hits == bestHits && against == bestAgainst && ammo < bestAmmo);
      if (better) {
        candidate = p;
        bestHits = hits;
        bestAgainst = against;
        bestAmmo = ammo;
      }
    }
    // n equals the number of pilots whose flag was 0 at the start, so each round finds one and
    // candidate is not 0 here.
    c.Places[candidate] = static_cast<uint8_t>(k);
    c.PlacedFlags[candidate] = 1;
  }
  return c;
}

void OrderOfMerit() {
  CurrentContest = RankPilots(CurrentContest);
}

int HolderOfPlace(const ContestRecord& record, int k) {
  const int pilots = ListedPilotCount(record);
  for (int p = 1; p <= pilots; ++p) {
    if (record.Places[p] == k) return p;
  }
  return 0;
}

}  // namespace contest
