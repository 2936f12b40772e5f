#include "contest_screens/collection.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "contest/collection_figures.h"
#include "contest/collection_journal.h"
#include "contest/contest_record.h"
#include "contest/order_of_merit.h"
#include "contest/results_file.h"
#include "contest_screens/registration.h"
#include "contest_screens/results_screen.h"
#include "files/journal_file.h"
#include "link/unit.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "surface/graphics.h"

namespace contest_screens {

namespace {

// After this many counted response failures the next unit that fails the test is accepted.
constexpr int kResponseFailuresAllowed = 3;
// A reset that does not read back is written again this many times in all before the user is
// told.
constexpr int kResetAttempts = 3;

// Working state of one collection (never stored).
struct CollectionRecord {
  int16_t Contestant = 1;    // the pilot being collected; PilotCount + 1 at the end
  int16_t NextCode = 0;      // written into every reset unit, stored as SessionCode at the end
  int ResponseFailures = 0;  // shared by the whole collection, cleared when a unit is accepted
  uint8_t Key = 0;
  size_t JournalSize = 0;     // bytes of whole records in the journal
  bool ResetPending = false;  // the contestant's figures are in the journal, his reset is not
  bool Finishing = false;     // the journal holds the results file's number
  int16_t ResultsNumber = 0;
};
CollectionRecord Collection;

uint8_t ReadKeyUpper() {
  Collection.Key = static_cast<uint8_t>(std::toupper(runtime::ReadKey()));
  return Collection.Key;
}

void WaitForKey(uint8_t wanted) {
  const screen::KeysTaken keys({wanted});
  while (ReadKeyUpper() != wanted) {
  }
}

// Enter or Esc, then the acknowledge signal.
uint8_t ReadEnterOrEsc() {
  const screen::KeysTaken keys({platform::kKeyEnter, platform::kKeyEsc});
  uint8_t key = 0;
  do {
    key = ReadKeyUpper();
  } while (key != platform::kKeyEnter && key != platform::kKeyEsc);
  screen::AcknowledgeSignal();
  return key;
}

void CentredText(int x, int y, const std::string& text) {
  surface::SetTextJustify(surface::HorizJustify::Centre, surface::VertJustify::Centre);
  surface::OutTextXY(x, y, text);
}

void LeftJustify() {
  surface::SetTextJustify(surface::HorizJustify::Left, surface::VertJustify::Centre);
}

// The contestant's number line, his name in its box, and a last line, on a band already drawn.
void DrawContestantLines(const std::string& first, int16_t j, const std::string& last) {
  CentredText(319, 60, first + screen::RightAligned(j, 2));
  CentredText(319, 74, contest::ContestPilotName(contest::CurrentContest, j));
  surface::Rectangle(219, 66, 419, 79);
  CentredText(319, 88, last);
}

// A refusal: its band and message, the failure signal, and the key that lets the user go on.
void Refuse(int16_t fill, const char* message, uint8_t key) {
  MessageBand(fill, 0);
  CentredText(319, 77, message);
  LeftJustify();
  screen::FailureSignal();
  WaitForKey(key);
}

// Adds a record to the journal, on the disk before this returns.
void Journal(const std::vector<uint8_t>& record) {
  files::AppendToJournal(contest::kJournalFileName, Collection.JournalSize, record);
  Collection.JournalSize += record.size();
}

// What became of one try at a contestant's unit.
enum class Outcome {
  Collected,  // downloaded, reset and read back: the next contestant
  Again,      // refused: the same contestant's prompt again
  Omit,       // the user asked to omit him: the omission question
};

// Waits for R (try again) or Esc (omit this competitor).
Outcome RetryOrOmit() {
  const screen::KeysTaken keys({'R', platform::kKeyEsc});
  for (;;) {
    const uint8_t key = ReadKeyUpper();
    if (key == 'R') return Outcome::Again;
    if (key == platform::kKeyEsc) return Outcome::Omit;
  }
}

// A three-line band over the table with the failure signal, then R (retry) or Esc (omit).
Outcome RefuseWithRetryOrOmit(const char* first, const char* second, const char* third) {
  MessageBand(12, 0);
  CentredText(319, 60, first);
  CentredText(319, 73, second);
  CentredText(319, 85, third);
  LeftJustify();
  screen::FailureSignal();
  return RetryOrOmit();
}

bool AllBytes(const std::array<uint8_t, 32>& table, uint8_t value) {
  for (const uint8_t b : table) {
    if (b != value) return false;
  }
  return true;
}

// The unit holds no figures any more: its shot count and hit table read back as cleared.
bool FiguresCleared(unit_link::UnitLink& link) {
  int16_t shots = 0;
  std::array<uint8_t, 32> table{};
  shots = unit_link::ReadShotCount(link);
  table = unit_link::ReadHitTable(link);
  return shots == 0 && AllBytes(table, 0);
}

// The unit took its reset: it reads back the next code and no figures. Figures it holds again
// are new ones when it has been powered up since the reset (its firmware then answers to the
// next code): a round flown in between, which the reset's figures no longer hold.
bool ResetTaken(unit_link::UnitLink& link) {
  int16_t code = 0;
  code = unit_link::ReadSessionCode(link);
  if (code != Collection.NextCode) return false;
  if (FiguresCleared(link)) return true;
  uint16_t response = 0;
  response = unit_link::ReadResponseWord(link);
  return records::ResponseMatches(Collection.NextCode, response);
}

// Resets contestant j's unit for the next contest and reads it back; only then does the journal
// record him as passed. A unit that did not take its reset keeps him waiting: his figures stay
// in the journal, and the user may try again or omit him.
Outcome ResetUnit(unit_link::UnitLink& link, int16_t j) {
  // A write lost now and then (a poor contact) is made good by the next try; a unit that takes
  // no write fails every one.
  bool taken = false;
  for (int attempt = 0; attempt < kResetAttempts && !taken; ++attempt) {
    unit_link::ClearDataArea(link, 35);
    unit_link::WriteRulesBlock(link);
    unit_link::WriteSessionCode(link, Collection.NextCode);
    taken = ResetTaken(link);
  }
  if (!taken) {
    return RefuseWithRetryOrOmit("COMMUNICATIONS PROBLEM: THE UNIT HAS NOT TAKEN ITS RESET",
                                 "Its results are kept. Reconnect it and press \"R\" to retry",
                                 "or press Esc. to omit this competitor");
  }
  Journal(contest::JournalPassedRecord(j));
  Collection.ResetPending = false;
  DrawCollectionProgress();
  return Outcome::Collected;
}

// The unit just downloaded is still the one that was checked: it answers, its ident and code
// are those read before, and the figures are not the all-ones of a memory that has gone.
bool StillTheSameUnit(unit_link::UnitLink& link, int16_t j, int16_t code, int16_t ammoUsed,
                      const std::array<uint8_t, 32>& table) {
  // A shot count of all ones reads as 32767, as every negative count does.
  if (ammoUsed == 32767 && AllBytes(table, 0xFF)) return false;
  if (!unit_link::UnitIdentityOk(link)) return false;
  uint8_t ident = 0;
  int16_t again = 0;
  ident = unit_link::ReadIdent(link);
  again = unit_link::ReadSessionCode(link);
  return ident == j && again == code;
}

// Downloads contestant j's unit into the record and resets it for the next contest. The figures
// are in the journal before the unit is touched: a journal that cannot be written ends the
// program here, with the unit still holding them.
Outcome DownloadAndReset(unit_link::UnitLink& link, int16_t j, int16_t code) {
  int16_t ammoUsed = 0;
  std::array<uint8_t, 32> table{};
  ammoUsed = unit_link::ReadShotCount(link);
  table = unit_link::ReadHitTable(link);
  if (!StillTheSameUnit(link, j, code, ammoUsed, table)) {
    Refuse(4, "No response from kestrix unit.. connect and press \"R\"", 'R');
    return Outcome::Again;
  }
  Journal(contest::JournalDownloadedRecord(j, ammoUsed, table));
  contest::TakeFigures(contest::CurrentContest, j, ammoUsed, table);
  Collection.ResetPending = true;
  return ResetUnit(link, j);
}

// Contestant j's unit, once.
Outcome CollectUnit(unit_link::UnitLink& link, int16_t j) {
  if (!unit_link::UnitIdentityOk(link)) {
    Refuse(4, "No response from kestrix unit.. connect and press \"R\"", 'R');
    return Outcome::Again;
  }
  MessageBand(2, 15);
  CentredText(319, 77, "Communicating with Kestrix unit..Please wait");
  LeftJustify();

  // A unit whose reset was cut short or did not take: its figures are in the journal, and its
  // session code may already be the next one, so only its ident is checked before the reset is
  // done again.
  if (Collection.ResetPending) {
    uint8_t ident = 0;
    ident = unit_link::ReadIdent(link);
    if (ident != j) {
      Refuse(12, "Wrong kestrix unit.. connect right one and press \"R\"", 'R');
      return Outcome::Again;
    }
    return ResetUnit(link, j);
  }

  int16_t code = 0;
  uint16_t response = 0;
  code = unit_link::ReadSessionCode(link);
  // Only this collection writes its next code: the unit has been reset by it already, and its
  // figures went with the end of a journal that was cut short. Read again it would count as
  // a pilot with no hits and take his hits from the others.
  if (code == Collection.NextCode && code != contest::CurrentContest.SessionCode) {
    uint8_t ident = 0;
    ident = unit_link::ReadIdent(link);
    if (ident != j) {
      Refuse(12, "Wrong kestrix unit.. connect right one and press \"R\"", 'R');
      return Outcome::Again;
    }
    return RefuseWithRetryOrOmit("THIS UNIT HAS BEEN RESET BY THIS COLLECTION ALREADY",
                                 "Its results are not in the journal and cannot be read again",
                                 "press Esc. to omit this competitor or \"R\" to retry");
  }
  response = unit_link::ReadResponseWord(link);
  if (!records::ResponseMatches(code, response) &&
      Collection.ResponseFailures < kResponseFailuresAllowed) {
    ++Collection.ResponseFailures;
    MessageBand(12, 0);
    CentredText(319, 60, "COMMUNICATIONS PROBLEM WITH THIS WITH THIS KESTRIX UNIT");
    CentredText(319, 73, "DISCONNECT UNIT FROM PC & CYCLE THE RECEIVER POWER");
    CentredText(319, 85, "THEN RECONNECT TO PC TO RETRY.   press \"C\" to continue");
    LeftJustify();
    screen::FailureSignal();
    WaitForKey('C');
    return Outcome::Again;
  }
  Collection.ResponseFailures = 0;

  uint8_t ident = 0;
  ident = unit_link::ReadIdent(link);
  if (ident != j) {
    Refuse(12, "Wrong kestrix unit.. connect right one and press \"R\"", 'R');
    return Outcome::Again;
  }
  return DownloadAndReset(link, j, code);
}

// Contestant j's unit, downloaded, no longer holds its figures: it is connected, its ident is
// j, and its shot count and hit table read as cleared.
bool PendingUnitCleared(unit_link::UnitLink& link, int16_t j) {
  if (!unit_link::UnitIdentityOk(link)) return false;
  uint8_t ident = 0;
  ident = unit_link::ReadIdent(link);
  return ident == j && FiguresCleared(link);
}

// Asks whether contestant j is to be omitted: true when confirmed.
bool ConfirmOmission(unit_link::UnitLink& link, int16_t j) {
  MessageBand(4, 0);
  DrawContestantLines("DO YOU WISH TO OMIT PILOT No:", j,
                      "Press ENTER to confirm or Esc. to continue");
  CentredText(429, 74, "?");
  LeftJustify();
  if (ReadEnterOrEsc() != platform::kKeyEnter) return false;

  if (Collection.ResetPending) {
    Collection.ResetPending = false;
    // Downloaded, and his reset not done. A unit that no longer holds its figures leaves them
    // to the journal: he stays collected. One that may still hold them keeps them for the next
    // collection, which counts them then: here he is omitted, so that no figure counts twice.
    if (PendingUnitCleared(link, j)) {
      Journal(contest::JournalPassedRecord(j));
    } else {
      Journal(contest::JournalOmittedRecord(j, Collection.ResponseFailures));
      contest::DropFigures(contest::CurrentContest, j);
    }
    return true;
  }
  Journal(contest::JournalOmittedRecord(j, Collection.ResponseFailures));
  contest::TakeOmission(contest::CurrentContest, j);
  return true;
}

std::string PilotList(const std::vector<int16_t>& pilots) {
  // The band holds 72 characters; what does not fit is counted.
  constexpr size_t kRoom = 72;
  std::string text;
  for (size_t i = 0; i < pilots.size(); ++i) {
    const std::string name = contest::ContestPilotName(contest::CurrentContest, pilots[i]);
    const std::string next = text.empty() ? name : text + ", " + name;
    const size_t left = pilots.size() - i - 1;
    const std::string more = left == 0 ? "" : " and " + std::to_string(left) + " more";
    if (next.size() + more.size() > kRoom) {
      return text + " and " + std::to_string(pilots.size() - i) + " more";
    }
    text = next;
  }
  return text.empty() ? "none yet" : text;
}

// Takes up the collection the journal holds: its next code, the figures of every pilot it has
// passed, and where it stopped. The band names the pilots already collected and waits for
// Enter.
void ResumeCollection(const contest::CollectionJournal& journal) {
  contest::ContestRecord& c = contest::CurrentContest;
  Collection.NextCode = journal.NextCode;
  Collection.ResponseFailures = journal.ResponseFailures;
  Collection.JournalSize = journal.WholeSize;
  Collection.Finishing = journal.Finishing;
  Collection.ResultsNumber = journal.ResultsNumber;
  c.HitsMade.fill(0);
  std::vector<int16_t> collected;
  for (const contest::JournalPilot& p : journal.Pilots) {
    if (p.Omitted) {
      TakeOmission(c, p.Pilot);
    } else {
      TakeFigures(c, p.Pilot, p.AmmoUsed, p.HitTable);
      collected.push_back(p.Pilot);
    }
  }
  Collection.Contestant = journal.NextPilot();
  Collection.ResetPending = Collection.Contestant <= journal.PilotCount &&
                            static_cast<size_t>(Collection.Contestant) <= journal.Pilots.size();

  DrawCollectionTable(Collection.Contestant);
  MessageBand(14, 0);
  CentredText(319, 60, "THE LAST COLLECTION WAS INTERRUPTED. ALREADY COLLECTED:");
  CentredText(319, 74, PilotList(collected));
  CentredText(319, 88,
              Collection.Contestant > journal.PilotCount
                  ? std::string("Press Enter to finish the collection")
                  : "Press Enter to go on with contestant no:" +
                        screen::RightAligned(Collection.Contestant, 2));
  LeftJustify();
  WaitForKey(platform::kKeyEnter);
  screen::AcknowledgeSignal();
}

// A journal that cannot be used is set aside, never trusted, and the user is told. One that is
// not a file of this program (a link, a folder) is never moved or followed: the user is told
// to remove it.
void ReportUnusableJournal(const contest::CollectionJournal& journal) {
  MessageBand(4, 15);
  if (journal.State == contest::CollectionJournal::Status::NotOwnFile) {
    CentredText(319, 60, "THE COLLECTION JOURNAL Active.jnl IS NOT A FILE OF KSTX");
    CentredText(319, 73, "It is a link or not a regular file: remove it to collect results");
  } else {
    const std::string kept = contest::FreeDamagedJournalName();
    files::RenameJournal(contest::kJournalFileName, kept);
    CentredText(319, 60,
                journal.State == contest::CollectionJournal::Status::Mismatched
                    ? "THE COLLECTION JOURNAL DOES NOT MATCH THIS CONTEST FILE"
                    : "THE COLLECTION JOURNAL IS DAMAGED AND CANNOT BE USED");
    CentredText(319, 73, "Set aside as " + kept + ": " + journal.Problem);
  }
  CentredText(319, 88, "Press Esc. to continue");
  LeftJustify();
  screen::FailureSignal();
  WaitForKey(platform::kKeyEsc);
}

}  // namespace

void DrawCollectionTable(int16_t contestant) {
  const contest::ContestRecord& c = contest::CurrentContest;
  LeftJustify();
  surface::SetColor(0);
  surface::SetFillStyleSolid(7);
  surface::Bar(1, 100, 639, 479);
  surface::OutTextXY(20, 119, "No:");
  surface::OutTextXY(50, 119, "Name");
  surface::OutTextXY(250, 119, "Score");
  surface::OutTextXY(300, 119, "Against");
  const int pilots = contest::ListedPilotCount(c);
  for (int i = 1; i <= pilots; ++i) {
    const int y = 120 + 10 * i;
    const auto p = static_cast<size_t>(i);
    surface::OutTextXY(20, y, screen::RightAligned(i, 3));
    surface::OutTextXY(50, y, contest::ContestPilotName(c, i));
    surface::OutTextXY(250, y, screen::RightAligned(c.HitsMade[p], 4));
    if (i < contestant) surface::OutTextXY(290, y, screen::RightAligned(c.HitsAgainst[p], 4));
  }
}

void DrawCollectionProgress() {
  const contest::ContestRecord& c = contest::CurrentContest;
  surface::SetFillStyleSolid(7);
  surface::Bar(1, 100, 639, 479);
  LeftJustify();
  surface::SetColor(0);
  const int pilots = contest::ListedPilotCount(c);
  for (int i = 1; i <= pilots; ++i) {
    const int y = 120 + 10 * i;
    surface::OutTextXY(10, y, contest::ContestPilotName(c, i));
    surface::OutTextXY(200, y, screen::RightAligned(c.HitsMade[static_cast<size_t>(i)], 4));
  }
}

void CollectResults(unit_link::UnitLink& link) {
  screen::DrawScreenFrame("COLLECTING COMBAT RESULTS & RE-SETTING UNITS FOR NEW CONTEST");
  contest::LoadContestRecord();
  contest::ContestRecord& c = contest::CurrentContest;
  // A damaged count is held to the list's 30 places.
  const int16_t pilots = contest::ListedPilotCount(c);

  Collection = CollectionRecord{};
  const contest::CollectionJournal journal = JournalForContest(c);
  if (journal.State != contest::CollectionJournal::Status::Usable &&
      journal.State != contest::CollectionJournal::Status::Missing) {
    ReportUnusableJournal(journal);
    return;
  }
  if (journal.State == contest::CollectionJournal::Status::Usable) {
    ResumeCollection(journal);
  } else if (pilots == 0) {
    MessageBand(4, 15);
    CentredText(319, 65, "PILOT LIST IS EMPTY");
    CentredText(319, 85, "Press Esc. to continue");
    WaitForKey(platform::kKeyEsc);
    return;
  } else {
    Collection.NextCode = static_cast<int16_t>(runtime::Random(65533) - 32767);
    Collection.Contestant = 1;
    c.HitsMade.fill(0);
    const std::vector<uint8_t> start = contest::JournalStartRecord(
        c.SessionCode, Collection.NextCode, pilots, contest::ContestFileCheck(c));
    files::CreateJournal(contest::kJournalFileName, start);
    Collection.JournalSize = start.size();
  }

  while (Collection.Contestant <= pilots) {
    const int16_t j = Collection.Contestant;
    DrawCollectionTable(j);
    MessageBand(14, 0);
    DrawContestantLines("Please connect Kestrix unit of contestant no:", j,
                        "and press Enter (or press Esc. to omit this competitor)");
    LeftJustify();

    const Outcome outcome =
        ReadEnterOrEsc() == platform::kKeyEnter ? CollectUnit(link, j) : Outcome::Omit;
    if (outcome == Outcome::Collected || (outcome == Outcome::Omit && ConfirmOmission(link, j))) {
      Collection.Contestant = static_cast<int16_t>(j + 1);
    }
  }

  contest::BuildHitMatrix(c);

  MessageBand(10, 0);
  CentredText(320, 60, "ALL DATA DOWNLOADED");
  CentredText(320, 73, "REMIND ALL PILOTS TO CYCLE RECEIVER POWER BEFORE FLYING AGAIN");
  surface::Line(76, 78, 564, 78);
  surface::Line(76, 80, 564, 80);
  CentredText(320, 88, "Press Esc. to view results");
  WaitForKey(platform::kKeyEsc);
  screen::AcknowledgeSignal();

  contest::OrderOfMerit();
  c.SessionCode = Collection.NextCode;
  // The report's number goes into the journal first, so that a collection taken up again after
  // a failure here writes the same report, not the next one; with it goes the check of the
  // contest file about to be saved, which alone may take up the journal once it is saved.
  if (!Collection.Finishing) {
    Collection.ResultsNumber = contest::NextResultsNumber();
    Journal(
        contest::JournalFinishingRecord(Collection.ResultsNumber, contest::ContestFileCheck(c)));
    Collection.Finishing = true;
  }
  contest::WriteNumberedResultsFile(Collection.ResultsNumber);
  contest::SaveContestRecord();
  // Everything the journal held is in the contest file and the report now.
  files::RemoveJournal(contest::kJournalFileName);
  ShowResults();
}

bool CollectionUnfinished() {
  return contest::ReadCollectionJournal().State != contest::CollectionJournal::Status::Missing;
}

bool RefuseWhileCollectionUnfinished() {
  if (!CollectionUnfinished()) return false;
  screen::DrawScreenFrame("COLLECTING COMBAT RESULTS & RE-SETTING UNITS FOR NEW CONTEST");
  MessageBand(4, 15);
  CentredText(319, 60, "THE LAST COLLECTION OF RESULTS IS NOT FINISHED");
  CentredText(319, 73, "Choose \"Collect results\" to finish it first");
  CentredText(319, 88, "Press Esc. to continue");
  LeftJustify();
  screen::FailureSignal();
  WaitForKey(platform::kKeyEsc);
  screen::AcknowledgeSignal();
  return true;
}

}  // namespace contest_screens
