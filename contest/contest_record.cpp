/*
 * Converts the contest record between its in-memory tables and a fixed-size byte image, and moves
 * that image between CurrentContest and the contest file. Encoding and decoding visit the same
 * fields at the same offsets, so a change to one needs the matching change in the other. Neither
 * checks the values it carries; the count and name functions further down bound them where they
 * are used.
 */
#include "contest/contest_record.h"

#include <algorithm>
#include <vector>

#include "files/files.h"
#include "records/little_endian.h"
#include "runtime/system.h"

namespace contest {

ContestRecord CurrentContest;

namespace {

// The cast keeps the bit pattern, so -2 is stored as FE FF and the cast in GetWords turns it back
// into -2. Entry p lies 2 * p bytes into the field: unit number 5 is at 674 + 10 = 684.
void PutWords(ContestRecordBytes& out, size_t at, const PilotTable<int16_t>& table) {
  for (size_t p = 0; p < table.size(); ++p)
    records::PutLe16(&out[at + 2 * p], static_cast<uint16_t>(table[p]));
}

void GetWords(const uint8_t* in, size_t at, PilotTable<int16_t>& table) {
  for (size_t p = 0; p < table.size(); ++p)
    table[p] = static_cast<int16_t>(records::GetLe16(&in[at + 2 * p]));
}

void PutBytes(ContestRecordBytes& out, size_t at, const PilotTable<uint8_t>& table) {
  std::copy(table.begin(), table.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

void GetBytes(const uint8_t* in, size_t at, PilotTable<uint8_t>& table) {
  std::copy(in + at, in + at + table.size(), table.begin());
}

// Rows follow one another, 32 bytes each, so HitMatrix[2][3] lies at 866 + 64 + 3 = 933.
void PutMatrix(ContestRecordBytes& out, size_t at, const HitTable& m) {
  for (size_t row = 0; row < m.size(); ++row) {
    PutBytes(out, at + kPilotTableSize * row, m[row]);
  }
}

void GetMatrix(const uint8_t* in, size_t at, HitTable& m) {
  for (size_t row = 0; row < m.size(); ++row) GetBytes(in, at + kPilotTableSize * row, m[row]);
}

// Name entry p starts at 2 + 21 * p; the 32 entries end at 674, exactly where the unit numbers
// begin.
constexpr size_t kNameEntrySize = 1 + records::kPilotNameMax;

}  // namespace

ContestRecordBytes EncodeContestRecord(const ContestRecord& record) {
  namespace o = contest_offset;
  ContestRecordBytes out{};
  records::PutLe16(&out[o::kSessionCode], static_cast<uint16_t>(record.SessionCode));
  for (size_t p = 0; p < record.PilotNames.size(); ++p) {
    const records::PilotName& name = record.PilotNames[p];
    const size_t at = o::kPilotNames + kNameEntrySize * p;
    out[at] = name.Length;
    // The whole character array is copied, whatever Length says, so bytes behind a short name
    // survive a load and a save.
    std::copy(name.Chars.begin(), name.Chars.end(),
              out.begin() + static_cast<std::ptrdiff_t>(at + 1));
  }
  PutWords(out, o::kUnitNumbers, record.UnitNumbers);
  PutBytes(out, o::kPlacedFlags, record.PlacedFlags);
  PutBytes(out, o::kOmittedFlags, record.OmittedFlags);
  PutWords(out, o::kHitsMade, record.HitsMade);
  PutMatrix(out, o::kHitMatrix, record.HitMatrix);
  PutWords(out, o::kHitsAgainst, record.HitsAgainst);
  PutMatrix(out, o::kDownloadedHits, record.DownloadedHits);
  PutWords(out, o::kAmmoUsed, record.AmmoUsed);
  PutBytes(out, o::kPlaces, record.Places);
  records::PutLe16(&out[o::kPilotCount], static_cast<uint16_t>(record.PilotCount));
  records::PutLe16(&out[o::kOmittedCount], static_cast<uint16_t>(record.OmittedCount));
  return out;
}

// No size is passed along, so the caller must supply a full record; a shorter buffer would be read
// past its end.
ContestRecord DecodeContestRecord(const uint8_t* bytes) {
  namespace o = contest_offset;
  ContestRecord record;
  record.SessionCode = static_cast<int16_t>(records::GetLe16(&bytes[o::kSessionCode]));
  for (size_t p = 0; p < record.PilotNames.size(); ++p) {
    records::PilotName& name = record.PilotNames[p];
    const size_t at = o::kPilotNames + kNameEntrySize * p;
    name.Length = bytes[at];
    std::copy(bytes + at + 1, bytes + at + kNameEntrySize, name.Chars.begin());
  }
  GetWords(bytes, o::kUnitNumbers, record.UnitNumbers);
  GetBytes(bytes, o::kPlacedFlags, record.PlacedFlags);
  GetBytes(bytes, o::kOmittedFlags, record.OmittedFlags);
  GetWords(bytes, o::kHitsMade, record.HitsMade);
  GetMatrix(bytes, o::kHitMatrix, record.HitMatrix);
  GetWords(bytes, o::kHitsAgainst, record.HitsAgainst);
  GetMatrix(bytes, o::kDownloadedHits, record.DownloadedHits);
  GetWords(bytes, o::kAmmoUsed, record.AmmoUsed);
  GetBytes(bytes, o::kPlaces, record.Places);
  record.PilotCount = static_cast<int16_t>(records::GetLe16(&bytes[o::kPilotCount]));
  record.OmittedCount = static_cast<int16_t>(records::GetLe16(&bytes[o::kOmittedCount]));
  return record;
}

void LoadContestRecord() {
  const std::vector<uint8_t> bytes = files::ReadFirstRecord(kContestFileName, kContestRecordSize);
  // Decoding finishes before the assignment replaces the old contest, tables and counts together.
  CurrentContest = DecodeContestRecord(bytes.data());
}

void SaveContestRecord() {
  const ContestRecordBytes bytes = EncodeContestRecord(CurrentContest);
  files::WriteWholeFile(kContestFileName, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

int16_t DrawSessionCode() {
  // With draws from 0 to 65532 the sum runs from -32767 to 32765 and fits 16 bits.
  return static_cast<int16_t>(runtime::Random(kSessionCodeCount) + kSessionCodeMin);
}

int16_t ListedPilotCount(const ContestRecord& record) {
  // A count of -3 becomes 0 and one of 200 becomes 30.
  return std::clamp<int16_t>(record.PilotCount, 0, kMaxPilots);
}

int16_t ListedOmittedCount(const ContestRecord& record) {
  return std::clamp<int16_t>(record.OmittedCount, 0, kMaxPilots);
}

int16_t RankedPilotCount(const ContestRecord& record) {
  // Both counts are bounded before the subtraction; 5 listed and 7 omitted give 0, not -2.
  return static_cast<int16_t>(std::max(0, ListedPilotCount(record) - ListedOmittedCount(record)));
}

bool ContestRecordInRange(const ContestRecord& record) {
  if (record.PilotCount < 0 || record.PilotCount > kMaxPilots) return false;
  if (record.OmittedCount < 0 || record.OmittedCount > kMaxPilots) return false;
  // All 32 names are tested, entry 0 and those beyond PilotCount included.
  return std::all_of(
      record.PilotNames.begin(), record.PilotNames.end(),
      [](const records::PilotName& n) { return n.Length <= records::kPilotNameMax; });
}

std::string ContestPilotName(const ContestRecord& record, int p) {
  if (p < 0 || p >= kPilotTableSize) return std::string();
  const records::PilotName& name = record.PilotNames[static_cast<size_t>(p)];
  // The length byte can say up to 255; without the minimum the end iterator could pass the end of
  // the character array.
  const size_t length = std::min<size_t>(name.Length, records::kPilotNameMax);
  return std::string(name.Chars.begin(), name.Chars.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace contest
