/*
 * Draws the results screen on a headless backend and compares the texts, pixels and tones it
 * leaves with a ranked contest of known scores. TenPilotContest builds and ranks the record in the
 * global contest::CurrentContest; the tests save or alter it, and Show then runs the screen under
 * a short key script and hands back what was drawn and sounded. Find and Row look texts up in that
 * result, while ColumnBottom reads the surface itself and so describes the latest run. As the
 * screens take no arguments, CurrentContest and ResultsFileName must be set before each Show.
 */
#include "contest_screens/results_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backends/headless.h"
#include "contest/contest_record.h"
#include "contest/order_of_merit.h"
#include "contest/results_file.h"
#include "runtime/system.h"
#include "support/scratch_dir.h"
#include "surface/graphics.h"

namespace {

// A contest of ten pilots as a collection leaves it, three of them omitted.
contest::ContestRecord TenPilotContest() {
  contest::ContestRecord r;
  r.PilotCount = 10;
  const char* const names[] = {"",
                               "Anna",
                               "Bert",
                               "Cleo",
                               "Dirk",
                               "Emil",
                               "Fritz",
                               "Greta",
                               "Hans",
                               "Ida",
                               "Jo Twenty Characters"};
  for (int p = 1; p <= 10; ++p) {
    r.PilotNames[p].Assign(names[p]);
    // The remainders give ties on hits made that hits against must settle: pilots 3 and 7 both
    // make 3 hits with 0 and 1 against, pilots 4 and 8 make none with 1 and 2 against.
    r.HitsMade[p] = static_cast<int16_t>(p % 4);
    r.HitsAgainst[p] = static_cast<int16_t>(p % 3);
    r.AmmoUsed[p] = static_cast<int16_t>(100 + p);
  }
  r.PilotNames[10].Assign("Jo Twenty Characters");
  r.OmittedFlags[2] = r.OmittedFlags[5] = r.OmittedFlags[9] = 1;
  r.AmmoUsed[7] = 32767;  // continuous fire
  r.HitsMade[10] = 123;
  r.AmmoUsed[10] = 12345;
  // OrderOfMerit takes no record and ranks the global one, so the contest goes in and comes back
  // through CurrentContest. Callers get a copy, but the global stays changed as well.
  contest::CurrentContest = r;
  contest::OrderOfMerit();
  return contest::CurrentContest;
}

// Held by value, so the result outlives the backend that Show releases.
struct ScreenRun {
  std::vector<surface::DrawnText> texts;
  std::vector<backends::SoundEvent> sounds;
};

class ResultsScreen : public testing::Test {
 protected:
  // Shows the results screen headless; the script shoots it and presses Esc.
  ScreenRun Show(bool reload, const std::string& shot = "") {
    backends::HeadlessConfig config;
    // The optional shot comes first, while the screen is still up; x must leave it open, and Esc
    // must close it.
    config.script_text = (shot.empty() ? "" : "shot " + shot + "\n") + "key x\nkey ESC\n";
    config.shots_dir = dir_.Path().string();
    config.throw_on_script_end = true;
    std::string error;
    auto backend = backends::HeadlessBackend::Create(config, &error);
    EXPECT_TRUE(backend) << error;
    // The raw pointer is taken before ownership moves to the runtime and may be used only until
    // ReleaseBackend.
    backends::HeadlessBackend* b = backend.get();
    runtime::InstallBackend(std::move(backend));
    // One test calls Show several times in the same process, so each run sets up the surface anew.
    surface::ResetSurface();
    surface::SetGraphMode(surface::kDriverMode);
    if (reload) {
      contest_screens::ViewLastResults();
    } else {
      contest_screens::ShowResults();
    }
    ScreenRun run{surface::TextInventory(), b->Sounds()};
    // Fails if the screen returned before it had taken both keys, for example by closing on x.
    EXPECT_TRUE(b->ScriptFinished());
    runtime::ReleaseBackend();
    // KSTX_KEEP_SHOTS=DIR keeps the screenshots for a look.
    if (const char* keep = std::getenv("KSTX_KEEP_SHOTS"); keep != nullptr && !shot.empty()) {
      // This overload of copy_file throws on failure, so DIR must already exist.
      std::filesystem::copy_file(dir_.Path() / shot, std::filesystem::path(keep) / shot,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    return run;
  }

  // Matches the whole text, padding included, and gives the first one drawn. The pointer leads
  // into run and is valid only as long as run is.
  static const surface::DrawnText* Find(const ScreenRun& run, const std::string& text) {
    for (const auto& t : run.texts) {
      if (t.text == text) return &t;
    }
    return nullptr;
  }

  // The texts drawn at left x on the row of place k (rows 12 pixels apart below the headings).
  static std::vector<std::string> Row(const ScreenRun& run, int k) {
    // Rows are measured from the "Place" heading, so k = 1 is the first place. Without that
    // heading the result is empty too, just as for a blank row.
    const surface::DrawnText* heading = Find(run, "Place");
    std::vector<std::string> out;
    if (heading == nullptr) return out;
    std::vector<surface::DrawnText> row;
    for (const auto& t : run.texts) {
      if (t.y == heading->y + 12 * k) row.push_back(t);
    }
    // Sorting by x makes the result independent of the order in which the screen draws the
    // columns.
    std::sort(row.begin(), row.end(), [](auto& a, auto& b) { return a.x < b.x; });
    for (const auto& t : row) out.push_back(std::to_string(t.x) + ":" + t.text);
    return out;
  }

  // The lowest y of the column line at x.
  static int ColumnBottom(int x) {
    // Pixel 70 itself is not tested, only those below it, so a column with no line yields 70. A
    // rule crossing the foot of the line counts as part of it.
    int y = 70;
    while (y < surface::kMaxY && surface::GetPixel(x, y + 1) == 0) ++y;
    return y;
  }

  // Every test gets its own directory, but all the Show calls within one test share it.
  ScratchDir dir_;
};

TEST_F(ResultsScreen, ViewLastResultsShowsTheContestFileInPlaceOrder) {
  contest::CurrentContest = TenPilotContest();
  contest::SaveContestRecord();
  contest::CurrentContest = contest::ContestRecord{};  // the screen must reload the file
  contest::ResultsFileName =
      "ZOL0042.txt";  // as restored at start-up; the file itself need not exist

  const ScreenRun run = Show(true, "results.png");

  EXPECT_TRUE(Find(run, "RESULTS IN ORDER OF MERIT"));
  const surface::DrawnText* box = Find(run, "Full details have been saved in file \"ZOL0042.txt\"");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->colour, 0);
  // Centred on x 320 with characters 8 pixels wide: this text has 50 characters, so it starts at
  // 320 - 200 = 120.
  EXPECT_EQ(box->x, 320 - 4 * static_cast<int>(box->text.size()));
  EXPECT_TRUE(Find(run, "(Press Esc. to return to main menu)"));
  for (const char* h : {"Place", "Name", "Score", "Against", "Ammo Used"})
    EXPECT_TRUE(Find(run, h)) << h;
  EXPECT_EQ(Find(run, "Place")->x, 106);
  EXPECT_EQ(Find(run, "Ammo Used")->x, 464);

  // Scores (made, against, ammo): 1 (1,1,101) 3 (3,0,103) 4 (0,1,104) 6 (2,0,106)
  // 7 (3,1,CONT) 8 (0,2,108) 10 (123,1,12345); 2, 5 and 9 omitted.
  using R = std::vector<std::string>;
  // More hits made ranks higher, then fewer hits against. Numbers are padded to a fixed width, and
  // the parentheses around R keep the macro from splitting the list at its commas.
  EXPECT_EQ(Row(run, 1),
            (R{"114: 1", "164:Jo Twenty Characters", "344:123", "404:  1", "464:12345"}));
  EXPECT_EQ(Row(run, 2), (R{"114: 2", "164:Cleo", "344:  3", "404:  0", "464:  103"}));
  EXPECT_EQ(Row(run, 3), (R{"114: 3", "164:Greta", "344:  3", "404:  1", "464:CONTINUOUS"}));
  EXPECT_EQ(Row(run, 4), (R{"114: 4", "164:Fritz", "344:  2", "404:  0", "464:  106"}));
  EXPECT_EQ(Row(run, 5), (R{"114: 5", "164:Anna", "344:  1", "404:  1", "464:  101"}));
  EXPECT_EQ(Row(run, 6), (R{"114: 6", "164:Dirk", "344:  0", "404:  1", "464:  104"}));
  EXPECT_EQ(Row(run, 7), (R{"114: 7", "164:Hans", "344:  0", "404:  2", "464:  108"}));
  EXPECT_TRUE(Row(run, 8).empty());
  for (const char* omitted : {"Bert", "Emil", "Ida"}) EXPECT_FALSE(Find(run, omitted)) << omitted;

  // Column lines run from y 70 to 4 pixels below the row of place 7, meeting the rule under it.
  for (int x : {102, 156, 342, 391, 459, 538}) {
    EXPECT_EQ(surface::GetPixel(x, 70), 0) << x;
    EXPECT_EQ(surface::GetPixel(x, 73 + 12 * 7 + 4), 0) << x;
    // With seven places the line reaches y 161 and the rule lies at 162, so the two join without a
    // gap.
    EXPECT_EQ(ColumnBottom(x), 78 + 12 * 7) << x;
  }
  EXPECT_EQ(surface::GetPixel(103, 69), 7);
  for (int k = 0; k <= 7; ++k) EXPECT_EQ(surface::GetPixel(300, 78 + 12 * k), 0) << k;

  // Esc is acknowledged with the 2000 Hz beep; the other key is ignored.
  ASSERT_FALSE(run.sounds.empty());
  // A closing event of 0 Hz means that the tone was switched off again.
  EXPECT_EQ(run.sounds.back().hz, 0);
  EXPECT_TRUE(std::any_of(run.sounds.begin(), run.sounds.end(),
                          [](const backends::SoundEvent& e) { return e.hz == 2000; }));
  EXPECT_TRUE(std::filesystem::exists(dir_.Path() / "results.png"));
  EXPECT_EQ(contest_screens::ResultsNoticeFor(contest::CurrentContest),
            contest_screens::ResultsNotice::None);
}

TEST_F(ResultsScreen, RecordThatNoLongerMatchesItsResultsSaysSo) {
  struct Case {
    std::string what;
    void (*change)(contest::ContestRecord&);
    contest_screens::ResultsNotice notice;
    std::string noticeText;  // empty: none drawn
    int rows;                // rows with a pilot
    // It works out as 78 + 12 * (PilotCount - OmittedCount), with the difference held to 0..30.
    // Ruled rows can therefore outnumber the rows with a pilot.
    int bottom;              // lowest y of the column lines (the last row's rule)
  };
  const std::string changed = "The pilot list has changed since these results";
  const std::string damaged = "The contest file holds counts out of range";
  const Case cases[] = {
      {"straight after the collection", [](contest::ContestRecord&) {},
       contest_screens::ResultsNotice::None, "", 7, 78 + 12 * 7},
      {"a pilot added since",
       [](contest::ContestRecord& r) {
         // 11 - 3 gives eight ruled rows, but Kai has flag 0 and no place yet, so the eighth stays
         // blank.
         r.PilotCount = 11;
         r.PlacedFlags[11] = 0;
         r.PilotNames[11].Assign("Kai");
       },
       contest_screens::ResultsNotice::ListChanged, changed, 7, 78 + 12 * 8},
      {"a new, shorter list: some places have no holder in the list, and the winner "
       "(pilot 10) is beyond the list",
       [](contest::ContestRecord& r) {
         // Nine rows are ruled. Of the seven ranked pilots only number 10 lies beyond the list,
         // which leaves six shown.
         r.PilotCount = 9;
         r.OmittedCount = 0;
         r.PlacedFlags.fill(1);
       },
       contest_screens::ResultsNotice::ListChanged, changed, 6, 78 + 12 * 9},
      {"a new list as long as the old one: every holder was listed after the collection",
       [](contest::ContestRecord& r) {
         r.PlacedFlags.fill(1);
         // A newly registered pilot has flag 0. The counts still give 10 - 3 = 7 ruled rows, so
         // only the flags reveal that the old places belong to other people.
         for (int p = 1; p <= 10; ++p) r.PlacedFlags[p] = 0;
         r.PilotNames[1].Assign("Dora");
       },
       contest_screens::ResultsNotice::ListChanged, changed, 0, 78 + 12 * 7},
      {"a new empty list: no ranked place",
       [](contest::ContestRecord& r) {
         r.PilotCount = 0;
         r.PlacedFlags.fill(1);
       },
       contest_screens::ResultsNotice::ListChanged, changed, 0, 78},
      {"every pilot omitted: nothing to rank",
       [](contest::ContestRecord& r) {
         for (int p = 1; p <= 10; ++p) r.OmittedFlags[p] = 1;
         // Setting the flags alone would leave the old ranking in place; ranking again makes
         // record and results agree, hence no notice.
         contest::CurrentContest = r;
         contest::OrderOfMerit();
         r = contest::CurrentContest;
       },
       contest_screens::ResultsNotice::None, "", 0, 78},
      {"counts out of range",
       [](contest::ContestRecord& r) {
         r.PilotCount = 12345;
         r.OmittedCount = -7;
         for (int p = 1; p < contest::kPilotTableSize; ++p) {
           // Fills unusable places with a pilot number in range, so that the flags decide who is
           // shown.
           if (r.Places[p] == 0 || r.Places[p] > 30) r.Places[p] = static_cast<uint8_t>(p);
           // A length far beyond the real name; the check on text size at the end of the loop
           // would catch it being drawn as it stands.
           r.PilotNames[p].Length = 250;
         }
       },
       // Only holders the last collection placed (flag 1) are shown.
       contest_screens::ResultsNotice::FileDamaged, damaged, 8, 78 + 12 * 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    contest::ContestRecord r = TenPilotContest();
    c.change(r);
    contest::CurrentContest = r;
    contest::ResultsFileName = "ZOL0003.txt";
    EXPECT_EQ(contest_screens::ResultsNoticeFor(r), c.notice);
    // The case index keeps the screenshots of the cases apart in the shared directory.
    const ScreenRun run = Show(false, "results_case_" + std::to_string(&c - cases) + ".png");
    const std::vector<std::string> noticeTexts = {changed, damaged};
    for (const std::string& t : noticeTexts) {
      // Exactly the expected notice may appear; an empty noticeText matches neither, so both must
      // be absent.
      EXPECT_EQ(Find(run, t) != nullptr, t == c.noticeText) << t;
    }
    int rows = 0;
    for (int k = 1; k <= 30; ++k) {
      const std::vector<std::string> row = Row(run, k);
      if (!row.empty()) {
        ++rows;
        // A row is drawn whole, with place, name, score, against and ammo, or left entirely blank.
        EXPECT_EQ(row.size(), 5u) << "place " << k;
      }
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(ColumnBottom(102), c.bottom);
    EXPECT_EQ(ColumnBottom(538), c.bottom);
    for (const auto& t : run.texts) EXPECT_LE(t.text.size(), 62u) << t.text;
  }
}

}  // namespace
