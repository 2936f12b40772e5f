#include "contest/collection_figures.h"

#include <gtest/gtest.h>

namespace {

// Three pilots; pilot 2's unit saw hits from ident 0, from pilots 1 and 3, from itself and from
// an ident beyond the list.
TEST(CollectionFigures, AUnitsHitTableIsSummedForTheListOnly) {
  contest::ContestRecord c;
  c.PilotCount = 3;
  c.HitsMade[1] = 4;  // from pilot 1's unit, collected before
  std::array<uint8_t, 32> table{};
  table[0] = 2;
  table[1] = 3;
  table[2] = 9;  // its own entry
  table[3] = 1;
  table[7] = 5;  // no such pilot
  contest::TakeFigures(c, 2, -1 /* as read: continuous fire is the caller's to store */, table);
  EXPECT_EQ(c.DownloadedHits[2][2], 0);
  EXPECT_EQ(c.DownloadedHits[2][7], 5);  // kept, but counted nowhere
  EXPECT_EQ(c.HitsAgainst[2], 2 + 3 + 1);
  EXPECT_EQ(c.HitsMade[0], 2);
  EXPECT_EQ(c.HitsMade[1], 4 + 3);
  EXPECT_EQ(c.HitsMade[3], 1);
  EXPECT_EQ(c.HitsMade[7], 0);
  EXPECT_EQ(c.OmittedFlags[2], 0);
  EXPECT_EQ(c.AmmoUsed[2], -1);

  // Omitted afterwards (a collection taken up again): nothing of those figures stays his.
  contest::TakeOmission(c, 2);
  EXPECT_EQ(c.OmittedFlags[2], 1);
  EXPECT_EQ(c.HitsAgainst[2], 0);
  EXPECT_EQ(c.AmmoUsed[2], 0);
  EXPECT_EQ(c.DownloadedHits[2][7], 0);
}

TEST(CollectionFigures, TheHitMatrixIsTheDownloadedTablesTurned) {
  contest::ContestRecord c;
  c.PilotCount = 2;
  c.DownloadedHits[1][2] = 6;  // pilot 1 was hit 6 times by pilot 2
  c.DownloadedHits[2][1] = 1;
  c.DownloadedHits[3][1] = 8;  // beyond the list
  c.HitMatrix[3][1] = 77;
  contest::BuildHitMatrix(c);
  EXPECT_EQ(c.HitMatrix[2][1], 6);
  EXPECT_EQ(c.HitMatrix[1][2], 1);
  EXPECT_EQ(c.HitMatrix[1][3], 0);
  EXPECT_EQ(c.HitMatrix[3][1], 77);
}

}  // namespace
