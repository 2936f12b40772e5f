// The collection as a state machine without the screen, the units or the disk: one step takes
// the state and what just happened (a key, what the plugged unit showed) and gives the next
// state and what is to be done (journal records to write, the record's figures to change, a
// band to show, and the one unit operation or key that the next step waits for). The screen's
// loop (contest_screens/collection.cpp) carries the effects out and feeds back the events.
//
// The rules it keeps:
//  - a unit is collected only when it answers as the contestant's: check word and type, its
//    session code's response (refused three times in the whole collection, then accepted), its
//    ident and its unit number as registration recorded it;
//  - its figures are taken only from two reads that agree, made while it still answers as the
//    same unit; they are journalled before the unit is reset, and the pilot is passed only once
//    the reset reads back whole (counters, rules, the next code, the same unit);
//  - a unit that carries the next code was reset by this collection already, and one carrying
//    the next code of a collection set aside was reset by that one: neither is read again;
//  - a pilot downloaded but not reset is omitted only when his unit shows it still holds its
//    figures; one whose unit is cleared is counted from the journal.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_keys.h"
#include "records/unit_map.h"

namespace contest {

struct CollectionJournal;
struct ContestRecord;

// After this many counted response failures the next unit that fails the test is accepted.
constexpr int kResponseFailuresAllowed = 3;
// A reset that does not read back is written this many times in all before the user is told.
constexpr int kResetAttempts = 3;

// A unit's figures as a download reads them.
struct UnitFigures {
  int16_t AmmoUsed = 0;  // a negative count read as 32767
  records::HitTable HitTable{};
  bool operator==(const UnitFigures& o) const {
    return AmmoUsed == o.AmmoUsed && HitTable == o.HitTable;
  }
  bool operator!=(const UnitFigures& o) const { return !(*this == o); }
};

// What a look at the plugged unit found. Nothing past IdentityOk is read when it is false.
struct UnitAnswer {
  bool IdentityOk = false;  // its check word and type number
  int16_t SessionCode = 0;
  uint16_t Response = 0;
  uint8_t Ident = 0;
  int16_t UnitNumber = 0;
};

// A download: the figures read twice, then the unit as it answered after them.
struct DownloadRead {
  UnitFigures First, Second;
  UnitAnswer After;
};

// What the unit holds of what a reset writes, and who it is.
struct UnitReadBack {
  UnitAnswer Unit;
  UnitFigures Figures;
  int16_t Powerings = 0;
  records::UnitRulesBytes Rules{};
};

// What the user sees, and so what the next step waits for.
enum class CollectionScreen : uint8_t {
  Resume,            // an interrupted collection taken up: Enter
  Prompt,            // "Please connect ... contestant": Enter, or Esc to omit
  Checking,          // the unit is being looked at: its answer
  Downloading,       // the figures are being read: the download
  Resetting,         // the reset is written and read back: the read-back
  NoResponse,        // R
  ResponseProblem,   // C
  WrongUnit,         // R
  NotReset,          // R, or Esc to omit
  ResetAlready,      // R, or Esc to omit
  ResetBySetAside,   // R, or Esc to omit
  OmitQuestion,      // Enter to omit, Esc for the prompt again
  LookingAtPending,  // a pending pilot's unit looked at before he is omitted: the read-back
  CannotOmit,        // R
  AllDownloaded,     // Esc
  Finished,          // the results are being made: no more steps
};

// A journal set aside (damaged or another state of the contest) whose collection may have
// reset units: the code it wrote into them and the name it is kept under.
struct SetAsideCollection {
  int16_t NextCode = 0;
  std::string FileName;
};

struct CollectionState {
  CollectionScreen Screen = CollectionScreen::Prompt;
  int16_t Contestant = 1;  // PilotCount + 1 once every pilot is passed
  int16_t PilotCount = 0;
  int16_t ContestCode = 0;  // the SessionCode the contest file held when the collection began
  int16_t NextCode = 0;     // written into every reset unit, the contest's code at the end
  std::vector<SetAsideCollection> SetAside;
  std::array<int16_t, 32> UnitNumbers{};  // as registration recorded them
  records::UnitRulesBytes Rules{};        // the rules every reset writes
  int ResponseFailures = 0;               // shared by the whole collection
  bool ResetPending = false;              // the contestant's figures are journalled, his reset not
  UnitFigures Pending;                    // those figures
  int16_t UnitCode = 0;                   // the session code of the unit being downloaded
  int ResetAttempts = 0;                  // of the reset under way
  std::vector<int16_t> Passed;            // collected and reset, in order (the resume band)
  bool Finishing = false;                 // the journal holds the finishing record
  int16_t ResultsNumber = 0;              // the number the report takes
};

struct CollectionEvent {
  enum class Kind : uint8_t { Key, Answer, Download, ReadBack };
  Kind Type = Kind::Key;
  int Key = 0;  // upper-cased
  UnitAnswer Answer;
  DownloadRead Download;
  UnitReadBack ReadBack;

  static CollectionEvent KeyPressed(int key);
  static CollectionEvent Answered(const UnitAnswer& answer);
  static CollectionEvent Downloaded(const DownloadRead& download);
  static CollectionEvent ReadBackOf(const UnitReadBack& readBack);
};

struct CollectionEffect {
  enum class Kind : uint8_t {
    Band,           // show the band of Screen for Pilot (the prompt with its table)
    Communicating,  // the band that says the unit is being talked to
    Acknowledge,    // the acknowledge signal
    StartJournal,   // create the journal with Record, its start record
    Journal,        // append Record to the journal
    TakeFigures,    // Pilot's figures into the record
    DropFigures,    // Pilot's figures out of the record again, and he is omitted
    TakeOmission,   // Pilot omitted
    Progress,       // the short list of names and hits made
    BuildMatrix,    // the hit matrix from the downloaded tables
    LookAtUnit,     // read the unit's answer: an Answer event
    Download,       // read the figures twice and the answer: a Download event
    Reset,          // write the reset (counters, rules, next code) and read it back: ReadBack
    ReadBack,       // read back without writing: ReadBack
    Finish,         // rank, report, save, show the results
  };
  Kind Type = Kind::Band;
  int16_t Pilot = 0;
  CollectionScreen Screen = CollectionScreen::Prompt;
  std::vector<uint8_t> Record;  // Journal
  UnitFigures Figures;          // TakeFigures
};

struct CollectionStepResult {
  CollectionState State;
  std::vector<CollectionEffect> Effects;
};

// The keys a screen takes (a touch screen offers them); any other key does nothing there.
std::vector<platform::OfferedKey> KeysTakenAt(CollectionScreen screen);

// A code the collection may write into the units it resets: never the contest's own (a unit
// that stored nothing would then pass for reset) nor one a collection set aside wrote.
bool UsableNextCode(int16_t code, int16_t contestCode,
                    const std::vector<SetAsideCollection>& aside);

// A new collection of the record: the journal's start record, and the first prompt.
CollectionStepResult StartCollection(const ContestRecord& record, int16_t nextCode,
                                     const std::vector<SetAsideCollection>& aside,
                                     const records::UnitRulesBytes& rules, int16_t resultsNumber,
                                     uint32_t contestCheck);

// The collection a usable journal holds, taken up: the figures of every pilot it passed, and
// the band that names those whose reset is finished.
CollectionStepResult ResumeCollection(const ContestRecord& record, const CollectionJournal& journal,
                                      const std::vector<SetAsideCollection>& aside,
                                      const records::UnitRulesBytes& rules, int16_t resultsNumber);

// One step.
CollectionStepResult CollectionStep(const CollectionState& state, const CollectionEvent& event);

}  // namespace contest
