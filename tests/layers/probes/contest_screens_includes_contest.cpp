// library: kstx_contest_screens
// expect: build
// The contest screens work on the model below them.
#include "contest/order_of_merit.h"
#include "contest_screens/results_screen.h"

int main() {
  return contest::RankPilots(contest::ContestRecord{}).OmittedCount == 0 &&
                 contest_screens::ResultsNoticeFor(contest::ContestRecord{}) ==
                     contest_screens::ResultsNotice::None
             ? 0
             : 1;
}
