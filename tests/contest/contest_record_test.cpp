/*
 * Checks the fixed byte layout of the contest record, its loading from and saving to Active.zol,
 * and the limits put on its counts and names. Raw bytes are built by hand or from a pattern,
 * passed through the decoder or the file, and compared again after encoding, so a byte lost on the
 * way shows. Load and save work on the global CurrentContest, which the tests share, so each one
 * loads its own data before comparing.
 */
#include "contest/contest_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/files.h"
#include "support/scratch_dir.h"

namespace {

// Every byte different and none zero, so a field read from the wrong place shows.
std::string PatternBytes(size_t size, int seed) {
  std::string bytes(size, '\0');
  // The values run from 1 to 251, and because 7 and 251 have no common factor, no value repeats
  // within 251 consecutive bytes. Different seeds give different files.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(((i * 7 + seed) % 251) + 1);
  return bytes;
}

TEST(ContestRecord, DecodesEveryFieldAtItsOffsetLittleEndian) {
  std::string raw(contest::kContestRecordSize, '\0');
  auto put = [&raw](size_t at, uint16_t v) {
    raw[at] = static_cast<char>(v & 0xFF);
    raw[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, 0x8001);        // SessionCode -32767
  // A name entry is 21 bytes, a length and then 20 characters, so entry 3 starts at 2 + 63 = 65
  // and its text at 66.
  raw[2 + 21 * 3] = 20;  // a 20-character name fills its entry
  for (int i = 0; i < 20; ++i) raw[2 + 21 * 3 + 1 + i] = static_cast<char>('A' + i);
  put(674 + 2 * 31, 0xFFFE);                       // UnitNumbers[31] = -2
  raw[738 + 5] = 1;                                // PlacedFlags[5]
  raw[770 + 0] = 1;                                // OmittedFlags[0]
  put(802 + 2 * 0, 7);                             // HitsMade[0]
  // Tables are stored row by row: [2][9] lies 32 * 2 + 9 = 73 bytes into the matrix. The value 200
  // must come back unsigned.
  raw[866 + 32 * 2 + 9] = static_cast<char>(200);  // HitMatrix[2][9]
  put(1890 + 2 * 30, 0x0102);                      // HitsAgainst[30]
  raw[1954 + 32 * 9 + 2] = 17;                     // DownloadedHits[9][2]
  put(2978 + 2 * 4, 32767);                        // AmmoUsed[4]
  raw[3042 + 31] = 32;                             // Places[31]
  put(3074, 30);
  put(3076, 0xFFFF);  // OmittedCount -1 (out of range, carried as is)

  const contest::ContestRecord r =
      contest::DecodeContestRecord(reinterpret_cast<const uint8_t*>(raw.data()));
  EXPECT_EQ(r.SessionCode, -32767);
  EXPECT_EQ(r.PilotNames[3].Length, 20);
  EXPECT_EQ(contest::ContestPilotName(r, 3), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(r.UnitNumbers[31], -2);
  EXPECT_EQ(r.PlacedFlags[5], 1);
  EXPECT_EQ(r.OmittedFlags[0], 1);
  EXPECT_EQ(r.HitsMade[0], 7);
  EXPECT_EQ(r.HitMatrix[2][9], 200);
  EXPECT_EQ(r.HitsAgainst[30], 0x0102);
  EXPECT_EQ(r.DownloadedHits[9][2], 17);
  EXPECT_EQ(r.AmmoUsed[4], 32767);
  EXPECT_EQ(r.Places[31], 32);
  EXPECT_EQ(r.PilotCount, 30);
  EXPECT_EQ(r.OmittedCount, -1);

  // Encoding must restore the zero bytes that were never set as well, so the whole record is
  // compared and not only the fields above.
  const contest::ContestRecordBytes back = EncodeContestRecord(r);
  EXPECT_EQ(std::string(back.begin(), back.end()), raw);
}

TEST(ContestRecord, SaveThenLoadKeepsEveryByte) {
  ScratchDir dir;
  // Arbitrary bytes everywhere, including the insignificant bytes after the names, entry 0
  // and the entries beyond PilotCount.
  const std::string raw = PatternBytes(contest::kContestRecordSize, 3);
  WriteFileBytes("Active.zol", raw);
  contest::CurrentContest = contest::ContestRecord{};
  contest::LoadContestRecord();
  // This is the last byte of the name table, at offset 673, just before the unit numbers begin at
  // 674.
  EXPECT_EQ(contest::CurrentContest.PilotNames[31].Chars[19],
            static_cast<uint8_t>(raw[2 + 21 * 31 + 20]));
  // Emptying the file first means the bytes compared below can only come from the save.
  WriteFileBytes("Active.zol", "");
  contest::SaveContestRecord();
  EXPECT_EQ(ReadFileBytes("Active.zol"), raw);
}

TEST(ContestRecord, LoadReplacesTheWholeRecordAndReadsOnlyTheFirstRecord) {
  ScratchDir dir;
  const std::string raw = PatternBytes(contest::kContestRecordSize, 11);
  WriteFileBytes("Active.zol", raw + "trailing bytes are ignored");
  // The pattern has no zero byte, so neither this 0 nor the count of 1 can equal what the file
  // holds; a field the load skipped would show.
  contest::CurrentContest.HitMatrix[0][0] = 0;
  contest::CurrentContest.PilotCount = 1;
  contest::LoadContestRecord();
  const contest::ContestRecordBytes now = contest::EncodeContestRecord(contest::CurrentContest);
  EXPECT_EQ(std::string(now.begin(), now.end()), raw);
}

TEST(ContestRecord, LoadFindsTheFileInAnotherCase) {
  ScratchDir dir;
  const std::string raw = PatternBytes(contest::kContestRecordSize, 5);
  WriteFileBytes("ACTIVE.ZOL", raw);
  // Seed 5 is used by no other test here, so a record left in CurrentContest by an earlier one
  // cannot pass for this file.
  contest::LoadContestRecord();
  const contest::ContestRecordBytes now = contest::EncodeContestRecord(contest::CurrentContest);
  EXPECT_EQ(std::string(now.begin(), now.end()), raw);
}

TEST(ContestRecordDeathTest, MissingOrShortFileEndsTheProgram) {
  ScratchDir dir;
  // The load runs in a child process, so its exit does not end the test run. A missing file gives
  // exit code 2, and one even a single byte too short gives 100; both messages must name the file.
  EXPECT_EXIT(contest::LoadContestRecord(), testing::ExitedWithCode(2), "Active.zol");
  WriteFileBytes("Active.zol", std::string(contest::kContestRecordSize - 1, 'x'));
  EXPECT_EXIT(contest::LoadContestRecord(), testing::ExitedWithCode(100), "Active.zol");
}

TEST(ContestRecord, HeldCountsKeepLoopsInsideTheTables) {
  struct Case {
    int16_t pilots, omitted;
    int16_t listed, ranked;
    bool inRange;
  };
  // The listed count is PilotCount held to 0..30, and the ranked count is that less OmittedCount,
  // held between 0 and the listed count: 32767 and 2 give 30 and 28, while 5 and -4 give 5 and 5.
  // The range check takes each count by itself, so 5 omitted of 3 pilots still passes.
  const Case cases[] = {
      {0, 0, 0, 0, true},        {30, 0, 30, 30, true},  {10, 3, 10, 7, true},
      {3, 5, 3, 0, true},        {31, 0, 30, 30, false}, {-1, 0, 0, 0, false},
      {32767, 2, 30, 28, false}, {5, -4, 5, 5, false},   {5, 31, 5, 0, false},
  };
  for (const Case& c : cases) {
    contest::ContestRecord r;
    r.PilotCount = c.pilots;
    r.OmittedCount = c.omitted;
    SCOPED_TRACE(testing::Message() << c.pilots << " pilots, " << c.omitted << " omitted");
    EXPECT_EQ(contest::ListedPilotCount(r), c.listed);
    EXPECT_EQ(contest::RankedPilotCount(r), c.ranked);
    EXPECT_EQ(contest::ContestRecordInRange(r), c.inRange);
  }
  contest::ContestRecord r;
  r.PilotNames[7].Length = 255;  // a damaged length: the text stops at the table's end
  r.PilotNames[7].Chars.fill('z');
  EXPECT_EQ(contest::ContestPilotName(r, 7), std::string(20, 'z'));
  EXPECT_FALSE(contest::ContestRecordInRange(r));
  // The name table has entries 0 to 31; an index on either side of it gives an empty name instead
  // of a read outside the table.
  EXPECT_EQ(contest::ContestPilotName(r, 32), "");
  EXPECT_EQ(contest::ContestPilotName(r, -1), "");
}

}  // namespace
