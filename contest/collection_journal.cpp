/*
 * Writes and reads the journal by which an interrupted collection can be taken up again. Each step
 * is one record: its kind, body length and body, and a CRC over all three. Decoding replays the
 * records in order (the start, then for each pilot a download and the end of his reset, or an
 * omission, then the finish) and reports a break in that order as Damaged. A usable journal is
 * then matched against the contest record, so that one contest's figures are not carried into
 * another.
 */
#include "contest/collection_journal.h"

#include "contest/contest_record.h"
#include "files/files.h"
#include "files/journal_file.h"
#include "records/little_endian.h"

namespace contest {

namespace {

constexpr uint8_t kOldVersion = 1;  // no contest checks
constexpr uint8_t kVersion = 2;
constexpr size_t kMaxJournalBytes = 1 << 16;  // far beyond what 30 pilots can write

// These letters stand in the file itself: changing one makes journals already written unreadable.
enum RecordKind : uint8_t {
  kStart = 'S',
  kDownloaded = 'C',
  kPassed = 'D',
  kOmitted = 'O',
  kFinishing = 'F',
};

// The length has one byte, so a body may hold at most 255. The check is computed before its own
// four bytes are appended, and goes in low byte first, as the decoder reads it.
std::vector<uint8_t> Record(RecordKind kind, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  out.push_back(kind);
  out.push_back(static_cast<uint8_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  const uint32_t check = Crc32(out.data(), out.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(check >> (8 * i)));
  return out;
}

// The body length of a record of a journal of that version (the start record's tells the
// version; 0 for a kind there is none of).
size_t BodySize(uint8_t kind, uint8_t version) {
  const bool old = version == kOldVersion;
  switch (kind) {
    case kStart:
      // Version, two codes and the pilot count make 1 + 2 + 2 + 2 = 7 bytes; the newer form adds a
      // four-byte contest check.
      return old ? 7 : 11;
    case kDownloaded:
      return 1 + 2 + records::kHitTableSize;  // the pilot, the shot count, the hit table
    case kPassed:
      return 1;
    case kOmitted:
      return 2;
    case kFinishing:
      return old ? 2 : 6;
    default:
      return 0;
  }
}

uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(records::GetLe16(p)) | static_cast<uint32_t>(records::GetLe16(p + 2))
                                                          << 16;
}

void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
  records::AppendLe16(out, static_cast<uint16_t>(value & 0xFFFFu));
  records::AppendLe16(out, static_cast<uint16_t>(value >> 16));
}

CollectionJournal Damaged(const std::string& problem) {
  CollectionJournal j;
  j.State = CollectionJournal::Status::Damaged;
  j.Problem = problem;
  return j;
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // mixed in only for a set bit.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Finds the first pilot whose reset is not done: with 1 and 2 done and 3 only downloaded it gives
// 3, with no pilots 1, and with all of them done PilotCount + 1.
int16_t CollectionJournal::NextPilot() const {
  int16_t next = 1;
  for (const JournalPilot& p : Pilots) {
    if (!p.ResetDone) break;
    next = static_cast<int16_t>(p.Pilot + 1);
  }
  return next;
}

// Taken over the encoded record, so a change to the encoding also changes the value, and a journal
// left from before it would no longer match.
uint32_t ContestFileCheck(const ContestRecord& record) {
  const ContestRecordBytes bytes = EncodeContestRecord(record);
  return Crc32(bytes.data(), bytes.size());
}

CollectionJournal DecodeCollectionJournal(const std::vector<uint8_t>& bytes) {
  CollectionJournal j;
  j.State = CollectionJournal::Status::Usable;
  size_t at = 0;
  bool started = false;
  while (at < bytes.size()) {
    // A record cut short can only be the last one; it was never completed, so it is ignored.
    if (bytes.size() - at < 2) break;
    const uint8_t kind = bytes[at];
    const size_t length = bytes[at + 1];
    // Before the start record is read, its own length tells the version.
    const uint8_t version = started ? static_cast<uint8_t>(j.Version)
                            : length == BodySize(kStart, kOldVersion) ? kOldVersion
                                                                      : kVersion;
    if (BodySize(kind, version) == 0) return Damaged("unknown record");
    if (length != BodySize(kind, version)) return Damaged("record of a wrong length");
    // The head takes two bytes and the check four. When the record is cut off, WholeSize stays at
    // the end of the record before it.
    if (bytes.size() - at < 2 + length + 4) break;
    const uint8_t* body = bytes.data() + at + 2;
    uint32_t check = 0;
    for (int i = 0; i < 4; ++i) check |= static_cast<uint32_t>(body[length + i]) << (8 * i);
    // A complete record with a wrong check is damage even at the very end; only missing bytes
    // count as an interrupted write.
    if (check != Crc32(bytes.data() + at, 2 + length)) return Damaged("record check failed");
    at += 2 + length + 4;

    if (!started) {
      if (kind != kStart) return Damaged("no start record");
      if (body[0] != version) return Damaged("unknown version");
      j.Version = version;
      j.StartCode = static_cast<int16_t>(records::GetLe16(body + 1));
      j.NextCode = static_cast<int16_t>(records::GetLe16(body + 3));
      j.PilotCount = static_cast<int16_t>(records::GetLe16(body + 5));
      if (version == kVersion) j.StartCheck = GetLe32(body + 7);
      if (j.PilotCount < 1 || j.PilotCount > kMaxPilots) return Damaged("pilot count out of range");
      started = true;
      j.WholeSize = at;
      continue;
    }
    if (j.Finishing) return Damaged("record after the end");
    // The last pilot was downloaded, but his reset has neither ended nor been given up. Only the
    // last can be in this state, as no further pilot is accepted while it lasts.
    const bool open = !j.Pilots.empty() && !j.Pilots.back().ResetDone;
    const int16_t next = static_cast<int16_t>(j.Pilots.size() + 1);
    switch (kind) {
      case kOmitted:
        if (open) {
          // Downloaded, then omitted: his unit did not take its reset and keeps its figures.
          if (body[0] != j.Pilots.back().Pilot) return Damaged("reset of a pilot not read");
          JournalPilot& p = j.Pilots.back();
          p.Omitted = true;
          p.ResetDone = true;
          j.ResponseFailures = body[1];
          break;
        }
        [[fallthrough]];
      case kDownloaded: {
        if (open) return Damaged("pilot passed before the last reset ended");
        // Pilot numbers run without gaps: after 1 and 2 only 3 is accepted, and only if PilotCount
        // is at least 3.
        if (body[0] != next || next > j.PilotCount) return Damaged("pilot out of order");
        JournalPilot p;
        p.Pilot = next;
        if (kind == kDownloaded) {
          p.AmmoUsed = static_cast<int16_t>(records::GetLe16(body + 1));
          for (size_t s = 0; s < p.HitTable.size(); ++s) p.HitTable[s] = body[3 + s];
          j.ResponseFailures = 0;
        } else {
          p.Omitted = true;
          p.ResetDone = true;
          j.ResponseFailures = body[1];
        }
        j.Pilots.push_back(p);
        break;
      }
      case kPassed:
        if (!open || body[0] != j.Pilots.back().Pilot) return Damaged("reset of a pilot not read");
        j.Pilots.back().ResetDone = true;
        break;
      case kFinishing:
        // With 3 pilots NextPilot must be 4, so each of them has been passed or omitted.
        if (j.NextPilot() != j.PilotCount + 1) return Damaged("end before the last pilot");
        j.Finishing = true;
        j.ResultsNumber = static_cast<int16_t>(records::GetLe16(body));
        if (j.Version == kVersion) j.FinalCheck = GetLe32(body + 2);
        break;
      // Unknown kinds were already refused by their body size, so only kStart gets here.
      default:
        return Damaged("second start record");
    }
    j.WholeSize = at;
  }
  // A start record cut short: the collection had not begun, no unit was touched.
  if (!started) return CollectionJournal{};
  return j;
}

std::vector<uint8_t> JournalStartRecord(int16_t startCode, int16_t nextCode, int16_t pilotCount,
                                        uint32_t contestCheck) {
  std::vector<uint8_t> body = {kVersion};
  records::AppendLe16(body, static_cast<uint16_t>(startCode));
  records::AppendLe16(body, static_cast<uint16_t>(nextCode));
  records::AppendLe16(body, static_cast<uint16_t>(pilotCount));
  AppendLe32(body, contestCheck);
  return Record(kStart, body);
}

std::vector<uint8_t> JournalDownloadedRecord(int16_t pilot, int16_t ammoUsed,
                                             const records::HitTable& hitTable) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(pilot)};
  records::AppendLe16(body, static_cast<uint16_t>(ammoUsed));
  body.insert(body.end(), hitTable.begin(), hitTable.end());
  return Record(kDownloaded, body);
}

std::vector<uint8_t> JournalPassedRecord(int16_t pilot) {
  return Record(kPassed, {static_cast<uint8_t>(pilot)});
}

// The failure count is stored in one byte, so it must lie within 0 to 255 to be read back
// unchanged.
std::vector<uint8_t> JournalOmittedRecord(int16_t pilot, int responseFailures) {
  return Record(kOmitted, {static_cast<uint8_t>(pilot), static_cast<uint8_t>(responseFailures)});
}

std::vector<uint8_t> JournalFinishingRecord(int16_t resultsNumber, uint32_t finalCheck) {
  std::vector<uint8_t> body;
  records::AppendLe16(body, static_cast<uint16_t>(resultsNumber));
  AppendLe32(body, finalCheck);
  return Record(kFinishing, body);
}

CollectionJournal ReadCollectionJournal() {
  switch (files::KindOfJournalFile(kJournalFileName)) {
    case files::JournalFileKind::Missing:
      return CollectionJournal{};
    case files::JournalFileKind::Other: {
      CollectionJournal j;
      j.State = CollectionJournal::Status::NotOwnFile;
      j.Problem = "it is a link or not a regular file";
      return j;
    }
    case files::JournalFileKind::Regular:
      break;
  }
  std::vector<uint8_t> bytes;
  int err = 0;
  // One byte beyond the limit is asked for, so that the size check can tell a file of 65536 bytes,
  // which is accepted, from a longer one.
  if (!files::ReadFileUnchecked(kJournalFileName, bytes, kMaxJournalBytes + 1, &err)) {
    // A file that went away after its kind was looked at is the same as no journal.
    if (err == files::kErrFileNotFound) return CollectionJournal{};
    return Damaged("cannot be read");
  }
  if (bytes.size() > kMaxJournalBytes) return Damaged("too long");
  return DecodeCollectionJournal(bytes);
}

CollectionJournal JournalForContest(const ContestRecord& c) {
  CollectionJournal journal = ReadCollectionJournal();
  if (journal.State != CollectionJournal::Status::Usable) return journal;
  bool began = false;
  if (journal.Version == kOldVersion) {
    // The old version holds no contest check, so the session code and the number of listed pilots
    // have to do.
    began = c.SessionCode == journal.StartCode && journal.PilotCount == ListedPilotCount(c);
  } else {
    const uint32_t check = ContestFileCheck(c);
    // A collection stopped after it had saved the contest file, before the journal went.
    began = check == journal.StartCheck || (journal.Finishing && check == journal.FinalCheck);
  }
  if (!began) {
    journal.State = CollectionJournal::Status::Mismatched;
    // NextCode only chooses the wording here; the state is Mismatched either way.
    journal.Problem = c.SessionCode == journal.NextCode ? "its collection had ended"
                                                        : "another contest file began it";
  }
  return journal;
}

// With the first name and Active.b01 taken and Active.b02 free, the result is Active.b02.
std::string FreeDamagedJournalName() {
  std::string name = kDamagedJournalFileName;
  for (int n = 1; n <= 99 && files::FileExists(name); ++n) {
    name = std::string("Active.b") + (n < 10 ? "0" : "") + std::to_string(n);
  }
  return name;
}

}  // namespace contest
