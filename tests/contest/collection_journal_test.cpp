/*
 * Builds collection journals record by record and checks what DecodeCollectionJournal makes of
 * them when they are whole, cut short, altered, out of order, or of version 1 or 2. A record is a
 * kind byte, a body length, the body and a CRC-32 over what comes before it. The order is one 'S',
 * then for each pilot a 'C' closed by a 'D' or an 'O', or an 'O' alone, then 'F' once the list is
 * through. The tests pin down where Missing, Usable and Damaged part.
 */
#include "contest/collection_journal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Consecutive values, so that a table shifted by a byte or given to the wrong pilot compares
// unequal: Table(1) runs from 1 to 32, Table(100) from 100 to 131.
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
  // Appends a record and notes the size so far, so ends[i] is the offset just past record i; the
  // cut test relies on this to know how many records are whole.
  auto add = [&](const Bytes& r) {
    Append(j, r);
    ends->push_back(j.size());
  };
  add(contest::JournalStartRecord(-1234, 31000, 3, 0xDEADBEEFu, 1));
  add(contest::JournalDownloadedRecord(1, 32767, Table(1)));
  add(contest::JournalPassedRecord(1));
  add(contest::JournalOmittedRecord(2, 2));
  add(contest::JournalDownloadedRecord(3, 250, Table(100)));
  add(contest::JournalPassedRecord(3));
  add(contest::JournalFinishingRecord(-32768, 0x12345678u));
  return j;
}

TEST(CollectionJournal, RecordsAreLittleEndianWithTheirOwnCrc) {
  EXPECT_EQ(contest::Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
  const Bytes start = contest::JournalStartRecord(-2, 0x1234, 30, 0x04030201u, 0x0102);
  // Field by field: length 13, version 3, -2 as 0xFFFE gives FE FF, 0x1234 gives 34 12, then 30
  // pilots, the check 0x04030201 as 1 2 3 4 and the results number 0x0102 as 2 1.
  const Bytes want = {'S', 13, 3, 0xFE, 0xFF, 0x34, 0x12, 30, 0, 1, 2, 3, 4, 2, 1};
  ASSERT_EQ(start.size(), want.size() + 4);
  EXPECT_EQ(Bytes(start.begin(), start.begin() + 15), want);
  const uint32_t crc = contest::Crc32(start.data(), 15);
  EXPECT_EQ(start[15] | start[16] << 8 | start[17] << 16 | static_cast<uint32_t>(start[18]) << 24,
            crc);
  const Bytes finish = contest::JournalFinishingRecord(7, 0xA0B0C0D0u);
  EXPECT_EQ(Bytes(finish.begin(), finish.begin() + 8),
            (Bytes{'F', 6, 7, 0, 0xD0, 0xC0, 0xB0, 0xA0}));
}

// A record as a version 1 journal wrote it: no contest checks in 'S' and 'F'.
Bytes OldRecord(uint8_t kind, const Bytes& body) {
  Bytes r = {kind, static_cast<uint8_t>(body.size())};
  Append(r, body);
  // The checksum covers the kind and length as well as the body, so it must be taken before its
  // own four bytes go on, lowest byte first.
  const uint32_t crc = contest::Crc32(r.data(), r.size());
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<uint8_t>(crc >> (8 * i)));
  return r;
}

TEST(CollectionJournal, AVersion1JournalIsStillRead) {
  // The codes are 0xFB2E, which is 64302 - 65536 = -1234, and 0x7918, which is 31000. The body is
  // 7 bytes: version, two codes, pilot count.
  Bytes j = OldRecord('S', {1, 0x2E, 0xFB, 0x18, 0x79, 2, 0});  // -1234, 31000, 2 pilots
  Append(j, contest::JournalOmittedRecord(1, 1));
  Append(j, contest::JournalDownloadedRecord(2, 40, Table(3)));
  Append(j, contest::JournalPassedRecord(2));
  Append(j, OldRecord('F', {9, 0}));
  const contest::CollectionJournal d = contest::DecodeCollectionJournal(j);
  ASSERT_EQ(d.State, contest::CollectionJournal::Status::Usable) << d.Problem;
  EXPECT_EQ(d.Version, 1);
  EXPECT_EQ(d.StartCode, -1234);
  EXPECT_EQ(d.NextCode, 31000);
  EXPECT_EQ(d.PilotCount, 2);
  EXPECT_TRUE(d.Finishing);
  EXPECT_EQ(d.ResultsNumber, 9);
  // A version 2 'F' in a version 1 journal is of the wrong length.
  Bytes mixed(j.begin(), j.end() - 8);
  // The 8 bytes cut off were the old 'F': kind, length, two bytes of number, four of CRC. The
  // record put in its place has a right CRC, so only its 6-byte body can be refused.
  Append(mixed, contest::JournalFinishingRecord(9, 0));
  EXPECT_EQ(contest::DecodeCollectionJournal(mixed).State,
            contest::CollectionJournal::Status::Damaged);
}

// A journal of version 2 (a contest check, but no results number in its start record) is
// read as before; one of version 3 gives the number its report takes.
TEST(CollectionJournal, AVersion2JournalIsStillReadWithoutAResultsNumber) {
  Bytes j = OldRecord('S', {2, 0x2E, 0xFB, 0x18, 0x79, 2, 0, 1, 2, 3, 4});
  Append(j, contest::JournalOmittedRecord(1, 0));
  Append(j, contest::JournalOmittedRecord(2, 0));
  Append(j, contest::JournalFinishingRecord(9, 0x0A0B0C0Du));
  const contest::CollectionJournal d = contest::DecodeCollectionJournal(j);
  ASSERT_EQ(d.State, contest::CollectionJournal::Status::Usable) << d.Problem;
  EXPECT_EQ(d.Version, 2);
  EXPECT_EQ(d.StartCheck, 0x04030201u);
  EXPECT_FALSE(d.HasResultsNumber);
  EXPECT_EQ(d.FinalCheck, 0x0A0B0C0Du);
  const contest::CollectionJournal v3 =
      contest::DecodeCollectionJournal(contest::JournalStartRecord(1, 2, 3, 0, 17));
  EXPECT_TRUE(v3.HasResultsNumber);
  EXPECT_EQ(v3.StartResultsNumber, 17);
  int16_t next = 0;
  EXPECT_TRUE(contest::StartedJournalCode(j, &next));
  EXPECT_EQ(next, 31000);
  // Whatever follows a whole start record, its code is known; a start record cut short has none.
  Bytes damaged = j;
  // The last byte belongs to the CRC of 'F', so the journal as a whole fails while the start
  // record stays intact.
  damaged.back() ^= 1;
  EXPECT_EQ(contest::DecodeCollectionJournal(damaged).State,
            contest::CollectionJournal::Status::Damaged);
  EXPECT_TRUE(contest::StartedJournalCode(damaged, &next));
  // The start record here takes 2 + 11 + 4 = 17 bytes. Ten of them already hold the next code, at
  // offsets 5 and 6, yet without the CRC it may not be used.
  EXPECT_FALSE(contest::StartedJournalCode(Bytes(j.begin(), j.begin() + 10), &next));
}

// A unit downloaded whose reset did not take, and then omitted: an 'O' after his 'C'.
TEST(CollectionJournal, APilotOmittedAfterHisDownloadIsOmittedAndPassed) {
  Bytes j = contest::JournalStartRecord(5, 6, 2, 0, 1);
  Append(j, contest::JournalDownloadedRecord(1, 40, Table(3)));
  Append(j, contest::JournalOmittedRecord(1, 2));
  const contest::CollectionJournal d = contest::DecodeCollectionJournal(j);
  ASSERT_EQ(d.State, contest::CollectionJournal::Status::Usable) << d.Problem;
  // The 'O' changes the entry the 'C' made instead of adding a second one, and closes the reset
  // without any 'D'.
  ASSERT_EQ(d.Pilots.size(), 1u);
  EXPECT_TRUE(d.Pilots[0].Omitted);
  EXPECT_TRUE(d.Pilots[0].ResetDone);
  EXPECT_EQ(d.ResponseFailures, 2);
  EXPECT_EQ(d.NextPilot(), 2);
  Bytes other = contest::JournalStartRecord(5, 6, 2, 0, 1);
  Append(other, contest::JournalDownloadedRecord(1, 40, Table(3)));
  // An omission can only close the open reset of its own pilot: pilot 1 still waits here, so pilot
  // 2 is out of order.
  Append(other, contest::JournalOmittedRecord(2, 0));
  EXPECT_EQ(contest::DecodeCollectionJournal(other).State,
            contest::CollectionJournal::Status::Damaged);
}

TEST(CollectionJournal, AWholeJournalGivesBackEveryPilotInOrder) {
  std::vector<size_t> ends;
  const contest::CollectionJournal j = contest::DecodeCollectionJournal(WholeJournal(&ends));
  ASSERT_EQ(j.State, contest::CollectionJournal::Status::Usable) << j.Problem;
  EXPECT_EQ(j.StartCode, -1234);
  EXPECT_EQ(j.NextCode, 31000);
  EXPECT_EQ(j.PilotCount, 3);
  ASSERT_EQ(j.Pilots.size(), 3u);
  EXPECT_EQ(j.Pilots[0].AmmoUsed, 32767);
  EXPECT_EQ(j.Pilots[0].HitTable, Table(1));
  EXPECT_TRUE(j.Pilots[1].Omitted);
  EXPECT_EQ(j.Pilots[2].HitTable, Table(100));
  // Pilot 2's omission recorded 2 failures; passing pilot 3 afterwards brings the count back to 0.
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
  // Entry i holds for i + 1 whole records. After a 'C' the next pilot stays the same, since his
  // reset is still to finish; the 'D' or 'O' moves it on.
  const Expect after[] = {{1, 0, false, false}, {1, 1, true, false}, {2, 1, false, false},
                          {3, 2, false, false}, {3, 3, true, false}, {4, 3, false, false},
                          {4, 3, false, true}};
  for (size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE("cut after " + std::to_string(size) + " bytes");
    const contest::CollectionJournal j =
        contest::DecodeCollectionJournal(Bytes(whole.begin(), whole.begin() + size));
    // Counts the records that end at or before the cut; a cut exactly on a boundary keeps the
    // record before it.
    size_t whole_records = 0;
    while (whole_records < ends.size() && ends[whole_records] <= size) ++whole_records;
    if (whole_records == 0) {
      // Not even the start record: the collection had not begun.
      EXPECT_EQ(j.State, contest::CollectionJournal::Status::Missing);
      continue;
    }
    ASSERT_EQ(j.State, contest::CollectionJournal::Status::Usable) << j.Problem;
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
    // XOR with a value other than zero always alters the byte. In the last record the length 6
    // becomes 7 with 0x01, so the record seems to run past the end of the file; that must still be
    // Damaged, not taken for a cut.
    for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes changed = whole;
      changed[at] = static_cast<uint8_t>(changed[at] ^ flip);
      const contest::CollectionJournal j = contest::DecodeCollectionJournal(changed);
      EXPECT_EQ(j.State, contest::CollectionJournal::Status::Damaged)
          << "byte " << at << " ^ " << static_cast<int>(flip);
    }
  }
}

TEST(CollectionJournal, RecordsOutOfOrderMakeItDamaged) {
  const Bytes start = contest::JournalStartRecord(1, 2, 3, 0, 1);
  struct Case {
    std::string what;
    std::vector<Bytes> records;
  };
  // The records here each carry a right CRC, so only their order or the pilot count can be at
  // fault. A start record is whole in itself and yet refused for a list of 0 or 31.
  const Case cases[] = {
      {"no start record", {contest::JournalPassedRecord(1)}},
      {"a second start record", {start, start}},
      {"pilot 2 before pilot 1", {start, contest::JournalOmittedRecord(2, 0)}},
      {"a reset of a pilot not read", {start, contest::JournalPassedRecord(1)}},
      {"the next pilot before the last reset ended",
       {start, contest::JournalDownloadedRecord(1, 0, Table(0)),
        contest::JournalOmittedRecord(2, 0)}},
      {"a pilot beyond the list",
       {start, contest::JournalOmittedRecord(1, 0), contest::JournalOmittedRecord(2, 0),
        contest::JournalOmittedRecord(3, 0), contest::JournalOmittedRecord(4, 0)}},
      {"the end before the last pilot",
       {start, contest::JournalOmittedRecord(1, 0), contest::JournalFinishingRecord(1, 0)}},
      {"a record after the end",
       {start, contest::JournalOmittedRecord(1, 0), contest::JournalOmittedRecord(2, 0),
        contest::JournalOmittedRecord(3, 0), contest::JournalFinishingRecord(1, 0),
        contest::JournalFinishingRecord(1, 0)}},
      {"a list of 31 pilots", {contest::JournalStartRecord(1, 2, 31, 0, 1)}},
      {"an empty list", {contest::JournalStartRecord(1, 2, 0, 0, 1)}},
  };
  for (const Case& c : cases) {
    Bytes j;
    for (const Bytes& r : c.records) Append(j, r);
    const contest::CollectionJournal decoded = contest::DecodeCollectionJournal(j);
    EXPECT_EQ(decoded.State, contest::CollectionJournal::Status::Damaged) << c.what;
    EXPECT_FALSE(decoded.Problem.empty()) << c.what;
  }
}

}  // namespace
