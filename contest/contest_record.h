// The contest record: the whole memory of the current contest (session code, pilot list, and
// every table that collection, the order of merit, the results file and the results screen
// work on), and its file "Active.zol", which holds exactly one record of 3078 bytes.
//
// Every per-pilot table has 32 entries, indexed by pilot number 0 to 31. A pilot's number is his
// position in the pilot list and the ident written into his unit; numbers 1 to PilotCount are in
// use and PilotCount never exceeds 30 in a record this program writes. Entry 0 is never a pilot;
// it only collects, in HitsMade, the hits units recorded from shooter ident 0.
//
// A file may still hold counts or name lengths out of range (a damaged or foreign file). The
// record carries such values through unchanged; code that loops over the list or indexes a
// table with them uses ListedPilotCount, RankedPilotCount and ContestPilotName, which hold them
// to the tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/unit_map.h"  // PilotName

namespace contest {

constexpr int kPilotTableSize = 32;    // entries 0 to 31 of every per-pilot table
constexpr int16_t kMaxPilots = 30;     // the pilot list holds at most 30 pilots
constexpr uint8_t kOmittedPlace = 32;  // the place an omitted pilot holds
constexpr size_t kContestRecordSize = 3078;
constexpr const char* kContestFileName = "Active.zol";

// Offsets of the fields in the 3078-byte record (all integers little-endian).
namespace contest_offset {
constexpr size_t kSessionCode = 0;
constexpr size_t kPilotNames = 2;  // 32 x 21 bytes: a length byte and 20 characters
constexpr size_t kUnitNumbers = 674;
constexpr size_t kPlacedFlags = 738;
constexpr size_t kOmittedFlags = 770;
constexpr size_t kHitsMade = 802;
constexpr size_t kHitMatrix = 866;  // [shooter][target]
constexpr size_t kHitsAgainst = 1890;
constexpr size_t kDownloadedHits = 1954;  // [target][shooter]
constexpr size_t kAmmoUsed = 2978;
constexpr size_t kPlaces = 3042;
constexpr size_t kPilotCount = 3074;
constexpr size_t kOmittedCount = 3076;
}  // namespace contest_offset

template <typename T>
using PilotTable = std::array<T, kPilotTableSize>;
using HitTable = std::array<std::array<uint8_t, kPilotTableSize>, kPilotTableSize>;

struct ContestRecord {
  int16_t SessionCode = 0;
  PilotTable<records::PilotName>
      PilotNames{};  // only Length and that many characters are significant
  PilotTable<int16_t> UnitNumbers{};
  PilotTable<uint8_t> PlacedFlags{};   // 0: still to be placed (order of merit working flags)
  PilotTable<uint8_t> OmittedFlags{};  // 1: omitted from the last collection
  PilotTable<int16_t> HitsMade{};
  HitTable HitMatrix{};  // [s][t]: hits scored by pilot s on pilot t
  PilotTable<int16_t> HitsAgainst{};
  HitTable DownloadedHits{};       // [t][s]: hits t suffered from ident s
  PilotTable<int16_t> AmmoUsed{};  // above 32000: continuous fire
  PilotTable<uint8_t> Places{};    // omitted pilots hold 32
  int16_t PilotCount = 0;
  int16_t OmittedCount = 0;
};

using ContestRecordBytes = std::array<uint8_t, kContestRecordSize>;

// The record's file image, field by field, every byte of every entry included.
ContestRecordBytes EncodeContestRecord(const ContestRecord& record);
ContestRecord DecodeContestRecord(const uint8_t* bytes);  // kContestRecordSize bytes

// The in-memory contest record. Between a load and the next save the screens work on it
// directly; nothing else keeps a copy.
extern ContestRecord CurrentContest;

// Reads the first 3078 bytes of "Active.zol" into CurrentContest, replacing all of it. A missing
// file ends the program with run-time error 2, a shorter one with 100; a longer one is accepted.
void LoadContestRecord();
// Replaces "Active.zol" with CurrentContest (written atomically; a failure ends the program).
void SaveContestRecord();

// A fresh session code, drawn at random from -32767 to 32765 (65533 values): a new pilot list's,
// and the one a collection gives the units it resets.
constexpr int16_t kSessionCodeMin = -32767;
constexpr int kSessionCodeCount = 65533;
int16_t DrawSessionCode();

// PilotCount held to 0..30: the pilots 1 to this number are the list a screen may walk.
int16_t ListedPilotCount(const ContestRecord& record);
// OmittedCount held to 0..30.
int16_t ListedOmittedCount(const ContestRecord& record);
// The number of ranked places, PilotCount - OmittedCount, from the held counts and never below 0.
int16_t RankedPilotCount(const ContestRecord& record);
// PilotCount and OmittedCount both lie in 0..30 and no name is longer than 20 characters.
bool ContestRecordInRange(const ContestRecord& record);
// Pilot p's name as shown and written: its first min(length, 20) characters ("" when p is not
// a table index).
std::string ContestPilotName(const ContestRecord& record, int p);

}  // namespace contest
