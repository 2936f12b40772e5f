// The collection journal "Active.jnl": what a collection has done that the contest file does not
// hold yet. A collection resets each unit as soon as it has been read, but writes the contest
// file only at its end; the journal keeps every unit's figures on the disk before that unit is
// reset, so that a collection stopped half-way (a crash, a power cut, a full disk) can be taken
// up again with nothing lost.
//
// The file is a sequence of records, each of them
//   kind (1 byte), body length n (1 byte), body (n bytes), check (4 bytes)
// where the check is the CRC-32 (the one of zlib and PNG) of the kind, length and body bytes,
// low byte first, as is every integer in a body. The records, in the order they are written:
//   'S' start, once, first: version 1 (1 byte), the contest's SessionCode when the collection
//       began (2), the collection's NextCode (2), PilotCount (2)
//   'C' a unit downloaded, before it is reset: pilot j (1), AmmoUsed[j] (2), the 32 bytes of
//       the unit's hit table as read (32)
//   'D' pilot j passed: his unit's reset is finished (1 byte: j)
//   'O' pilot j omitted (1 byte: j), then the response failures counted so far (1)
//   'F' the collection is finishing: the number of its results file (2)
// Pilots are passed in list order from 1, each by a 'C' and its 'D', or by an 'O'; 'F' follows
// the last pilot. A record cut short at the end of the file (a crash while it was written) is
// ignored; anything else that breaks these rules makes the journal damaged, and a damaged
// journal is never used.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ContestRecord;

constexpr const char* kJournalFileName = "Active.jnl";
// Where a damaged journal is set aside, kept for a look by hand.
constexpr const char* kDamagedJournalFileName = "Active.bad";

// One pilot the journal has passed.
struct JournalPilot {
  int16_t Pilot = 0;
  bool Omitted = false;
  int16_t AmmoUsed = 0;
  std::array<uint8_t, 32> HitTable{};  // as read from the unit
  bool ResetDone = false;              // an omitted pilot counts as done
};

struct CollectionJournal {
  enum class Status { Missing, Usable, Damaged };
  Status State = Status::Missing;
  std::string Problem;  // why a damaged journal cannot be used
  int16_t StartCode = 0;
  int16_t NextCode = 0;
  int16_t PilotCount = 0;
  std::vector<JournalPilot> Pilots;  // pilots 1, 2, ... in order
  int ResponseFailures = 0;          // as the last record left them
  bool Finishing = false;
  int16_t ResultsNumber = 0;
  size_t WholeSize = 0;  // bytes of the whole records; a record cut short lies beyond

  // The first pilot not yet passed (PilotCount + 1 when every one is). A pilot whose unit was
  // downloaded but whose reset was not finished is not passed.
  int16_t NextPilot() const;
};

// The journal read from its bytes.
CollectionJournal DecodeCollectionJournal(const std::vector<uint8_t>& bytes);

// The records, encoded.
std::vector<uint8_t> JournalStartRecord(int16_t startCode, int16_t nextCode, int16_t pilotCount);
std::vector<uint8_t> JournalDownloadedRecord(int16_t pilot, int16_t ammoUsed,
                                             const std::array<uint8_t, 32>& hitTable);
std::vector<uint8_t> JournalPassedRecord(int16_t pilot);
std::vector<uint8_t> JournalOmittedRecord(int16_t pilot, int responseFailures);
std::vector<uint8_t> JournalFinishingRecord(int16_t resultsNumber);

// CRC-32 (polynomial 0xEDB88320, reflected, starting from and ending with all bits inverted).
uint32_t Crc32(const uint8_t* data, size_t size);

// The journal file in the current directory (Status::Missing when there is none).
CollectionJournal ReadCollectionJournal();

// The journal in the folder, checked against the contest file it must belong to: a usable
// journal of another contest (another pilot count, or neither the session code it began with
// nor the one it was to leave) is damaged.
CollectionJournal JournalForContest(const ContestRecord& record);

// The name a damaged journal is kept under: Active.bad, or Active.b01 to Active.b99 when
// journals set aside before are still there, so that none of them is overwritten (one may hold
// the only figures of units already reset). With every name taken the last is reused.
std::string FreeDamagedJournalName();
