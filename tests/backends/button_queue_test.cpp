// The buttons the program reads: every press is seen, even when its release came with it; slow
// clicks and held buttons are seen as they happen.
//
// Rules:
//   - a change is shown at the first read once the state on show has been read and has lasted
//     ButtonQueue::kMinShownMs;
//   - while more changes wait, a read gives the position where the change on show was made.
#include "backends/button_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using backends::ButtonQueue;
constexpr uint64_t kMin = ButtonQueue::kMinShownMs;

// One step of a case: either a change arriving or a read, at a time.
struct Step {
  enum Kind { Down, Up, Read, LostFocus } kind;
  uint64_t at;
  int16_t bit_or_want;  // the button for Down/Up; the buttons a Read must give
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

TEST(ButtonQueue, EveryPressIsSeenAndNoStateIsCutShort) {
  const Case cases[] = {
      {"a press and its release between two reads",
       {{Step::Down, 1000, 1},
        {Step::Up, 1000, 1},
        {Step::Read, 1001, 1},
        {Step::Read, 1002, 1},
        {Step::Read, 1000 + kMin, 1},
        {Step::Read, 1001 + kMin, 0},
        {Step::Read, 1200, 0}}},
      {"three quick clicks are three presses",
       {{Step::Down, 1000, 1},
        {Step::Up, 1001, 1},
        {Step::Down, 1002, 1},
        {Step::Up, 1003, 1},
        {Step::Down, 1004, 1},
        {Step::Up, 1005, 1},
        {Step::Read, 1010, 1},
        {Step::Read, 1010 + kMin, 0},
        {Step::Read, 1010 + 2 * kMin, 1},
        {Step::Read, 1010 + 3 * kMin, 0},
        {Step::Read, 1010 + 4 * kMin, 1},
        {Step::Read, 1010 + 5 * kMin, 0},
        {Step::Read, 2000, 0}}},
      {"a slow click is seen as it happens",
       {{Step::Read, 900, 0},
        {Step::Down, 1000, 1},
        {Step::Read, 1000, 1},
        {Step::Read, 1100, 1},
        {Step::Up, 1200, 1},
        {Step::Read, 1200, 0}}},
      {"a held button stays down",
       {{Step::Down, 1000, 2}, {Step::Read, 1001, 2}, {Step::Read, 5000, 2}}},
      {"a state must be read before the next one shows, however long it waited",
       {{Step::Down, 1000, 1},
        {Step::Up, 1001, 1},
        {Step::Read, 3000, 1},
        {Step::Read, 3000 + kMin, 0}}},
      {"both buttons: each change in turn",
       {{Step::Down, 1000, 1},
        {Step::Down, 1001, 2},
        {Step::Up, 1002, 1},
        {Step::Up, 1003, 2},
        {Step::Read, 1010, 1},
        {Step::Read, 1010 + kMin, 3},
        {Step::Read, 1010 + 2 * kMin, 2},
        {Step::Read, 1010 + 3 * kMin, 0}}},
      {"a press already held is no change",
       {{Step::Down, 1000, 1},
        {Step::Down, 1001, 1},
        {Step::Read, 1002, 1},
        {Step::Up, 1003, 1},
        {Step::Read, 1002 + kMin, 0}}},
      {"losing the window releases what was held, after the press was seen",
       {{Step::Down, 1000, 1},
        {Step::LostFocus, 1001, 0},
        {Step::Read, 1002, 1},
        {Step::Read, 1002 + kMin, 0}}},
  };
  for (const Case& c : cases) {
    ButtonQueue q;
    std::vector<int> got, want;
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case Step::Down:
        case Step::Up:
          q.Change(s.bit_or_want, s.kind == Step::Down, 5, 5, s.at);
          break;
        case Step::LostFocus:
          q.ReleaseAll(5, 5, s.at);
          break;
        case Step::Read:
          got.push_back(q.Read(s.at).buttons);
          want.push_back(s.bit_or_want);
          break;
      }
    }
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST(ButtonQueue, AQueuedChangeIsReportedWhereItWasMade) {
  ButtonQueue q;
  q.Change(1, true, 10, 20, 1000);
  q.Change(1, false, 11, 21, 1001);
  q.Change(1, true, 30, 40, 1002);
  ButtonQueue::Reading r = q.Read(1005);
  EXPECT_EQ(r.buttons, 1);
  EXPECT_TRUE(r.at_change);
  EXPECT_EQ(r.x, 10);
  EXPECT_EQ(r.y, 20);
  r = q.Read(1005 + kMin);
  EXPECT_EQ(r.buttons, 0);
  EXPECT_EQ(r.x, 11);
  r = q.Read(1005 + 2 * kMin);
  EXPECT_EQ(r.buttons, 1);
  EXPECT_FALSE(r.at_change);  // the last change: the pointer is where it is now
  EXPECT_EQ(q.Held(), 1);
}

TEST(ButtonQueue, AFloodOfClicksKeepsTheLatestAndTheTrueState) {
  ButtonQueue q;
  for (int i = 0; i < 100; ++i) {
    q.Change(1, true, 0, 0, 1000);
    q.Change(1, false, 0, 0, 1000);
  }
  int presses = 0;
  int16_t last = 0;
  for (uint64_t t = 2000; t < 2000 + 100 * kMin; t += kMin) {
    const int16_t b = q.Read(t).buttons;
    if (b && !last) ++presses;
    last = b;
  }
  EXPECT_EQ(presses, static_cast<int>(ButtonQueue::kMaxPending / 2));
  EXPECT_EQ(last, 0);
  q.Change(4, true, 0, 0, 9000);
  q.Reset();
  EXPECT_EQ(q.Read(9100).buttons, 0);
  EXPECT_EQ(q.Held(), 0);
}

}  // namespace
