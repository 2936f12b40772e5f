#include "contest/collection_journal.h"

#include "contest/contest_record.h"
#include "platform/files.h"
#include "records/little_endian.h"

namespace {

constexpr uint8_t kVersion = 1;
constexpr size_t kMaxJournalBytes = 1 << 16;  // far beyond what 30 pilots can write

enum RecordKind : uint8_t {
  kStart = 'S',
  kDownloaded = 'C',
  kPassed = 'D',
  kOmitted = 'O',
  kFinishing = 'F',
};

std::vector<uint8_t> Record(RecordKind kind, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  out.push_back(kind);
  out.push_back(static_cast<uint8_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  const uint32_t check = Crc32(out.data(), out.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(check >> (8 * i)));
  return out;
}

size_t BodySize(uint8_t kind) {
  switch (kind) {
    case kStart:
      return 7;
    case kDownloaded:
      return 35;
    case kPassed:
      return 1;
    case kOmitted:
      return 2;
    case kFinishing:
      return 2;
    default:
      return 0;
  }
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
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

int16_t CollectionJournal::NextPilot() const {
  int16_t next = 1;
  for (const JournalPilot& p : Pilots) {
    if (!p.ResetDone) break;
    next = static_cast<int16_t>(p.Pilot + 1);
  }
  return next;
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
    if (BodySize(kind) == 0) return Damaged("unknown record");
    if (length != BodySize(kind)) return Damaged("record of a wrong length");
    if (bytes.size() - at < 2 + length + 4) break;
    const uint8_t* body = bytes.data() + at + 2;
    uint32_t check = 0;
    for (int i = 0; i < 4; ++i) check |= static_cast<uint32_t>(body[length + i]) << (8 * i);
    if (check != Crc32(bytes.data() + at, 2 + length)) return Damaged("record check failed");
    at += 2 + length + 4;

    if (!started) {
      if (kind != kStart) return Damaged("no start record");
      if (body[0] != kVersion) return Damaged("unknown version");
      j.StartCode = static_cast<int16_t>(GetLe16(body + 1));
      j.NextCode = static_cast<int16_t>(GetLe16(body + 3));
      j.PilotCount = static_cast<int16_t>(GetLe16(body + 5));
      if (j.PilotCount < 1 || j.PilotCount > kMaxPilots) return Damaged("pilot count out of range");
      started = true;
      j.WholeSize = at;
      continue;
    }
    if (j.Finishing) return Damaged("record after the end");
    const bool open = !j.Pilots.empty() && !j.Pilots.back().ResetDone;
    const int16_t next = static_cast<int16_t>(j.Pilots.size() + 1);
    switch (kind) {
      case kDownloaded:
      case kOmitted: {
        if (open) return Damaged("pilot passed before the last reset ended");
        if (body[0] != next || next > j.PilotCount) return Damaged("pilot out of order");
        JournalPilot p;
        p.Pilot = next;
        if (kind == kDownloaded) {
          p.AmmoUsed = static_cast<int16_t>(GetLe16(body + 1));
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
        if (j.NextPilot() != j.PilotCount + 1) return Damaged("end before the last pilot");
        j.Finishing = true;
        j.ResultsNumber = static_cast<int16_t>(GetLe16(body));
        break;
      default:
        return Damaged("second start record");
    }
    j.WholeSize = at;
  }
  // A start record cut short: the collection had not begun, no unit was touched.
  if (!started) return CollectionJournal{};
  return j;
}

std::vector<uint8_t> JournalStartRecord(int16_t startCode, int16_t nextCode, int16_t pilotCount) {
  std::vector<uint8_t> body = {kVersion};
  AppendLe16(body, static_cast<uint16_t>(startCode));
  AppendLe16(body, static_cast<uint16_t>(nextCode));
  AppendLe16(body, static_cast<uint16_t>(pilotCount));
  return Record(kStart, body);
}

std::vector<uint8_t> JournalDownloadedRecord(int16_t pilot, int16_t ammoUsed,
                                             const std::array<uint8_t, 32>& hitTable) {
  std::vector<uint8_t> body = {static_cast<uint8_t>(pilot)};
  AppendLe16(body, static_cast<uint16_t>(ammoUsed));
  body.insert(body.end(), hitTable.begin(), hitTable.end());
  return Record(kDownloaded, body);
}

std::vector<uint8_t> JournalPassedRecord(int16_t pilot) {
  return Record(kPassed, {static_cast<uint8_t>(pilot)});
}

std::vector<uint8_t> JournalOmittedRecord(int16_t pilot, int responseFailures) {
  return Record(kOmitted, {static_cast<uint8_t>(pilot), static_cast<uint8_t>(responseFailures)});
}

std::vector<uint8_t> JournalFinishingRecord(int16_t resultsNumber) {
  std::vector<uint8_t> body;
  AppendLe16(body, static_cast<uint16_t>(resultsNumber));
  return Record(kFinishing, body);
}

CollectionJournal ReadCollectionJournal() {
  std::vector<uint8_t> bytes;
  int err = 0;
  if (!platform::ReadFileUnchecked(kJournalFileName, bytes, kMaxJournalBytes + 1, &err)) {
    if (err == platform::kErrFileNotFound) return CollectionJournal{};
    return Damaged("cannot be read");
  }
  if (bytes.size() > kMaxJournalBytes) return Damaged("too long");
  return DecodeCollectionJournal(bytes);
}

CollectionJournal JournalForContest(const ContestRecord& c) {
  CollectionJournal journal = ReadCollectionJournal();
  if (journal.State != CollectionJournal::Status::Usable) return journal;
  // A collection that had already saved its contest file holds the next code.
  const bool sameCode = c.SessionCode == journal.StartCode || c.SessionCode == journal.NextCode;
  if (journal.PilotCount != ListedPilotCount(c) || !sameCode) {
    journal.State = CollectionJournal::Status::Damaged;
    journal.Problem = "it belongs to another contest";
  }
  return journal;
}

std::string FreeDamagedJournalName() {
  std::string name = kDamagedJournalFileName;
  for (int n = 1; n <= 99 && platform::FileExists(name); ++n) {
    name = std::string("Active.b") + (n < 10 ? "0" : "") + std::to_string(n);
  }
  return name;
}
