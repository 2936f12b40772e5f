#include "contest/collection_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::array<uint8_t, 32> Table(uint8_t first) {
  std::array<uint8_t, 32> t{};
  for (size_t s = 0; s < t.size(); ++s) t[s] = static_cast<uint8_t>(first + s);
  return t;
}

void Append(Bytes& to, const Bytes& record) {
  to.insert(to.end(), record.begin(), record.end());
}

// A journal of a three-pilot collection: pilot 1 collected, pilot 2 omitted, pilot 3 collected,
// and the results number; the size after each whole record.
Bytes WholeJournal(std::vector<size_t>* ends) {
  Bytes j;
  auto add = [&](const Bytes& r) {
    Append(j, r);
    ends->push_back(j.size());
  };
  add(JournalStartRecord(-1234, 31000, 3));
  add(JournalDownloadedRecord(1, 32767, Table(1)));
  add(JournalPassedRecord(1));
  add(JournalOmittedRecord(2, 2));
  add(JournalDownloadedRecord(3, 250, Table(100)));
  add(JournalPassedRecord(3));
  add(JournalFinishingRecord(-32768));
  return j;
}

TEST(CollectionJournal, RecordsAreLittleEndianWithTheirOwnCrc) {
  EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
  const Bytes start = JournalStartRecord(-2, 0x1234, 30);
  const Bytes want = {'S', 7, 1, 0xFE, 0xFF, 0x34, 0x12, 30, 0};
  ASSERT_EQ(start.size(), want.size() + 4);
  EXPECT_EQ(Bytes(start.begin(), start.begin() + 9), want);
  const uint32_t crc = Crc32(start.data(), 9);
  EXPECT_EQ(start[9] | start[10] << 8 | start[11] << 16 | static_cast<uint32_t>(start[12]) << 24,
            crc);
}

TEST(CollectionJournal, AWholeJournalGivesBackEveryPilotInOrder) {
  std::vector<size_t> ends;
  const CollectionJournal j = DecodeCollectionJournal(WholeJournal(&ends));
  ASSERT_EQ(j.State, CollectionJournal::Status::Usable) << j.Problem;
  EXPECT_EQ(j.StartCode, -1234);
  EXPECT_EQ(j.NextCode, 31000);
  EXPECT_EQ(j.PilotCount, 3);
  ASSERT_EQ(j.Pilots.size(), 3u);
  EXPECT_EQ(j.Pilots[0].AmmoUsed, 32767);
  EXPECT_EQ(j.Pilots[0].HitTable, Table(1));
  EXPECT_TRUE(j.Pilots[1].Omitted);
  EXPECT_EQ(j.Pilots[2].HitTable, Table(100));
  EXPECT_EQ(j.ResponseFailures, 0);
  EXPECT_TRUE(j.Finishing);
  EXPECT_EQ(j.ResultsNumber, -32768);
  EXPECT_EQ(j.NextPilot(), 4);
  EXPECT_EQ(j.WholeSize, ends.back());
}

// A crash while a record was written leaves the file cut short anywhere: what was whole is
// used, the rest ignored, and the journal is never called damaged for it.
TEST(CollectionJournal, ARecordCutShortIsIgnoredWhereverTheFileEnds) {
  std::vector<size_t> ends;
  const Bytes whole = WholeJournal(&ends);
  // What the records passed so far say: next pilot, a reset left to finish, finishing.
  struct Expect {
    int16_t next;
    size_t pilots;
    bool pending;
    bool finishing;
  };
  const Expect after[] = {{1, 0, false, false}, {1, 1, true, false}, {2, 1, false, false},
                          {3, 2, false, false}, {3, 3, true, false}, {4, 3, false, false},
                          {4, 3, false, true}};
  for (size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE("cut after " + std::to_string(size) + " bytes");
    const CollectionJournal j = DecodeCollectionJournal(Bytes(whole.begin(), whole.begin() + size));
    size_t whole_records = 0;
    while (whole_records < ends.size() && ends[whole_records] <= size) ++whole_records;
    if (whole_records == 0) {
      // Not even the start record: the collection had not begun.
      EXPECT_EQ(j.State, CollectionJournal::Status::Missing);
      continue;
    }
    ASSERT_EQ(j.State, CollectionJournal::Status::Usable) << j.Problem;
    const Expect& e = after[whole_records - 1];
    EXPECT_EQ(j.WholeSize, ends[whole_records - 1]);
    EXPECT_EQ(j.NextPilot(), e.next);
    EXPECT_EQ(j.Pilots.size(), e.pilots);
    EXPECT_EQ(!j.Pilots.empty() && !j.Pilots.back().ResetDone, e.pending);
    EXPECT_EQ(j.Finishing, e.finishing);
  }
}

// Any byte changed in a whole record makes the journal damaged: it is never used.
TEST(CollectionJournal, AnyChangedByteMakesItDamaged) {
  std::vector<size_t> ends;
  const Bytes whole = WholeJournal(&ends);
  for (size_t at = 0; at < whole.size(); ++at) {
    for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes changed = whole;
      changed[at] = static_cast<uint8_t>(changed[at] ^ flip);
      const CollectionJournal j = DecodeCollectionJournal(changed);
      EXPECT_EQ(j.State, CollectionJournal::Status::Damaged)
          << "byte " << at << " ^ " << static_cast<int>(flip);
    }
  }
}

TEST(CollectionJournal, RecordsOutOfOrderMakeItDamaged) {
  const Bytes start = JournalStartRecord(1, 2, 3);
  struct Case {
    std::string what;
    std::vector<Bytes> records;
  };
  const Case cases[] = {
      {"no start record", {JournalPassedRecord(1)}},
      {"a second start record", {start, start}},
      {"pilot 2 before pilot 1", {start, JournalOmittedRecord(2, 0)}},
      {"a reset of a pilot not read", {start, JournalPassedRecord(1)}},
      {"the next pilot before the last reset ended",
       {start, JournalDownloadedRecord(1, 0, Table(0)), JournalOmittedRecord(2, 0)}},
      {"a pilot beyond the list",
       {start, JournalOmittedRecord(1, 0), JournalOmittedRecord(2, 0), JournalOmittedRecord(3, 0),
        JournalOmittedRecord(4, 0)}},
      {"the end before the last pilot",
       {start, JournalOmittedRecord(1, 0), JournalFinishingRecord(1)}},
      {"a record after the end",
       {start, JournalOmittedRecord(1, 0), JournalOmittedRecord(2, 0), JournalOmittedRecord(3, 0),
        JournalFinishingRecord(1), JournalFinishingRecord(1)}},
      {"a list of 31 pilots", {JournalStartRecord(1, 2, 31)}},
      {"an empty list", {JournalStartRecord(1, 2, 0)}},
  };
  for (const Case& c : cases) {
    Bytes j;
    for (const Bytes& r : c.records) Append(j, r);
    const CollectionJournal decoded = DecodeCollectionJournal(j);
    EXPECT_EQ(decoded.State, CollectionJournal::Status::Damaged) << c.what;
    EXPECT_FALSE(decoded.Problem.empty()) << c.what;
  }
}

}  // namespace
