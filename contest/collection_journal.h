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
//   'S' start, once, first: version 2 (1 byte), the contest's SessionCode when the collection
//       began (2), the collection's NextCode (2), PilotCount (2), and the CRC-32 of the contest
//       file's 3078 bytes the collection began from (4)
//   'C' a unit downloaded, before it is reset: pilot j (1), AmmoUsed[j] (2), the 32 bytes of
//       the unit's hit table as read (32)
//   'D' pilot j passed: his unit's reset is finished and read back (1 byte: j)
//   'O' pilot j omitted (1 byte: j), then the response failures counted so far (1); after his
//       'C' it says that his unit did not take its reset and keeps its figures, which count
//       in no total of this collection
//   'F' the collection is finishing: the number of its results file (2), and the CRC-32 of the
//       contest file it is about to save (4)
// Pilots are passed in list order from 1, each by a 'C' and its 'D' or 'O', or by an 'O'; 'F'
// follows the last pilot. A record cut short at the end of the file (a crash while it was
// written) is ignored; anything else that breaks these rules makes the journal damaged, and a
// damaged journal is never used.
//
// A journal belongs to the contest file its collection began from, byte for byte: no other
// state of the contest (a later round, a changed list, a copy brought back) may take it up, nor
// the contest file that collection saved at its end, unless the journal says it was finishing
// (a stop between the save and the journal's removal). Journals of version 1 hold no contest
// check: one is taken up only by the session code and pilot count it began with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/unit_map.h"

namespace contest {

struct ContestRecord;

constexpr const char* kJournalFileName = "Active.jnl";
// Where a journal that cannot be used is set aside, kept for a look by hand.
constexpr const char* kDamagedJournalFileName = "Active.bad";

// One pilot the journal has passed.
struct JournalPilot {
  int16_t Pilot = 0;
  bool Omitted = false;
  int16_t AmmoUsed = 0;
  records::HitTable HitTable{};  // as read from the unit
  bool ResetDone = false;        // an omitted pilot counts as done
};

struct CollectionJournal {
  enum class Status {
    Missing,     // no journal: no collection was under way
    Usable,      // the collection this contest file began (or, finishing, saved)
    Damaged,     // not a journal that can be read: Problem says why
    Mismatched,  // a whole journal, of another state of the contest or another contest
    NotOwnFile,  // the name is a link or not a regular file: never read, written or moved
  };
  Status State = Status::Missing;
  std::string Problem;  // why a journal cannot be used
  int Version = 0;
  int16_t StartCode = 0;
  int16_t NextCode = 0;
  int16_t PilotCount = 0;
  uint32_t StartCheck = 0;           // version 2: the contest file the collection began from
  std::vector<JournalPilot> Pilots;  // pilots 1, 2, ... in order
  int ResponseFailures = 0;          // as the last record left them
  bool Finishing = false;
  int16_t ResultsNumber = 0;
  uint32_t FinalCheck = 0;  // version 2, finishing: the contest file it was about to save
  size_t WholeSize = 0;     // bytes of the whole records; a record cut short lies beyond

  // The first pilot not yet passed (PilotCount + 1 when every one is). A pilot whose unit was
  // downloaded but whose reset was not finished is not passed.
  int16_t NextPilot() const;
};

// The CRC-32 of the contest file's bytes for a record (the check of 'S' and 'F').
uint32_t ContestFileCheck(const ContestRecord& record);

// The journal read from its bytes.
CollectionJournal DecodeCollectionJournal(const std::vector<uint8_t>& bytes);

// The records, encoded.
std::vector<uint8_t> JournalStartRecord(int16_t startCode, int16_t nextCode, int16_t pilotCount,
                                        uint32_t contestCheck);
std::vector<uint8_t> JournalDownloadedRecord(int16_t pilot, int16_t ammoUsed,
                                             const records::HitTable& hitTable);
std::vector<uint8_t> JournalPassedRecord(int16_t pilot);
std::vector<uint8_t> JournalOmittedRecord(int16_t pilot, int responseFailures);
std::vector<uint8_t> JournalFinishingRecord(int16_t resultsNumber, uint32_t finalCheck);

// CRC-32 (polynomial 0xEDB88320, reflected, starting from and ending with all bits inverted).
uint32_t Crc32(const uint8_t* data, size_t size);

// The journal file in the current directory (Status::Missing when there is none). Only a
// regular file is read: a link or anything else of that name is Status::NotOwnFile.
CollectionJournal ReadCollectionJournal();

// The journal in the folder, checked against the contest file it must belong to (the record as
// loaded from it): a whole journal that another contest file began is Status::Mismatched.
CollectionJournal JournalForContest(const ContestRecord& record);

// The name a journal set aside is kept under: Active.bad, or Active.b01 to Active.b99 when
// journals set aside before are still there, so that none of them is overwritten (one may hold
// the only figures of units already reset). With every name taken the last is reused.
std::string FreeDamagedJournalName();

}  // namespace contest
