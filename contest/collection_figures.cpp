/*
 * Keeps each shooter's running HitsMade in step with the rows of DownloadedHits: taking a unit's
 * figures adds its row, and dropping them subtracts the same row before it is cleared. The hit
 * matrix is turned out of these rows.
 */
#include "contest/collection_figures.h"

namespace contest {

void TakeFigures(ContestRecord& c, int16_t j, int16_t ammoUsed, const records::HitTable& table) {
  const int pilots = ListedPilotCount(c);
  const auto row = static_cast<size_t>(j);
  c.AmmoUsed[row] = ammoUsed;
  c.OmittedFlags[row] = 0;
  for (size_t s = 0; s < table.size(); ++s) c.DownloadedHits[row][s] = table[s];
  // Must come before the sum: with 1, 3, 5 and 4 hits from idents 0 to 3, pilot 2 has 8 against
  // him, not 13.
  c.DownloadedHits[row][row] = 0;  // a unit's hits on itself do not count
  int against = 0;
  for (int s = 0; s <= pilots; ++s) {
    const int hits = c.DownloadedHits[row][static_cast<size_t>(s)];
    c.HitsMade[static_cast<size_t>(s)] =
        static_cast<int16_t>(c.HitsMade[static_cast<size_t>(s)] + hits);
    against += hits;
  }
  c.HitsAgainst[row] = static_cast<int16_t>(against);
}

// HitsMade is left alone, so figures already taken need DropFigures instead.
void TakeOmission(ContestRecord& c, int16_t j) {
  const auto row = static_cast<size_t>(j);
  c.OmittedFlags[row] = 1;
  c.DownloadedHits[row].fill(0);
  c.HitsAgainst[row] = 0;
  c.AmmoUsed[row] = 0;
}

void DropFigures(ContestRecord& c, int16_t j) {
  const int pilots = ListedPilotCount(c);
  const auto row = static_cast<size_t>(j);
  for (int s = 0; s <= pilots; ++s) {
    const auto col = static_cast<size_t>(s);
    c.HitsMade[col] = static_cast<int16_t>(c.HitsMade[col] - c.DownloadedHits[row][col]);
  }
  TakeOmission(c, j);
}

// An omitted pilot's row is all zero, so his column here is too.
void BuildHitMatrix(ContestRecord& c) {
  const int pilots = ListedPilotCount(c);
  for (int s = 1; s <= pilots; ++s) {
    for (int t = 1; t <= pilots; ++t) {
      c.HitMatrix[static_cast<size_t>(s)][static_cast<size_t>(t)] =
          c.DownloadedHits[static_cast<size_t>(t)][static_cast<size_t>(s)];
    }
  }
}

}  // namespace contest
