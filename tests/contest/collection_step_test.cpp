// The collection's rules as one table of steps: a state before, what happened (a key, what the
// unit showed), and the screen, contestant and effects after. No process, no unit, no disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "contest/collection_journal.h"
#include "contest/collection_step.h"
#include "contest/contest_record.h"
#include "platform/dos_keys.h"

namespace {

using contest::CollectionEffect;
using contest::CollectionEvent;
using contest::CollectionState;
using Screen = contest::CollectionScreen;

// The three codes differ, so an answer can be told apart as the contest's own, the one a reset
// unit carries, or the one of a collection set aside. Rows that need two of them equal set that up
// themselves.
constexpr int16_t kContestCode = 100;
constexpr int16_t kNextCode = 200;
constexpr int16_t kAsideCode = 300;
constexpr int kEnter = platform::kKeyEnter, kEsc = platform::kKeyEsc;

int16_t NumberOf(int pilot) {
  // Unit numbers run from 1000 to 1031 in these tests, so the 77 some rows put in belongs to no
  // pilot on the list.
  return static_cast<int16_t>(1000 + pilot);
}

records::UnitRulesBytes Rules() {
  return {10, 0x9C, 0xFF, 150, 160, 2, 5, 6, 7};
}

// Slot 3 gets one hit whatever the arguments, so the table is never blank: Figures(0, 4) is a unit
// with its ammo count cleared but its hits left.
contest::UnitFigures Figures(int16_t ammo, uint8_t hits) {
  contest::UnitFigures f;
  f.AmmoUsed = ammo;
  f.HitTable.fill(0);
  f.HitTable[2] = hits;
  f.HitTable[3] = 1;
  return f;
}

// Three pilots, contestant 1 on his prompt.
CollectionState Base() {
  CollectionState s;
  s.Screen = Screen::Prompt;
  s.PilotCount = 3;
  s.ContestCode = kContestCode;
  s.NextCode = kNextCode;
  s.SetAside = {{kAsideCode, "Active.bad"}};
  for (int p = 0; p < 32; ++p) s.UnitNumbers[static_cast<size_t>(p)] = NumberOf(p);
  s.Rules = Rules();
  // Rows that begin at the download get no answer event first, so the code the unit gave must
  // already stand here; the look after the download is held against it.
  s.UnitCode = kContestCode;
  return s;
}

// Contestant j's unit as registration left it, answering to its code after a power-up.
contest::UnitAnswer Unit(int j, int16_t code = kContestCode) {
  contest::UnitAnswer a;
  a.IdentityOk = true;
  a.SessionCode = code;
  // The response is worked out from the code, so it counts as right until a row flips a bit of it.
  // With the next code it changes too, which is why ResetUnit puts the contest's one back.
  a.Response = records::ResponseFunction(code);
  a.Ident = static_cast<uint8_t>(j);
  a.UnitNumber = NumberOf(j);
  return a;
}

// The same unit after a reset that took.
contest::UnitReadBack ResetUnit(int j) {
  contest::UnitReadBack b;
  // The unit already holds the next code while its response still follows the contest's, which is
  // how it looks between its reset and its next power-up.
  b.Unit = Unit(j, kNextCode);
  b.Unit.Response = records::ResponseFunction(kContestCode);  // not powered up since
  b.Figures = contest::UnitFigures{};
  b.Powerings = 0;
  b.Rules = Rules();
  return b;
}

contest::DownloadRead Download(int j) {
  contest::DownloadRead d;
  // The figures are read twice and must agree, and the unit must still be the same afterwards;
  // changing one of the three parts is enough to spoil the download.
  d.First = d.Second = Figures(40, 4);
  d.After = Unit(j);
  return d;
}

CollectionEvent Key(int k) {
  return CollectionEvent::KeyPressed(k);
}
CollectionEvent Answer(const contest::UnitAnswer& a) {
  return CollectionEvent::Answered(a);
}
CollectionEvent Downloaded(const contest::DownloadRead& d) {
  return CollectionEvent::Downloaded(d);
}
CollectionEvent ReadBack(const contest::UnitReadBack& b) {
  return CollectionEvent::ReadBackOf(b);
}

const char* ScreenName(Screen s) {
  switch (s) {
    case Screen::Resume:
      return "Resume";
    case Screen::Prompt:
      return "Prompt";
    case Screen::Checking:
      return "Checking";
    case Screen::Downloading:
      return "Downloading";
    case Screen::Resetting:
      return "Resetting";
    case Screen::NoResponse:
      return "NoResponse";
    case Screen::ResponseProblem:
      return "ResponseProblem";
    case Screen::WrongUnit:
      return "WrongUnit";
    case Screen::NotReset:
      return "NotReset";
    case Screen::ResetAlready:
      return "ResetAlready";
    case Screen::ResetBySetAside:
      return "ResetBySetAside";
    case Screen::OmitQuestion:
      return "OmitQuestion";
    case Screen::LookingAtPending:
      return "LookingAtPending";
    case Screen::CannotOmit:
      return "CannotOmit";
    case Screen::AllDownloaded:
      return "AllDownloaded";
    case Screen::Finished:
      return "Finished";
  }
  return "?";
}

// The effects as "ack look", "C1 take1 reset", "band:Prompt2": journal records by their kind
// and pilot, the record's changes and the unit operations by a word.
std::string Effects(const std::vector<CollectionEffect>& effects) {
  using Kind = CollectionEffect::Kind;
  std::string out;
  for (const CollectionEffect& e : effects) {
    // Only between effects, so an empty list gives an empty string, which is how a row says that
    // nothing was done.
    if (!out.empty()) out += ' ';
    const std::string p = std::to_string(e.Pilot);
    switch (e.Type) {
      case Kind::Band:
        out += std::string("band:") + ScreenName(e.Screen) + p;
        break;
      case Kind::Communicating:
        out += "comm";
        break;
      case Kind::Acknowledge:
        out += "ack";
        break;
      case Kind::StartJournal:
      case Kind::Journal:
        out += std::string(1, static_cast<char>(e.Record.at(0)));
        // Byte 2, after the kind and the length, is the low byte of the pilot number, enough for
        // the pilots here. In a start record that byte is the version, so no number is printed for
        // it.
        if (e.Type == Kind::Journal) out += std::to_string(e.Record.at(2));
        break;
      case Kind::TakeFigures:
        out += "take" + p;
        break;
      case Kind::DropFigures:
        out += "drop" + p;
        break;
      case Kind::TakeOmission:
        out += "omit" + p;
        break;
      case Kind::Progress:
        out += "progress";
        break;
      case Kind::BuildMatrix:
        out += "matrix";
        break;
      case Kind::LookAtUnit:
        out += "look";
        break;
      case Kind::Download:
        out += "download";
        break;
      case Kind::Reset:
        out += "reset";
        break;
      case Kind::ReadBack:
        out += "readback";
        break;
      case Kind::Finish:
        out += "finish";
        break;
    }
  }
  return out;
}

// One step and what must come of it: before alters the base state, event goes into the step, and
// screen, contestant and effects are compared with the result. The effects are one string, so
// their order counts as much as their presence.
struct Row {
  const char* name;
  std::function<void(CollectionState&)> before;
  CollectionEvent event;
  Screen screen;
  int contestant;
  const char* effects;
  // Left empty in rows that have nothing to add; the test must look before calling it, since
  // calling an empty std::function throws.
  std::function<void(const CollectionState&)> check = nullptr;
};

// A row prints as its name (in test lists and the test folders named after them).
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

// Leaves no reset pending, unlike Pending below, which matters where the two take different ways:
// Enter on OmitQuestion omits at once after At but looks at the unit first after Pending.
void At(CollectionState& s, Screen screen, int contestant = 1) {
  s.Screen = screen;
  s.Contestant = static_cast<int16_t>(contestant);
}

// Contestant j downloaded, his reset under way (attempt n) or waiting.
void Pending(CollectionState& s, Screen screen, int attempts = 1) {
  // Puts the contestant back to 1, so a row about another pilot must set him after this call.
  At(s, screen);
  s.ResetPending = true;
  s.Pending = Figures(40, 4);
  // Counts the resets sent so far. With 1 a failed read-back sends another and makes it 2; with 3
  // it is given up as NotReset. A new look at the pilot's unit starts the count at 1 again.
  s.ResetAttempts = attempts;
  s.UnitCode = kContestCode;
}

template <typename F>
contest::UnitAnswer UnitWith(F change, int j = 1) {
  // Starts from a unit that would be accepted and lets the row spoil one thing, so the refusal can
  // only come from that.
  contest::UnitAnswer a = Unit(j);
  change(a);
  return a;
}
template <typename F>
contest::UnitReadBack ReadBackWith(F change, int j = 1) {
  contest::UnitReadBack b = ResetUnit(j);
  change(b);
  return b;
}
template <typename F>
contest::DownloadRead DownloadWith(F change, int j = 1) {
  contest::DownloadRead d = Download(j);
  change(d);
  return d;
}

const auto kNothing = [](CollectionState&) {};

// Rows are independent: none sees the state another left. They go by screen, roughly as a pilot
// passes through them: prompt, look, download, reset, then refusals, omission and the end. An
// effect list left empty means that the event is ignored, as for a key not offered or an answer
// nobody waited for.
const Row kRows[] = {
    // The prompt.
    {"EnterAtThePromptLooksAtTheUnit", kNothing, Key(kEnter), Screen::Checking, 1, "ack look"},
    {"EscAtThePromptAsksToOmit", kNothing, Key(kEsc), Screen::OmitQuestion, 1,
     "ack band:OmitQuestion1"},
    {"AnotherKeyAtThePromptDoesNothing", kNothing, Key('X'), Screen::Prompt, 1, ""},
    {"AUnitsAnswerWhileNoneWasAskedForIsIgnored", kNothing, Answer(Unit(1)), Screen::Prompt, 1, ""},
    // The unit's answer.
    {"NoUnitIsNoResponse", [](CollectionState& s) { At(s, Screen::Checking); },
     Answer(contest::UnitAnswer{}), Screen::NoResponse, 1, "band:NoResponse1"},
    {"TheRightUnitIsDownloaded", [](CollectionState& s) { At(s, Screen::Checking); },
     Answer(Unit(1)), Screen::Downloading, 1, "comm download"},
    {"AnotherPilotsUnitIsTheWrongUnit", [](CollectionState& s) { At(s, Screen::Checking); },
     Answer(Unit(2)), Screen::WrongUnit, 1, "comm band:WrongUnit1"},
    {"AnotherContestsUnitWithTheSameIdentIsTheWrongUnit",
     [](CollectionState& s) { At(s, Screen::Checking); },
     Answer(UnitWith([](contest::UnitAnswer& a) { a.UnitNumber = 77; })), Screen::WrongUnit, 1,
     "comm band:WrongUnit1"},
    {"AFailedResponseIsCounted", [](CollectionState& s) { At(s, Screen::Checking); },
     Answer(UnitWith([](contest::UnitAnswer& a) { a.Response ^= 1; })), Screen::ResponseProblem, 1,
     "comm band:ResponseProblem1",
     [](const CollectionState& s) { EXPECT_EQ(s.ResponseFailures, 1); }},
    {"TheFourthFailedResponseIsAccepted",
     [](CollectionState& s) {
       At(s, Screen::Checking);
       // Three failures are on record and this is the fourth, so 3 + 1 = 4 lets the unit through
       // and sets the count back to 0; starting from 0, the row above stops at 1 with a
       // ResponseProblem.
       s.ResponseFailures = 3;
     },
     Answer(UnitWith([](contest::UnitAnswer& a) { a.Response ^= 1; })), Screen::Downloading, 1,
     "comm download", [](const CollectionState& s) { EXPECT_EQ(s.ResponseFailures, 0); }},
    {"AWrongUnitAfterAFailedResponseIsStillCounted",
     [](CollectionState& s) {
       At(s, Screen::Checking);
       // The same fourth failure on pilot 2's unit: the count still goes back to 0, yet the unit
       // is refused. Passing the response check does not stand in for the identity.
       s.ResponseFailures = 3;
     },
     Answer(UnitWith([](contest::UnitAnswer& a) { a.Response ^= 1; }, 2)), Screen::WrongUnit, 1,
     "comm band:WrongUnit1", [](const CollectionState& s) { EXPECT_EQ(s.ResponseFailures, 0); }},
    {"AUnitCarryingTheNextCodeWasResetAlready", [](CollectionState& s) { At(s, Screen::Checking); },
     Answer(Unit(1, kNextCode)), Screen::ResetAlready, 1, "comm band:ResetAlready1"},
    {"AnotherPilotsUnitCarryingTheNextCodeIsTheWrongUnit",
     [](CollectionState& s) { At(s, Screen::Checking); }, Answer(Unit(2, kNextCode)),
     Screen::WrongUnit, 1, "comm band:WrongUnit1"},
    {"AUnitResetByACollectionSetAsideIsRefused",
     [](CollectionState& s) { At(s, Screen::Checking); }, Answer(Unit(1, kAsideCode)),
     Screen::ResetBySetAside, 1, "comm band:ResetBySetAside1"},
    {"ASetAsideCodeThatIsTheContestsOwnIsCollected",
     [](CollectionState& s) {
       At(s, Screen::Checking);
       // With the set-aside code equal to the contest's 100, a unit that was never reset looks
       // like one reset by the other collection. The contest's own code has to win, or no pilot
       // could be collected.
       s.SetAside = {{kContestCode, "Active.bad"}};
     },
     Answer(Unit(1)), Screen::Downloading, 1, "comm download"},
    {"AnOldJournalsNextCodeEqualToTheContestsIsCollected",
     [](CollectionState& s) {
       At(s, Screen::Checking);
       // Here the next code is 100 too, so the answer 100 could mean reset already or not
       // collected yet. It is taken as not collected, which keeps the figures from being passed
       // over.
       s.NextCode = kContestCode;
     },
     Answer(Unit(1)), Screen::Downloading, 1, "comm download"},
    {"APendingUnitIsResetAgain", [](CollectionState& s) { Pending(s, Screen::Checking, 3); },
     Answer(Unit(1, kNextCode)), Screen::Resetting, 1, "comm reset",
     [](const CollectionState& s) { EXPECT_EQ(s.ResetAttempts, 1); }},
    {"APendingPilotsSlotWithAnotherUnitIsTheWrongUnit",
     [](CollectionState& s) { Pending(s, Screen::Checking); },
     Answer(UnitWith([](contest::UnitAnswer& a) { a.UnitNumber = 77; })), Screen::WrongUnit, 1,
     "comm band:WrongUnit1"},
    // The download.
    {"TwoReadsThatAgreeAreJournalledThenTheUnitIsReset",
     [](CollectionState& s) { At(s, Screen::Downloading); }, Downloaded(Download(1)),
     Screen::Resetting, 1, "C1 take1 reset",
     [](const CollectionState& s) {
       // The 'C' record comes before the reset in the effects, and has to: the reset clears the
       // unit, and a crash in between would otherwise lose the only copy. The pending mark holds
       // the pilot here until his unit reads back as reset.
       EXPECT_TRUE(s.ResetPending);
       EXPECT_TRUE(s.Pending == Figures(40, 4));
     }},
    {"TwoReadsThatDifferAreNoResponse", [](CollectionState& s) { At(s, Screen::Downloading); },
     Downloaded(DownloadWith([](contest::DownloadRead& d) { d.Second.HitTable[5] = 0xFF; })),
     Screen::NoResponse, 1, "band:NoResponse1",
     [](const CollectionState& s) { EXPECT_FALSE(s.ResetPending); }},
    {"FiguresOfAllOnesAreNoResponse", [](CollectionState& s) { At(s, Screen::Downloading); },
     Downloaded(DownloadWith([](contest::DownloadRead& d) {
       d.First.AmmoUsed = 32767;
       d.First.HitTable.fill(0xFF);
       // Copied so that the two reads agree; left different, the row would come out as NoResponse
       // through the comparison and show nothing about the values themselves.
       d.Second = d.First;
     })),
     Screen::NoResponse, 1, "band:NoResponse1"},
    {"AUnitGoneAfterTheDownloadIsNoResponse",
     [](CollectionState& s) { At(s, Screen::Downloading); },
     Downloaded(DownloadWith([](contest::DownloadRead& d) { d.After = {}; })), Screen::NoResponse,
     1, "band:NoResponse1"},
    {"AUnitSwappedDuringTheDownloadIsNoResponse",
     [](CollectionState& s) { At(s, Screen::Downloading); },
     Downloaded(DownloadWith([](contest::DownloadRead& d) { d.After.UnitNumber = 77; })),
     Screen::NoResponse, 1, "band:NoResponse1"},
    {"AnotherCodeAfterTheDownloadIsNoResponse",
     [](CollectionState& s) {
       At(s, Screen::Downloading);
       // The unit answered 100 before the download and says 5 after it, so the figures cannot be
       // tied to one session even though ident and unit number still fit.
       s.UnitCode = kContestCode;
     },
     Downloaded(DownloadWith([](contest::DownloadRead& d) { d.After.SessionCode = 5; })),
     Screen::NoResponse, 1, "band:NoResponse1"},
    // The reset's read-back.
    {"AResetThatReadsBackPassesThePilot", [](CollectionState& s) { Pending(s, Screen::Resetting); },
     ReadBack(ResetUnit(1)), Screen::Prompt, 2, "D1 progress band:Prompt2",
     [](const CollectionState& s) {
       EXPECT_FALSE(s.ResetPending);
       EXPECT_EQ(s.Passed, std::vector<int16_t>{1});
     }},
    {"TheLastPilotsResetEndsTheCollection",
     [](CollectionState& s) {
       Pending(s, Screen::Resetting);
       // Set after Pending, which puts 1. From 3 the contestant goes to 4, one past the list, and
       // that sends the step to the matrix and AllDownloaded instead of another prompt.
       s.Contestant = 3;
     },
     ReadBack(ResetUnit(3)), Screen::AllDownloaded, 4, "D3 progress matrix band:AllDownloaded4"},
    {"AUnitPoweredUpSinceItsResetHoldsNewFigures",
     [](CollectionState& s) { Pending(s, Screen::Resetting); },
     ReadBack(ReadBackWith([](contest::UnitReadBack& b) {
       // Figures that are not blank are accepted here because the unit was powered up after the
       // reset: its response follows the next code, which a unit not powered up since does not
       // show. The row with a hit left differs in this and is reset again.
       b.Figures = Figures(3, 1);
       b.Powerings = 1;
       b.Unit.Response = records::ResponseFunction(kNextCode);
     })),
     Screen::Prompt, 2, "D1 progress band:Prompt2"},
    {"AUnitThatKeptTheContestsCodeIsResetAgain",
     [](CollectionState& s) { Pending(s, Screen::Resetting); },
     ReadBack(ReadBackWith([](contest::UnitReadBack& b) {
       b.Unit = Unit(1);
       b.Figures = Figures(40, 4);
     })),
     Screen::Resetting, 1, "reset",
     [](const CollectionState& s) { EXPECT_EQ(s.ResetAttempts, 2); }},
    {"ALostRulesByteIsResetAgain", [](CollectionState& s) { Pending(s, Screen::Resetting); },
     ReadBack(ReadBackWith([](contest::UnitReadBack& b) { b.Rules[3] = 0xFF; })), Screen::Resetting,
     1, "reset"},
    {"AHitLeftIsResetAgain", [](CollectionState& s) { Pending(s, Screen::Resetting); },
     ReadBack(ReadBackWith([](contest::UnitReadBack& b) { b.Figures.HitTable[7] = 1; })),
     Screen::Resetting, 1, "reset"},
    {"APoweringsCountLeftIsResetAgain", [](CollectionState& s) { Pending(s, Screen::Resetting); },
     ReadBack(ReadBackWith([](contest::UnitReadBack& b) { b.Powerings = 9; })), Screen::Resetting,
     1, "reset"},
    {"TheThirdResetThatDoesNotReadBackIsReported",
     [](CollectionState& s) { Pending(s, Screen::Resetting, 3); },
     ReadBack(ReadBackWith([](contest::UnitReadBack& b) { b.Rules[0] = 0; })), Screen::NotReset, 1,
     "band:NotReset1", [](const CollectionState& s) { EXPECT_TRUE(s.ResetPending); }},
    {"AUnitSwappedInDuringTheResetIsNotResetAgain",
     [](CollectionState& s) { Pending(s, Screen::Resetting); },
     ReadBack(ReadBackWith([](contest::UnitReadBack& b) { b.Unit = Unit(2, kNextCode); })),
     Screen::WrongUnit, 1, "band:WrongUnit1"},
    {"AnotherContestsUnitSwappedInDuringTheResetIsNotResetAgain",
     [](CollectionState& s) { Pending(s, Screen::Resetting); },
     ReadBack(ReadBackWith([](contest::UnitReadBack& b) { b.Unit.UnitNumber = 77; })),
     Screen::WrongUnit, 1, "band:WrongUnit1"},
    {"AUnitGoneDuringTheResetIsNoResponse",
     [](CollectionState& s) { Pending(s, Screen::Resetting); }, ReadBack(contest::UnitReadBack{}),
     Screen::NoResponse, 1, "band:NoResponse1"},
    // The refusals' keys.
    {"RAfterNoResponsePromptsAgain", [](CollectionState& s) { At(s, Screen::NoResponse); },
     Key('R'), Screen::Prompt, 1, "band:Prompt1"},
    {"EnterAfterNoResponseDoesNothing", [](CollectionState& s) { At(s, Screen::NoResponse); },
     Key(kEnter), Screen::NoResponse, 1, ""},
    {"RAfterTheWrongUnitPromptsAgain", [](CollectionState& s) { At(s, Screen::WrongUnit); },
     Key('R'), Screen::Prompt, 1, "band:Prompt1"},
    {"CAfterAResponseProblemPromptsAgain",
     [](CollectionState& s) { At(s, Screen::ResponseProblem); }, Key('C'), Screen::Prompt, 1,
     "band:Prompt1"},
    {"RAfterAResponseProblemDoesNothing",
     [](CollectionState& s) { At(s, Screen::ResponseProblem); }, Key('R'), Screen::ResponseProblem,
     1, ""},
    {"EscAfterAResetNotTakenAsksToOmit", [](CollectionState& s) { Pending(s, Screen::NotReset); },
     Key(kEsc), Screen::OmitQuestion, 1, "band:OmitQuestion1"},
    {"RAfterAResetNotTakenPromptsAgain", [](CollectionState& s) { Pending(s, Screen::NotReset); },
     Key('R'), Screen::Prompt, 1, "band:Prompt1"},
    {"EscAfterAResetAlreadyAsksToOmit", [](CollectionState& s) { At(s, Screen::ResetAlready); },
     Key(kEsc), Screen::OmitQuestion, 1, "band:OmitQuestion1"},
    {"EscAfterASetAsideResetAsksToOmit", [](CollectionState& s) { At(s, Screen::ResetBySetAside); },
     Key(kEsc), Screen::OmitQuestion, 1, "band:OmitQuestion1"},
    // Omitting.
    {"AnOmissionConfirmedIsJournalled", [](CollectionState& s) { At(s, Screen::OmitQuestion); },
     Key(kEnter), Screen::Prompt, 2, "ack O1 omit1 band:Prompt2"},
    {"AnOmissionDeclinedPromptsAgain", [](CollectionState& s) { At(s, Screen::OmitQuestion); },
     Key(kEsc), Screen::Prompt, 1, "ack band:Prompt1"},
    {"OmittingTheLastPilotEndsTheCollection",
     [](CollectionState& s) { At(s, Screen::OmitQuestion, 3); }, Key(kEnter), Screen::AllDownloaded,
     4, "ack O3 omit3 matrix band:AllDownloaded4"},
    {"OmittingAPendingPilotLooksAtHisUnitFirst",
     [](CollectionState& s) { Pending(s, Screen::OmitQuestion); }, Key(kEnter),
     Screen::LookingAtPending, 1, "ack readback"},
    {"APendingPilotWhoseUnitIsClearedIsCountedFromTheJournal",
     [](CollectionState& s) { Pending(s, Screen::LookingAtPending); }, ReadBack(ResetUnit(1)),
     Screen::Prompt, 2, "D1 band:Prompt2",
     [](const CollectionState& s) { EXPECT_EQ(s.Passed, std::vector<int16_t>{1}); }},
    {"APendingPilotWhoseUnitKeptItsFiguresIsOmitted",
     [](CollectionState& s) { Pending(s, Screen::LookingAtPending); },
     ReadBack(ReadBackWith([](contest::UnitReadBack& b) {
       // Code and figures are as before the download, so the reset did nothing and the unit still
       // has it all: the pilot can be omitted, and drop1 takes out the figures counted at the 'C'.
       // Had the unit been cleared, the journal would hold the only copy and he would be passed
       // with a 'D'; a half-cleared unit, another pilot's or none gives CannotOmit.
       b.Unit = Unit(1);
       b.Figures = Figures(40, 4);
     })),
     Screen::Prompt, 2, "O1 drop1 band:Prompt2"},
    {"APendingPilotWithoutHisUnitCannotBeOmitted",
     [](CollectionState& s) { Pending(s, Screen::LookingAtPending); },
     ReadBack(contest::UnitReadBack{}), Screen::CannotOmit, 1, "band:CannotOmit1",
     [](const CollectionState& s) { EXPECT_TRUE(s.ResetPending); }},
    {"APendingPilotWithAnotherUnitCannotBeOmitted",
     [](CollectionState& s) { Pending(s, Screen::LookingAtPending); }, ReadBack(ResetUnit(2)),
     Screen::CannotOmit, 1, "band:CannotOmit1"},
    {"APendingPilotWhoseUnitIsHalfClearedCannotBeOmitted",
     [](CollectionState& s) { Pending(s, Screen::LookingAtPending); },
     ReadBack(ReadBackWith([](contest::UnitReadBack& b) { b.Figures = Figures(0, 4); })),
     Screen::CannotOmit, 1, "band:CannotOmit1"},
    {"RAfterCannotOmitPromptsAgain", [](CollectionState& s) { Pending(s, Screen::CannotOmit); },
     Key('R'), Screen::Prompt, 1, "band:Prompt1"},
    // The end, and a collection taken up.
    {"EscOnAllDownloadedFinishes", [](CollectionState& s) { At(s, Screen::AllDownloaded, 4); },
     Key(kEsc), Screen::Finished, 4, "ack finish"},
    {"EnterOnAllDownloadedDoesNothing", [](CollectionState& s) { At(s, Screen::AllDownloaded, 4); },
     Key(kEnter), Screen::AllDownloaded, 4, ""},
    {"EnterOnTheResumeBandPrompts", [](CollectionState& s) { At(s, Screen::Resume, 2); },
     Key(kEnter), Screen::Prompt, 2, "ack band:Prompt2"},
    {"EscOnTheResumeBandDoesNothing", [](CollectionState& s) { At(s, Screen::Resume, 2); },
     Key(kEsc), Screen::Resume, 2, ""},
    {"EnterOnTheResumeBandOfAFinishedListEnds",
     [](CollectionState& s) { At(s, Screen::Resume, 4); }, Key(kEnter), Screen::AllDownloaded, 4,
     "ack matrix band:AllDownloaded4"},
};

class CollectionStepTable : public ::testing::TestWithParam<Row> {};

TEST_P(CollectionStepTable, Step) {
  const Row& row = GetParam();
  CollectionState before = Base();
  row.before(before);
  // The step is handed a state and gives back a new one with the effects as plain data. Nothing
  // carries them out here, so a row compares what was asked for, not what it led to.
  const contest::CollectionStepResult r = contest::CollectionStep(before, row.event);
  EXPECT_STREQ(ScreenName(r.State.Screen), ScreenName(row.screen));
  EXPECT_EQ(r.State.Contestant, row.contestant);
  EXPECT_EQ(Effects(r.Effects), row.effects);
  if (row.check) row.check(r.State);
}

// GoogleTest takes only letters, digits and underscores in a parameter name, and no name twice, so
// a new row's name must keep to that.
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
  return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Rules, CollectionStepTable, ::testing::ValuesIn(kRows), RowName);

// Every screen that waits for the user takes only the keys it offers: any other key changes
// nothing, each key offered does something.
TEST(CollectionStep, EachScreenTakesExactlyTheKeysItOffers) {
  // Walks the enum by number, which holds only while the screens count up from 0 without gaps and
  // Finished stays last; a screen added after it would go unchecked.
  for (int screen = 0; screen <= static_cast<int>(Screen::Finished); ++screen) {
    CollectionState s = Base();
    // A reset is left pending on each screen, even where the step itself would leave none, so the
    // screens about a pending pilot have one to work on.
    Pending(s, static_cast<Screen>(screen));
    SCOPED_TRACE(ScreenName(s.Screen));
    const std::vector<platform::OfferedKey> taken = contest::KeysTakenAt(s.Screen);
    for (int key = 0; key < 256; ++key) {
      const contest::CollectionStepResult r = contest::CollectionStep(s, Key(key));
      const bool offered =
          std::find(taken.begin(), taken.end(), platform::OfferedKey(key)) != taken.end();
      // No effects means that the key was ignored. An offered key must therefore give at least one
      // effect, if only an ack or a band, or it counts as not taken.
      EXPECT_EQ(!r.Effects.empty(), offered) << "key " << key;
      if (!offered) {
        EXPECT_EQ(r.State.Screen, s.Screen) << "key " << key;
      }
    }
  }
}

contest::ContestRecord ThreePilots() {
  contest::ContestRecord c;
  c.SessionCode = kContestCode;
  c.PilotCount = 3;
  for (int p = 0; p < 32; ++p) c.UnitNumbers[static_cast<size_t>(p)] = NumberOf(p);
  return c;
}

TEST(CollectionStep, TheNextCodeIsNeverTheContestsNorASetAsideOne) {
  const std::vector<contest::SetAsideCollection> aside = {{kAsideCode, "Active.bad"}};
  // A unit's code tells how far it is: with 100 as next code a reset unit would look uncollected,
  // with 300 it would look reset by the collection set aside. Of the three, only 200 can be told
  // from both.
  EXPECT_FALSE(contest::UsableNextCode(kContestCode, kContestCode, aside));
  EXPECT_FALSE(contest::UsableNextCode(kAsideCode, kContestCode, aside));
  EXPECT_TRUE(contest::UsableNextCode(kNextCode, kContestCode, aside));
}

TEST(CollectionStep, ANewCollectionJournalsItsStartAndPromptsThePilotOne) {
  const contest::CollectionStepResult r =
      contest::StartCollection(ThreePilots(), kNextCode, {}, Rules(), 7, 0x1234u);
  EXPECT_EQ(Effects(r.Effects), "S band:Prompt1");
  const contest::CollectionJournal j = contest::DecodeCollectionJournal(r.Effects[0].Record);
  ASSERT_EQ(j.State, contest::CollectionJournal::Status::Usable) << j.Problem;
  EXPECT_EQ(j.StartCode, kContestCode);
  EXPECT_EQ(j.NextCode, kNextCode);
  EXPECT_TRUE(j.HasResultsNumber);
  EXPECT_EQ(j.StartResultsNumber, 7);
  EXPECT_EQ(r.State.ResultsNumber, 7);
  EXPECT_EQ(r.State.UnitNumbers[2], NumberOf(2));
}

// Journals taken up: the band lists only the pilots whose reset is finished, and the
// collection goes on with the first pilot not passed, whose figures, if downloaded, stay
// pending.
TEST(CollectionStep, ACollectionTakenUpListsOnlyThePilotsPassed) {
  using Bytes = std::vector<uint8_t>;
  auto journal = [](const std::vector<Bytes>& records) {
    Bytes j = contest::JournalStartRecord(kContestCode, kNextCode, 3, 0, 9);
    for (const Bytes& r : records) j.insert(j.end(), r.begin(), r.end());
    return contest::DecodeCollectionJournal(j);
  };
  const records::HitTable table = Figures(40, 4).HitTable;
  const struct {
    const char* what;
    std::vector<Bytes> records;
    int contestant;
    std::vector<int16_t> passed;
    bool pending;
    const char* effects;
  } cases[] = {
      {"nobody passed", {}, 1, {}, false, "band:Resume1"},
      {"pilot 1 passed, 2 downloaded",
       {contest::JournalDownloadedRecord(1, 40, table), contest::JournalPassedRecord(1),
        contest::JournalDownloadedRecord(2, 40, table)},
       2,
       {1},
       true,
       "take1 take2 band:Resume2"},
      {"pilot 1 omitted, 2 passed",
       {contest::JournalOmittedRecord(1, 0), contest::JournalDownloadedRecord(2, 40, table),
        contest::JournalPassedRecord(2)},
       3,
       {2},
       false,
       "omit1 take2 band:Resume3"},
      {"pilot 1 downloaded then omitted",
       {contest::JournalDownloadedRecord(1, 40, table), contest::JournalOmittedRecord(1, 2)},
       2,
       {},
       false,
       "omit1 band:Resume2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const contest::CollectionJournal j = journal(c.records);
    ASSERT_EQ(j.State, contest::CollectionJournal::Status::Usable) << j.Problem;
    const contest::CollectionStepResult r =
        contest::ResumeCollection(ThreePilots(), j, {}, Rules(), 1);
    EXPECT_EQ(r.State.Screen, Screen::Resume);
    // Passing needs a 'D': after C1 D1 C2 pilot 2 is still the contestant and his figures stay
    // pending, though take2 already puts them in the record.
    EXPECT_EQ(r.State.Contestant, c.contestant);
    EXPECT_EQ(r.State.Passed, c.passed);
    EXPECT_EQ(r.State.ResetPending, c.pending);
    // Units reset before the break carry this code, so the resumed collection must keep it and not
    // draw another.
    EXPECT_EQ(r.State.NextCode, kNextCode);
    // The 9 stored in the journal counts, not the 1 handed to ResumeCollection.
    EXPECT_EQ(r.State.ResultsNumber, 9);
    // The record passed in has no figures yet, so the journal is replayed into it. For a pilot
    // downloaded and then omitted only omit1 appears, without a take1 before it.
    EXPECT_EQ(Effects(r.Effects), c.effects);
  }
}

}  // namespace
