#include "contest/collection_step.h"

#include <algorithm>

#include "contest/collection_journal.h"
#include "contest/contest_record.h"
#include "platform/dos_keys.h"

namespace contest {

namespace {

using Screen = CollectionScreen;
using Effect = CollectionEffect;

constexpr int kEnter = platform::kKeyEnter;
constexpr int kEsc = platform::kKeyEsc;

bool AllBytes(const records::HitTable& table, uint8_t value) {
  return std::all_of(table.begin(), table.end(), [value](uint8_t b) { return b == value; });
}

bool Cleared(const UnitFigures& f) {
  return f.AmmoUsed == 0 && AllBytes(f.HitTable, 0);
}

// The unit answers as contestant j's: its ident and the unit number registration recorded.
bool HisUnit(const CollectionState& s, const UnitAnswer& a) {
  const int16_t j = s.Contestant;
  return a.IdentityOk && a.Ident == j && a.UnitNumber == s.UnitNumbers[static_cast<size_t>(j)];
}

class Step {
 public:
  explicit Step(const CollectionState& state) : r_{state, {}} {}
  CollectionStepResult Result() && { return std::move(r_); }
  CollectionState& S() { return r_.State; }

  Effect Made(Effect::Kind kind) {
    Effect e;
    e.Type = kind;
    e.Pilot = S().Contestant;
    return e;
  }
  void Do(Effect::Kind kind) { r_.Effects.push_back(Made(kind)); }
  // A band that waits for the user.
  void Show(Screen screen) {
    S().Screen = screen;
    Effect e = Made(Effect::Kind::Band);
    e.Screen = screen;
    r_.Effects.push_back(e);
  }
  // A unit operation, and the screen that waits for its outcome.
  void Ask(Effect::Kind op, Screen waiting) {
    S().Screen = waiting;
    Do(op);
  }
  void Journal(std::vector<uint8_t> record, Effect::Kind kind = Effect::Kind::Journal) {
    Effect e = Made(kind);
    e.Record = std::move(record);
    r_.Effects.push_back(std::move(e));
  }
  void Figures(const UnitFigures& figures) {
    Effect e = Made(Effect::Kind::TakeFigures);
    e.Figures = figures;
    r_.Effects.push_back(e);
  }

  // The contestant is passed: the next one's prompt, or the end.
  void Next() {
    CollectionState& s = S();
    s.ResetPending = false;
    s.ResetAttempts = 0;
    s.Contestant = static_cast<int16_t>(s.Contestant + 1);
    PromptOrEnd();
  }
  void PromptOrEnd() {
    if (S().Contestant <= S().PilotCount) {
      Show(Screen::Prompt);
    } else {
      Do(Effect::Kind::BuildMatrix);
      Show(Screen::AllDownloaded);
    }
  }

  void Reset() {
    ++S().ResetAttempts;
    Ask(Effect::Kind::Reset, Screen::Resetting);
  }

  void Key(int key);
  void Answer(const UnitAnswer& a);
  void Download(const DownloadRead& d);
  void ResetReadBack(const UnitReadBack& b);
  void PendingReadBack(const UnitReadBack& b);

 private:
  CollectionStepResult r_;
};

void Step::Key(int key) {
  CollectionState& s = S();
  const std::vector<platform::OfferedKey> taken = KeysTakenAt(s.Screen);
  if (std::find(taken.begin(), taken.end(), platform::OfferedKey(key)) == taken.end()) return;
  switch (s.Screen) {
    case Screen::Resume:
      if (key != kEnter) return;
      Do(Effect::Kind::Acknowledge);
      PromptOrEnd();
      return;
    case Screen::Prompt:
      if (key == kEnter) {
        Do(Effect::Kind::Acknowledge);
        Ask(Effect::Kind::LookAtUnit, Screen::Checking);
      } else if (key == kEsc) {
        Do(Effect::Kind::Acknowledge);
        Show(Screen::OmitQuestion);
      }
      return;
    case Screen::NoResponse:
    case Screen::WrongUnit:
    case Screen::CannotOmit:
      if (key == 'R') Show(Screen::Prompt);
      return;
    case Screen::ResponseProblem:
      if (key == 'C') Show(Screen::Prompt);
      return;
    case Screen::NotReset:
    case Screen::ResetAlready:
    case Screen::ResetBySetAside:
      if (key == 'R') {
        Show(Screen::Prompt);
      } else if (key == kEsc) {
        Show(Screen::OmitQuestion);
      }
      return;
    case Screen::OmitQuestion:
      if (key != kEnter && key != kEsc) return;
      Do(Effect::Kind::Acknowledge);
      if (key == kEsc) {
        Show(Screen::Prompt);
      } else if (s.ResetPending) {
        // Downloaded, his reset not done: what his unit holds decides.
        Ask(Effect::Kind::ReadBack, Screen::LookingAtPending);
      } else {
        Journal(JournalOmittedRecord(s.Contestant, s.ResponseFailures));
        Do(Effect::Kind::TakeOmission);
        Next();
      }
      return;
    case Screen::AllDownloaded:
      if (key != kEsc) return;
      Do(Effect::Kind::Acknowledge);
      s.Screen = Screen::Finished;
      Do(Effect::Kind::Finish);
      return;
    default:
      return;  // waiting for the unit, or finished
  }
}

const SetAsideCollection* SetAsideFor(const CollectionState& s, int16_t code) {
  if (code == s.ContestCode) return nullptr;
  for (const SetAsideCollection& c : s.SetAside) {
    if (c.NextCode == code) return &c;
  }
  return nullptr;
}

void Step::Answer(const UnitAnswer& a) {
  CollectionState& s = S();
  if (!a.IdentityOk) {
    Show(Screen::NoResponse);
    return;
  }
  Do(Effect::Kind::Communicating);
  s.UnitCode = a.SessionCode;
  // A unit whose reset was cut short or did not take: its figures are in the journal, and its
  // session code may already be the next one, so only who it is is checked before the reset is
  // done again.
  if (s.ResetPending) {
    if (!HisUnit(s, a)) {
      Show(Screen::WrongUnit);
      return;
    }
    s.ResetAttempts = 0;
    Reset();
    return;
  }
  // Only this collection writes its next code, which is never the contest's: the unit has been
  // reset by it already, and its figures went with the end of a journal that was cut short.
  // Read again it would count as a pilot with no hits and take his hits from the others. The
  // same holds for the code of a collection whose journal was set aside.
  // (A journal of a version that drew its next code without that rule may hold the contest's
  // own code: there the guard cannot tell, and is left out.)
  const bool resetHere = a.SessionCode == s.NextCode && s.NextCode != s.ContestCode;
  if (resetHere || SetAsideFor(s, a.SessionCode) != nullptr) {
    if (!HisUnit(s, a)) {
      Show(Screen::WrongUnit);
    } else {
      Show(resetHere ? Screen::ResetAlready : Screen::ResetBySetAside);
    }
    return;
  }
  if (!records::ResponseMatches(a.SessionCode, a.Response) &&
      s.ResponseFailures < kResponseFailuresAllowed) {
    ++s.ResponseFailures;
    Show(Screen::ResponseProblem);
    return;
  }
  s.ResponseFailures = 0;
  if (!HisUnit(s, a)) {
    Show(Screen::WrongUnit);
    return;
  }
  Ask(Effect::Kind::Download, Screen::Downloading);
}

void Step::Download(const DownloadRead& d) {
  CollectionState& s = S();
  // Two reads that differ, figures of all ones (a memory that has gone: a negative count reads
  // as 32767), or a unit that no longer answers as the one checked: nothing is taken.
  const bool allOnes = d.First.AmmoUsed == 32767 && AllBytes(d.First.HitTable, 0xFF);
  if (d.First != d.Second || allOnes || !HisUnit(s, d.After) || d.After.SessionCode != s.UnitCode) {
    Show(Screen::NoResponse);
    return;
  }
  Journal(JournalDownloadedRecord(s.Contestant, d.First.AmmoUsed, d.First.HitTable));
  Figures(d.First);
  s.ResetPending = true;
  s.Pending = d.First;
  s.ResetAttempts = 0;
  Reset();
}

void Step::ResetReadBack(const UnitReadBack& b) {
  CollectionState& s = S();
  // Another unit (or none) behind the port: no reset is written into it.
  if (!HisUnit(s, b.Unit)) {
    Show(b.Unit.IdentityOk ? Screen::WrongUnit : Screen::NoResponse);
    return;
  }
  // The unit took its reset: it reads back the next code, the rules, and no figures. Figures it
  // holds again are new ones when it has been powered up since the reset (its firmware then
  // answers to the next code): a round flown in between, which the reset's figures no longer
  // hold.
  const bool counters = (Cleared(b.Figures) && b.Powerings == 0) ||
                        records::ResponseMatches(s.NextCode, b.Unit.Response);
  const bool taken = b.Unit.SessionCode == s.NextCode && b.Rules == s.Rules && counters;
  if (taken) {
    Journal(JournalPassedRecord(s.Contestant));
    s.Passed.push_back(s.Contestant);
    Do(Effect::Kind::Progress);
    Next();
    return;
  }
  // A write lost now and then (a poor contact) is made good by the next try; a unit that takes
  // no write fails every one.
  if (s.ResetAttempts < kResetAttempts) {
    Reset();
    return;
  }
  Show(Screen::NotReset);
}

void Step::PendingReadBack(const UnitReadBack& b) {
  CollectionState& s = S();
  // A unit that no longer holds its figures leaves them to the journal: he stays collected. One
  // that still holds them keeps them for the next collection, which counts them then: here he
  // is omitted, so that no figure counts twice. Without his unit (or with figures that are
  // neither) nobody can tell, and he cannot be omitted.
  if (HisUnit(s, b.Unit) && Cleared(b.Figures)) {
    Journal(JournalPassedRecord(s.Contestant));
    s.Passed.push_back(s.Contestant);
    Next();
  } else if (HisUnit(s, b.Unit) && b.Figures == s.Pending) {
    Journal(JournalOmittedRecord(s.Contestant, s.ResponseFailures));
    Do(Effect::Kind::DropFigures);
    Next();
  } else {
    Show(Screen::CannotOmit);
  }
}

}  // namespace

std::vector<platform::OfferedKey> KeysTakenAt(CollectionScreen screen) {
  switch (screen) {
    case Screen::Resume:
      return {kEnter};
    case Screen::Prompt:
    case Screen::OmitQuestion:
      return {kEnter, kEsc};
    case Screen::NoResponse:
    case Screen::WrongUnit:
    case Screen::CannotOmit:
      return {'R'};
    case Screen::ResponseProblem:
      return {'C'};
    case Screen::NotReset:
    case Screen::ResetAlready:
    case Screen::ResetBySetAside:
      return {'R', kEsc};
    case Screen::AllDownloaded:
      return {kEsc};
    default:
      return {};  // the unit is being talked to, or the results are being made
  }
}

CollectionEvent CollectionEvent::KeyPressed(int key) {
  CollectionEvent e;
  e.Type = Kind::Key;
  e.Key = key;
  return e;
}

CollectionEvent CollectionEvent::Answered(const UnitAnswer& answer) {
  CollectionEvent e;
  e.Type = Kind::Answer;
  e.Answer = answer;
  return e;
}

CollectionEvent CollectionEvent::Downloaded(const DownloadRead& download) {
  CollectionEvent e;
  e.Type = Kind::Download;
  e.Download = download;
  return e;
}

CollectionEvent CollectionEvent::ReadBackOf(const UnitReadBack& readBack) {
  CollectionEvent e;
  e.Type = Kind::ReadBack;
  e.ReadBack = readBack;
  return e;
}

bool UsableNextCode(int16_t code, int16_t contestCode,
                    const std::vector<SetAsideCollection>& aside) {
  if (code == contestCode) return false;
  return std::none_of(aside.begin(), aside.end(),
                      [code](const SetAsideCollection& c) { return c.NextCode == code; });
}

namespace {

CollectionState InitialState(const ContestRecord& record,
                             const std::vector<SetAsideCollection>& aside,
                             const records::UnitRulesBytes& rules) {
  CollectionState s;
  s.PilotCount = ListedPilotCount(record);
  s.ContestCode = record.SessionCode;
  s.SetAside = aside;
  s.UnitNumbers = record.UnitNumbers;
  s.Rules = rules;
  return s;
}

}  // namespace

CollectionStepResult StartCollection(const ContestRecord& record, int16_t nextCode,
                                     const std::vector<SetAsideCollection>& aside,
                                     const records::UnitRulesBytes& rules, int16_t resultsNumber,
                                     uint32_t contestCheck) {
  Step step(InitialState(record, aside, rules));
  CollectionState& s = step.S();
  s.NextCode = nextCode;
  s.ResultsNumber = resultsNumber;
  step.Journal(
      JournalStartRecord(s.ContestCode, nextCode, s.PilotCount, contestCheck, resultsNumber),
      Effect::Kind::StartJournal);
  step.PromptOrEnd();
  return std::move(step).Result();
}

CollectionStepResult ResumeCollection(const ContestRecord& record, const CollectionJournal& journal,
                                      const std::vector<SetAsideCollection>& aside,
                                      const records::UnitRulesBytes& rules, int16_t resultsNumber) {
  Step step(InitialState(record, aside, rules));
  CollectionState& s = step.S();
  s.ContestCode = journal.StartCode;
  s.NextCode = journal.NextCode;
  s.ResponseFailures = journal.ResponseFailures;
  s.Finishing = journal.Finishing;
  s.ResultsNumber = journal.Finishing          ? journal.ResultsNumber
                    : journal.HasResultsNumber ? journal.StartResultsNumber
                                               : resultsNumber;
  for (const JournalPilot& p : journal.Pilots) {
    s.Contestant = p.Pilot;
    if (p.Omitted) {
      step.Do(Effect::Kind::TakeOmission);
      continue;
    }
    UnitFigures f;
    f.AmmoUsed = p.AmmoUsed;
    f.HitTable = p.HitTable;
    step.Figures(f);
    if (p.ResetDone) {
      s.Passed.push_back(p.Pilot);
    } else {
      s.ResetPending = true;
      s.Pending = f;
    }
  }
  s.Contestant = journal.NextPilot();
  step.Show(Screen::Resume);
  return std::move(step).Result();
}

CollectionStepResult CollectionStep(const CollectionState& state, const CollectionEvent& event) {
  Step step(state);
  switch (event.Type) {
    case CollectionEvent::Kind::Key:
      step.Key(event.Key);
      break;
    case CollectionEvent::Kind::Answer:
      if (state.Screen == Screen::Checking) step.Answer(event.Answer);
      break;
    case CollectionEvent::Kind::Download:
      if (state.Screen == Screen::Downloading) step.Download(event.Download);
      break;
    case CollectionEvent::Kind::ReadBack:
      if (state.Screen == Screen::Resetting) step.ResetReadBack(event.ReadBack);
      if (state.Screen == Screen::LookingAtPending) step.PendingReadBack(event.ReadBack);
      break;
  }
  return std::move(step).Result();
}

}  // namespace contest
