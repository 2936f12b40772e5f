#include "contest_screens/collection.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "contest/collection_figures.h"
#include "contest/collection_journal.h"
#include "contest/collection_step.h"
#include "contest/contest_record.h"
#include "contest/order_of_merit.h"
#include "contest/results_file.h"
#include "contest_screens/registration.h"
#include "contest_screens/results_screen.h"
#include "files/journal_file.h"
#include "link/unit.h"
#include "records/settings.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_format.h"
#include "surface/graphics.h"

namespace contest_screens {

namespace {

uint8_t ReadKeyUpper() {
  return static_cast<uint8_t>(std::toupper(runtime::ReadKey()));
}

void WaitForKey(uint8_t wanted) {
  const screen::KeysTaken keys({wanted});
  while (ReadKeyUpper() != wanted) {
  }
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

// A refusal with one line: its band and message, and the failure signal.
void Refusal(int16_t fill, const char* message) {
  MessageBand(fill, 0);
  CentredText(319, 77, message);
  LeftJustify();
  screen::FailureSignal();
}

// A refusal with three lines over the table, and the failure signal.
void Refusal(const std::string& first, const std::string& second, const std::string& third) {
  MessageBand(12, 0);
  CentredText(319, 60, first);
  CentredText(319, 73, second);
  CentredText(319, 85, third);
  LeftJustify();
  screen::FailureSignal();
}

// --- The unit link: every call the collection makes to it ---------------------------------------

contest::UnitAnswer LookAtUnit(unit_link::UnitLink& link) {
  contest::UnitAnswer a;
  a.IdentityOk = unit_link::UnitIdentityOk(link);
  if (!a.IdentityOk) return a;
  a.SessionCode = unit_link::ReadSessionCode(link);
  a.Response = unit_link::ReadResponseWord(link);
  a.Ident = unit_link::ReadIdent(link);
  a.UnitNumber = unit_link::ReadUnitNumber(link);
  return a;
}

contest::UnitFigures ReadFigures(unit_link::UnitLink& link) {
  contest::UnitFigures f;
  f.AmmoUsed = unit_link::ReadShotCount(link);
  f.HitTable = unit_link::ReadHitTable(link);
  return f;
}

contest::DownloadRead DownloadUnit(unit_link::UnitLink& link) {
  contest::DownloadRead d;
  d.First = ReadFigures(link);
  d.Second = ReadFigures(link);
  d.After = LookAtUnit(link);
  return d;
}

// Who the unit is comes last, so that a unit swapped in while the rest was read is seen.
contest::UnitReadBack ReadBackUnit(unit_link::UnitLink& link) {
  contest::UnitReadBack b;
  b.Figures = ReadFigures(link);
  b.Powerings = unit_link::ReadPowerings(link);
  b.Rules = unit_link::ReadRulesBlock(link);
  b.Unit = LookAtUnit(link);
  return b;
}

void WriteReset(unit_link::UnitLink& link, int16_t nextCode) {
  unit_link::ClearDataArea(link, records::kCountersLast);
  unit_link::WriteRulesBlock(link);
  unit_link::WriteSessionCode(link, nextCode);
}

// --- Drawing -----------------------------------------------------------------------------------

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

void DrawBand(const contest::CollectionState& s, contest::CollectionScreen band, int16_t j) {
  using Screen = contest::CollectionScreen;
  switch (band) {
    case Screen::Resume:
      DrawCollectionTable(j);
      MessageBand(14, 0);
      CentredText(319, 60, "THE LAST COLLECTION WAS INTERRUPTED. ALREADY COLLECTED:");
      CentredText(319, 74, PilotList(s.Passed));
      CentredText(319, 88,
                  j > s.PilotCount
                      ? std::string("Press Enter to finish the collection")
                      : "Press Enter to go on with contestant no:" + screen::RightAligned(j, 2));
      LeftJustify();
      return;
    case Screen::Prompt:
      DrawCollectionTable(j);
      MessageBand(14, 0);
      DrawContestantLines("Please connect Kestrix unit of contestant no:", j,
                          "and press Enter (or press Esc. to omit this competitor)");
      LeftJustify();
      return;
    case Screen::NoResponse:
      Refusal(4, "No response from kestrix unit.. connect and press \"R\"");
      return;
    case Screen::WrongUnit:
      Refusal(12, "Wrong kestrix unit.. connect right one and press \"R\"");
      return;
    case Screen::ResponseProblem:
      Refusal("COMMUNICATIONS PROBLEM WITH THIS WITH THIS KESTRIX UNIT",
              "DISCONNECT UNIT FROM PC & CYCLE THE RECEIVER POWER",
              "THEN RECONNECT TO PC TO RETRY.   press \"C\" to continue");
      return;
    case Screen::NotReset:
      Refusal("COMMUNICATIONS PROBLEM: THE UNIT HAS NOT TAKEN ITS RESET",
              "Its results are kept. Reconnect it and press \"R\" to retry",
              "or press Esc. to omit this competitor");
      return;
    case Screen::ResetAlready:
      Refusal("THIS UNIT HAS BEEN RESET BY THIS COLLECTION ALREADY",
              "Its results are not in the journal and cannot be read again",
              "press Esc. to omit this competitor or \"R\" to retry");
      return;
    case Screen::ResetBySetAside: {
      std::string kept;
      for (const contest::SetAsideCollection& c : s.SetAside) {
        if (c.NextCode == s.UnitCode) kept = c.FileName;
      }
      Refusal("THIS UNIT WAS RESET BY A COLLECTION THAT WAS SET ASIDE",
              "Its results are in the journal set aside as " + kept,
              "press Esc. to omit this competitor or \"R\" to retry");
      return;
    }
    case Screen::CannotOmit:
      Refusal("THIS PILOT'S RESULTS ARE ONLY IN THE COLLECTION JOURNAL",
              "Connect his unit, so that its reset can be checked,", "and press \"R\" to retry");
      return;
    case Screen::OmitQuestion:
      MessageBand(4, 0);
      DrawContestantLines("DO YOU WISH TO OMIT PILOT No:", j,
                          "Press ENTER to confirm or Esc. to continue");
      CentredText(429, 74, "?");
      LeftJustify();
      return;
    case Screen::AllDownloaded:
      MessageBand(10, 0);
      CentredText(320, 60, "ALL DATA DOWNLOADED");
      CentredText(320, 73, "REMIND ALL PILOTS TO CYCLE RECEIVER POWER BEFORE FLYING AGAIN");
      surface::Line(76, 78, 564, 78);
      surface::Line(76, 80, 564, 80);
      CentredText(320, 88, "Press Esc. to view results");
      return;
    default:
      return;
  }
}

// The collection's end: the ranking, the report (its number in the journal first, so that a
// collection taken up again after a failure here writes the same report, not the next one; with
// it goes the check of the contest file about to be saved, which alone may take up the journal
// once it is saved), the contest file, and the results.
void FinishCollection(contest::CollectionState& s, size_t& journalSize) {
  contest::ContestRecord& c = contest::CurrentContest;
  contest::OrderOfMerit();
  c.SessionCode = s.NextCode;
  if (!s.Finishing) {
    const std::vector<uint8_t> record =
        contest::JournalFinishingRecord(s.ResultsNumber, contest::ContestFileCheck(c));
    files::AppendToJournal(contest::kJournalFileName, journalSize, record);
    journalSize += record.size();
    s.Finishing = true;
  }
  contest::WriteNumberedResultsFile(s.ResultsNumber);
  contest::SaveContestRecord();
  // Everything the journal held is in the contest file and the report now.
  files::RemoveJournal(contest::kJournalFileName);
  ShowResults();
}

// Carries out a step's effects, one after another; the unit operation among them (there is at
// most one, and it is the last) gives the next event. Without one, the next key does.
contest::CollectionEvent Carry(unit_link::UnitLink& link, contest::CollectionState& s,
                               const std::vector<contest::CollectionEffect>& effects,
                               size_t& journalSize) {
  using Kind = contest::CollectionEffect::Kind;
  contest::ContestRecord& c = contest::CurrentContest;
  for (const contest::CollectionEffect& e : effects) {
    switch (e.Type) {
      case Kind::Band:
        DrawBand(s, e.Screen, e.Pilot);
        break;
      case Kind::Communicating:
        MessageBand(2, 15);
        CentredText(319, 77, "Communicating with Kestrix unit..Please wait");
        LeftJustify();
        break;
      case Kind::Acknowledge:
        screen::AcknowledgeSignal();
        break;
      case Kind::Journal:
        // On the disk before this returns: a journal that cannot be written ends the program
        // here, before the unit is touched.
        files::AppendToJournal(contest::kJournalFileName, journalSize, e.Record);
        journalSize += e.Record.size();
        break;
      case Kind::StartJournal:
        files::CreateJournal(contest::kJournalFileName, e.Record);
        journalSize = e.Record.size();
        break;
      case Kind::TakeFigures:
        contest::TakeFigures(c, e.Pilot, e.Figures.AmmoUsed, e.Figures.HitTable);
        break;
      case Kind::DropFigures:
        contest::DropFigures(c, e.Pilot);
        break;
      case Kind::TakeOmission:
        contest::TakeOmission(c, e.Pilot);
        break;
      case Kind::Progress:
        DrawCollectionProgress();
        break;
      case Kind::BuildMatrix:
        contest::BuildHitMatrix(c);
        break;
      case Kind::LookAtUnit:
        return contest::CollectionEvent::Answered(LookAtUnit(link));
      case Kind::Download:
        return contest::CollectionEvent::Downloaded(DownloadUnit(link));
      case Kind::Reset:
        WriteReset(link, s.NextCode);
        return contest::CollectionEvent::ReadBackOf(ReadBackUnit(link));
      case Kind::ReadBack:
        return contest::CollectionEvent::ReadBackOf(ReadBackUnit(link));
      case Kind::Finish:
        FinishCollection(s, journalSize);
        return {};
    }
  }
  const screen::KeysTaken keys(contest::KeysTakenAt(s.Screen));
  return contest::CollectionEvent::KeyPressed(ReadKeyUpper());
}

// The journals set aside in the folder, as the step knows them.
std::vector<contest::SetAsideCollection> SetAsideCollections() {
  std::vector<contest::SetAsideCollection> out;
  for (const contest::SetAsideJournal& j : contest::SetAsideJournals()) {
    out.push_back({j.NextCode, j.FileName});
  }
  return out;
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

  const contest::CollectionJournal journal = JournalForContest(c);
  if (journal.State != contest::CollectionJournal::Status::Usable &&
      journal.State != contest::CollectionJournal::Status::Missing) {
    ReportUnusableJournal(journal);
    return;
  }
  const bool resume = journal.State == contest::CollectionJournal::Status::Usable;
  if (!resume && contest::ListedPilotCount(c) == 0) {
    MessageBand(4, 15);
    CentredText(319, 65, "PILOT LIST IS EMPTY");
    CentredText(319, 85, "Press Esc. to continue");
    WaitForKey(platform::kKeyEsc);
    return;
  }

  const std::vector<contest::SetAsideCollection> aside = SetAsideCollections();
  const records::UnitRulesBytes rules = records::EncodeUnitRules(records::CurrentRules);
  contest::CollectionStepResult step;
  if (resume) {
    // A journal older than the results number in its start record takes the next one.
    const int16_t number =
        journal.Finishing || journal.HasResultsNumber ? 0 : contest::NextResultsNumber();
    step = contest::ResumeCollection(c, journal, aside, rules, number);
  } else {
    int16_t next = 0;
    do {
      next = contest::DrawSessionCode();
    } while (!contest::UsableNextCode(next, c.SessionCode, aside));
    step = contest::StartCollection(c, next, aside, rules, contest::NextResultsNumber(),
                                    contest::ContestFileCheck(c));
  }
  c.HitsMade.fill(0);
  size_t journalSize = journal.WholeSize;
  contest::CollectionState state = step.State;
  contest::CollectionEvent event = Carry(link, state, step.Effects, journalSize);
  while (state.Screen != contest::CollectionScreen::Finished) {
    step = contest::CollectionStep(state, event);
    state = step.State;
    event = Carry(link, state, step.Effects, journalSize);
  }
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
