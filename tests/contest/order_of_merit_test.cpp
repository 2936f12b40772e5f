#include "contest/order_of_merit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contest/contest_record.h"

namespace {

struct Score {
  int16_t made, against, ammo;
  bool omitted = false;
};

struct Case {
  std::string what;
  std::vector<Score> pilots;  // pilot 1 first
  std::vector<int> places;    // expected place of each pilot, 32 for omitted
};

// Sets up CurrentContest with these pilots and junk in the working fields.
void Prepare(const std::vector<Score>& pilots) {
  contest::CurrentContest = contest::ContestRecord{};
  contest::ContestRecord& c = contest::CurrentContest;
  c.PilotCount = static_cast<int16_t>(pilots.size());
  c.OmittedCount = 17;
  c.PlacedFlags.fill(1);
  c.Places.fill(9);
  for (size_t i = 0; i < pilots.size(); ++i) {
    const size_t p = i + 1;
    c.HitsMade[p] = pilots[i].made;
    c.HitsAgainst[p] = pilots[i].against;
    c.AmmoUsed[p] = pilots[i].ammo;
    c.OmittedFlags[p] = pilots[i].omitted ? 1 : 0;
  }
}

TEST(OrderOfMerit, PlacesPilotsByHitsThenAgainstThenAmmo) {
  const Case cases[] = {
      {"hits made, then fewer against, then less ammo",
       {{5, 2, 100}, {5, 2, 80}, {5, 1, 300}, {7, 9, 999}},
       {4, 3, 2, 1}},
      {"a full tie goes to the lower pilot number",
       {{3, 1, 50}, {3, 1, 50}, {3, 1, 50}},
       {1, 2, 3}},
      {"all scores zero: pilot-number order",
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
       {1, 2, 3, 4}},
      {"continuous fire counts as a very large ammunition figure",
       {{2, 2, 32767}, {2, 2, 32001}, {2, 2, 31999}, {2, 2, 32000}, {3, 5, 32767}},
       {5, 4, 2, 3, 1}},
      {"comparisons are signed: a negative figure is small",
       {{1, 0, 10}, {1, 0, -5}, {1, -3, 400}},
       {3, 2, 1}},
      {"omitted pilots hold 32 and the others close up",
       {{9, 0, 0, true}, {1, 0, 0}, {4, 0, 0}, {8, 0, 0, true}, {2, 0, 0}},
       {32, 3, 1, 32, 2}},
      {"all omitted: no place below 32", {{1, 0, 0, true}, {2, 0, 0, true}}, {32, 32}},
      {"a damaged file's negative hits still give every place a holder",
       {{-4, 0, 0}, {-9, 0, 0}, {-4, 0, 5}},
       {1, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prepare(c.pilots);
    contest::OrderOfMerit();
    int omitted = 0;
    for (size_t i = 0; i < c.pilots.size(); ++i) {
      EXPECT_EQ(contest::CurrentContest.Places[i + 1], c.places[i]) << "pilot " << i + 1;
      EXPECT_EQ(contest::CurrentContest.PlacedFlags[i + 1], 1) << "pilot " << i + 1;
      omitted += c.pilots[i].omitted ? 1 : 0;
    }
    EXPECT_EQ(contest::CurrentContest.OmittedCount, omitted);
  }
}

TEST(OrderOfMerit, TouchesOnlyThePilotsOfTheList) {
  Prepare({{1, 0, 0}, {2, 0, 0}});
  contest::CurrentContest.OmittedFlags[0] = 1;
  contest::CurrentContest.OmittedFlags[3] = 1;
  contest::CurrentContest.PlacedFlags[0] = 0;
  contest::CurrentContest.PlacedFlags[3] = 0;
  contest::OrderOfMerit();
  EXPECT_EQ(contest::CurrentContest.OmittedCount, 0);
  EXPECT_EQ(contest::CurrentContest.Places[0], 9);
  EXPECT_EQ(contest::CurrentContest.Places[3], 9);
  EXPECT_EQ(contest::CurrentContest.PlacedFlags[0], 0);
  EXPECT_EQ(contest::CurrentContest.PlacedFlags[3], 0);
  EXPECT_EQ(contest::CurrentContest.Places[1], 2);
  EXPECT_EQ(contest::CurrentContest.Places[2], 1);
}

TEST(OrderOfMerit, ThirtyPilotsGetConsecutivePlacesOnce) {
  std::vector<Score> pilots;
  for (int i = 0; i < 30; ++i) {
    pilots.push_back({static_cast<int16_t>(i % 4), static_cast<int16_t>(i % 3),
                      static_cast<int16_t>(i % 5), i % 7 == 3});
  }
  Prepare(pilots);
  contest::OrderOfMerit();
  std::vector<int> holders(33, 0);
  for (int p = 1; p <= 30; ++p) ++holders[contest::CurrentContest.Places[p]];
  const int omitted = contest::CurrentContest.OmittedCount;
  EXPECT_EQ(omitted, 4);
  EXPECT_EQ(holders[32], omitted);
  for (int k = 1; k <= 30 - omitted; ++k) EXPECT_EQ(holders[k], 1) << "place " << k;
}

TEST(OrderOfMerit, CountOutOfRangeRanksOnlyTheTable) {
  for (const int16_t count : {int16_t{31}, int16_t{32767}, int16_t{-3}}) {
    SCOPED_TRACE(count);
    contest::CurrentContest = contest::ContestRecord{};
    contest::CurrentContest.PilotCount = count;
    contest::CurrentContest.Places.fill(0);
    contest::OrderOfMerit();  // reads and writes entries 1 to 30 at most
    EXPECT_EQ(contest::CurrentContest.PilotCount, count);  // carried through unchanged
    EXPECT_EQ(contest::CurrentContest.Places[31], 0);
    EXPECT_EQ(contest::CurrentContest.Places[1], count > 0 ? 1 : 0);
  }
}

// The ranking is a function of the record: the record passed in stays as it was, and the
// procedure over the program's record gives the same result.
TEST(OrderOfMerit, RankingLeavesItsArgumentAlone) {
  Prepare({{5, 2, 100}, {5, 2, 80}, {0, 0, 0, true}, {7, 9, 999}});
  const contest::ContestRecord before = contest::CurrentContest;
  const contest::ContestRecord ranked = RankPilots(before);
  EXPECT_EQ(contest::EncodeContestRecord(contest::CurrentContest), EncodeContestRecord(before));
  contest::OrderOfMerit();
  EXPECT_EQ(contest::EncodeContestRecord(contest::CurrentContest), EncodeContestRecord(ranked));
  EXPECT_EQ(ranked.Places[4], 1);
  EXPECT_EQ(ranked.Places[3], contest::kOmittedPlace);
}

// A place is held only by a pilot of the list: entries beyond it keep places from an earlier,
// longer list, and entry 31 is never a pilot.
TEST(OrderOfMerit, HolderOfPlaceSearchesTheListOnly) {
  contest::ContestRecord r = contest::RankPilots([] {
    Prepare({{1, 0, 0}, {3, 0, 0}, {2, 0, 0}});
    return contest::CurrentContest;
  }());
  r.Places[4] = 1;   // left over beyond the list
  r.Places[31] = 4;  // never a pilot
  EXPECT_EQ(contest::HolderOfPlace(r, 1), 2);
  EXPECT_EQ(contest::HolderOfPlace(r, 2), 3);
  EXPECT_EQ(contest::HolderOfPlace(r, 3), 1);
  EXPECT_EQ(contest::HolderOfPlace(r, 4), 0);
  r.Places[2] = 9;  // the list changed since: place 1 has no holder in it
  EXPECT_EQ(contest::HolderOfPlace(r, 1), 0);
  r.PilotCount = 200;  // a damaged count is held to the 30 places of the list
  EXPECT_EQ(contest::HolderOfPlace(r, 4), 0);
}

}  // namespace
