#include "backends/headless.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "runtime/system.h"
#include "surface/graphics.h"

namespace {

using backends::HeadlessBackend;
using backends::HeadlessConfig;
using platform::DosKey;

std::unique_ptr<HeadlessBackend> Make(const std::string& script, std::string* error = nullptr,
                                      bool touch = false) {
  HeadlessConfig c;
  c.touch = touch;
  c.script_text = script;
  c.script_name = "t.script";
  c.throw_on_script_end = true;
  c.clock = "2026-03-07T14:05";
  c.shots_dir = ::testing::TempDir();
  return HeadlessBackend::Create(c, error);
}

std::vector<int> ReadAll(HeadlessBackend& b) {
  std::vector<int> keys;
  try {
    for (;;) keys.push_back(b.ReadKey());
  } catch (const backends::ScriptExhausted&) {
  }
  return keys;
}

TEST(HeadlessScript, BadLinesAreReportedWithFileAndLine) {
  const struct {
    const char* script;
    const char* error;
  } cases[] = {
      {"key ENTER\nkey NOPE\n", "t.script:2: unknown key 'NOPE'"},
      {"jump 3\n", "t.script:1: unknown command 'jump'"},
      {"\n# comment\nmove 10\n", "t.script:3: move takes X Y"},
      {"wait -5\n", "t.script:1: wait takes MS"},
      {"wait 5s\n", "t.script:1: wait takes MS"},
      {"key a\nwait 86400001\n", "t.script:2: wait takes at most 86400000 ms (24 hours)"},
      {"wait 99999999999999999999999\n", "t.script:1: wait takes at most 86400000 ms (24 hours)"},
      {"click 1 2 middle\n", "t.script:1: button must be left or right"},
      {"fly x\n", "t.script:1: fly takes a whole-number seed"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(Make(c.script, &error), nullptr) << c.script;
    EXPECT_EQ(error, c.error);
  }
}

TEST(HeadlessScript, ClockMustBeADateThatExists) {
  for (const char* clock :
       {"2025-02-30T10:00", "2025-04-31T10:00", "2025-13-01T10:00", "2025-05-01 10:00",
        "2025-05-01T10:00x", "2025-05-01T24:00", "2023-02-29T10:00", "1979-12-31T23:59",
        "2100-01-01T00:00", "-2147483648-01-01T00:00", "10000-01-01T00:00", "+202-05-01T10:00",
        "2025-5-01T10:00"}) {
    HeadlessConfig c;
    c.clock = clock;
    std::string error;
    EXPECT_EQ(HeadlessBackend::Create(c, &error), nullptr) << clock;
    EXPECT_NE(error.find("bad clock"), std::string::npos) << clock;
  }
  HeadlessConfig c;
  c.clock = "2024-02-29T23:59";  // a leap day
  auto b = HeadlessBackend::Create(c, nullptr);
  ASSERT_TRUE(b);
  const platform::DateTime t = b->Now();
  EXPECT_EQ(t.month, 2);
  EXPECT_EQ(t.day, 29);
  EXPECT_EQ(t.minute, 59);
}

TEST(HeadlessScript, KeysArriveAsDosCodes) {
  auto b = Make(
      "key ENTER\nkey ESC\nkey BACKSPACE\nkey UP\nkey DOWN\nkey F1\nkey F10\n"
      "key SPACE\nkey a\ntype Hi #1\nkey #\n");
  ASSERT_TRUE(b);
  const std::vector<int> want = {13, 27,  8,   0,   72,  0,   80,  0,   59, 0,
                                 68, ' ', 'a', 'H', 'i', ' ', '#', '1', '#'};
  EXPECT_EQ(ReadAll(*b), want);
}

TEST(HeadlessScript, TypedKeysComeOnePerInputWaitAndBurstAllAtOnce) {
  auto b = Make("type ab\nburst xyz\n");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->KeyPressed());  // 'a'
  b->DiscardKeys();              // a program that discards type-ahead loses nothing typed
  EXPECT_TRUE(b->KeyPressed());  // 'b' comes with the next wait
  EXPECT_EQ(b->ReadKey(), 'b');
  EXPECT_TRUE(b->KeyPressed());  // the burst
  EXPECT_EQ(b->ReadKey(), 'x');
  b->DiscardKeys();  // ... and discarding it drops the rest of the burst
  EXPECT_THROW(b->KeyPressed(), backends::ScriptExhausted);
}

TEST(HeadlessScript, MouseMovesClicksAndHeldButtons) {
  auto b = Make("move 700 -4\nclick 100 50 right\ndown\nwait 500\nup\n");
  ASSERT_TRUE(b);
  b->MouseSetRangeX(1, 638);
  b->MouseSetRangeY(1, 478);
  int16_t x, y, buttons;
  b->MouseRead(x, y, buttons);    // no button held: reading the mouse does not move the script
  EXPECT_EQ(x, 1);                // where the range put it
  EXPECT_FALSE(b->KeyPressed());  // the move runs, clamped to the range
  b->MouseRead(x, y, buttons);
  EXPECT_EQ(x, 638);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(buttons, 0);
  EXPECT_FALSE(b->KeyPressed());  // the click: pressed at (100, 50)
  b->MouseRead(x, y, buttons);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(buttons, 2);
  int down_reads = 1;  // the click stays down for three reads, then waiting it out ends it
  while (buttons != 0) {
    b->MouseRead(x, y, buttons);
    down_reads += buttons != 0;
  }
  EXPECT_EQ(down_reads, 3);
  EXPECT_FALSE(b->KeyPressed());  // down: stays down while the virtual clock runs
  b->MouseRead(x, y, buttons);
  EXPECT_EQ(buttons, 1);
  const uint64_t start = b->Milliseconds();
  int polls = 0;
  while (buttons != 0) {
    b->Delay(20);  // a program that delays in its loop: the wait passes with its delays
    b->MouseRead(x, y, buttons);
    ++polls;
  }
  EXPECT_GE(b->Milliseconds() - start, 500u);
  EXPECT_LE(b->Milliseconds() - start, 540u);
  EXPECT_GE(polls, 25);
}

// With touch targets a click on one types its keys and is no click of the mouse; one on the strip
// between them does nothing; one on the picture is a click as ever.
TEST(HeadlessScript, AClickOnATouchTargetTypesItsKeys) {
  auto b = Make("click 720 32\nclick 641 470\nclick 100 50\n", nullptr, true);
  ASSERT_TRUE(b);
  b->MouseSetRangeX(1, 638);
  b->MouseSetRangeY(1, 478);
  b->OfferKeys({{DosKey::kUp, platform::kKeyEnter}});  // the up arrow the first row, Enter the next
  int16_t x, y, buttons;
  EXPECT_TRUE(b->KeyPressed());
  EXPECT_EQ(b->ReadKey(), 0);
  EXPECT_EQ(b->ReadKey(), platform::kScanUp);
  b->MouseRead(x, y, buttons);
  EXPECT_EQ(buttons, 0);
  const int16_t rest_x = x, rest_y = y;
  EXPECT_FALSE(b->KeyPressed());  // the strip below the targets
  b->MouseRead(x, y, buttons);
  EXPECT_EQ(buttons, 0);
  EXPECT_EQ(x, rest_x);
  EXPECT_EQ(y, rest_y);
  EXPECT_FALSE(b->KeyPressed());  // the picture
  b->MouseRead(x, y, buttons);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
}

// At the main menu a held button is waited out with reads of the mouse alone; a key the script
// queued meanwhile must not hold the script back, or the release never comes.
TEST(HeadlessScript, AHeldButtonIsWaitedOutPastAQueuedKey) {
  auto b = Make("down\nkey DOWN\nup\n");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->KeyPressed());  // down
  int16_t x, y, buttons = 1;
  int reads = 0;
  while (buttons != 0 && reads < 100000) {
    b->MouseRead(x, y, buttons);
    ++reads;
  }
  EXPECT_EQ(buttons, 0) << "still held after " << reads << " reads";
  EXPECT_TRUE(b->KeyPressed());  // the key waits for the program
  EXPECT_EQ(b->ReadKey(), 0);
  EXPECT_EQ(b->ReadKey(), 80);
}

// A loop that waits for a press by reading the mouse alone is a wait for input too.
TEST(HeadlessScript, AWaitForAPressWithReadsOfTheMouseAloneMovesTheScriptOn) {
  auto b = Make("click 10 20\n");
  ASSERT_TRUE(b);
  int16_t x, y, buttons = 0;
  for (int reads = 0; buttons == 0 && reads < 1000000; ++reads) b->MouseRead(x, y, buttons);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
}

// A program that looks at the keys between its reads of the mouse (the field form) takes the
// queued key before the script goes on.
TEST(HeadlessScript, AQueuedKeyHoldsTheScriptWhileTheProgramLooksAtTheKeys) {
  auto b = Make("down\nkey a\nup\n");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->KeyPressed());  // down
  int16_t x, y, buttons = 0;
  for (int i = 1; i <= 5000; ++i) {
    b->MouseRead(x, y, buttons);
    if (i % 40 == 0) {
      EXPECT_TRUE(b->KeyPressed());  // a, queued by the first reads
    }
  }
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(b->ReadKey(), 'a');
  b->MouseRead(x, y, buttons);  // now the script goes on: up
  EXPECT_EQ(buttons, 0);
}

// Even the longest wait ends after some thousands of looks for input, while its first second
// still passes a millisecond a look, as a program that times something sees it.
TEST(HeadlessScript, TheLongestWaitEndsSoon) {
  auto b = Make("wait 86400000\n");
  ASSERT_TRUE(b);
  int looks = 0;
  try {
    for (; looks < 100000; ++looks) {
      EXPECT_FALSE(b->KeyPressed());
      if (looks == 10) {
        EXPECT_EQ(b->Milliseconds(), 10u);
      }
    }
  } catch (const backends::ScriptExhausted&) {
  }
  EXPECT_LT(looks, 100000);
  EXPECT_EQ(b->Milliseconds(), backends::kLongestWaitMs);
  EXPECT_EQ(b->Now().day, 8);  // 24 hours after 7 March, 14:05
  EXPECT_EQ(b->Now().hour, 14);
}

TEST(HeadlessScript, WaitAdvancesTheVirtualClockAndTheDate) {
  auto b = Make("wait 61000\nkey ENTER\n");
  ASSERT_TRUE(b);
  platform::DateTime t = b->Now();
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.hour, 14);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(b->ReadKey(), 13);  // a blocking read lets the wait pass at once
  t = b->Now();
  EXPECT_EQ(t.minute, 6);
  EXPECT_EQ(t.second, 1);
}

TEST(HeadlessScript, SoundsAreLoggedWithTheirTimes) {
  auto b = Make("");
  ASSERT_TRUE(b);
  b->Sound(1000);
  b->Delay(500);
  b->Sound(500);
  b->Delay(500);
  b->NoSound();
  b->NoSound();
  ASSERT_EQ(b->Sounds().size(), 3u);
  EXPECT_EQ(b->Sounds()[0].ms, 0u);
  EXPECT_EQ(b->Sounds()[1].hz, 500);
  EXPECT_EQ(b->Sounds()[1].ms, 500u);
  EXPECT_EQ(b->Sounds()[2].hz, 0);
  EXPECT_EQ(b->Sounds()[2].ms, 1000u);
}

TEST(HeadlessScript, ShotAndTextWriteFilesAndHooksRun) {
  auto b = Make("shot s.png\ntext s.txt\nplug ALPHA\nunplug\nfly 42\nfly\n");
  ASSERT_TRUE(b);
  std::vector<std::string> calls;
  b->SetHooks({[&](const std::string& n) { calls.push_back("plug " + n); },
               [&] { calls.push_back("unplug"); },
               [&](std::optional<uint64_t> s) {
                 calls.push_back(s ? "fly " + std::to_string(*s) : "fly");
               }});
  surface::ResetSurface();
  surface::SetGraphMode(surface::kDriverMode);
  surface::SetColor(15);
  surface::OutTextXY(3, 4, "Hello \"you\"");
  EXPECT_TRUE(ReadAll(*b).empty());
  const std::vector<std::string> want = {"plug ALPHA", "unplug", "fly 42", "fly"};
  EXPECT_EQ(calls, want);
  std::ifstream text(::testing::TempDir() + "/s.txt");
  std::stringstream got;
  got << text.rdbuf();
  EXPECT_EQ(got.str(), "3 4 15 \"Hello \\\"you\\\"\"\n");
  std::ifstream png(::testing::TempDir() + "/s.png", std::ios::binary);
  char sig[4] = {};
  png.read(sig, 4);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

TEST(HeadlessScript, QuitRequestWaitsWhileHeldAndIsHonouredAtTheNextInputWait) {
  auto b = Make("key a\nkey b\n");
  ASSERT_TRUE(b);
  runtime::InstallBackend(std::move(b));
  runtime::RequestQuit();
  runtime::HoldQuitRequests(true);
  EXPECT_TRUE(runtime::KeyPressed());  // held: the script's key
  EXPECT_EQ(runtime::ReadKey(), 'a');
  EXPECT_TRUE(runtime::QuitRequested());  // kept, not forgotten
  runtime::HoldQuitRequests(false);
  EXPECT_TRUE(runtime::KeyPressed());  // no handler: one Esc
  EXPECT_EQ(runtime::ReadKey(), 27);
  EXPECT_EQ(runtime::ReadKey(), 'b');
  runtime::ClearQuitRequest();

  int handled = 0;
  runtime::SetQuitHandler([&handled] {
    ++handled;
    runtime::ClearQuitRequest();
  });
  runtime::HoldQuitRequests(true);
  runtime::RequestQuit();
  EXPECT_THROW(runtime::KeyPressed(), backends::ScriptExhausted);
  EXPECT_EQ(handled, 0);
  runtime::HoldQuitRequests(false);
  // The handler runs at this look for a key (a real one does not return).
  EXPECT_THROW(runtime::KeyPressed(), backends::ScriptExhausted);
  EXPECT_EQ(handled, 1);
  runtime::SetQuitHandler(nullptr);
  runtime::ReleaseBackend();
}

}  // namespace

namespace {

TEST(Keyboard, DiscardingKeysAfterTheZeroKeepsTheScanCode) {
  auto b = Make("burst ab\nkey UP\n");
  ASSERT_TRUE(b);
  runtime::InstallBackend(std::move(b));
  EXPECT_EQ(runtime::ReadKey(), 'a');
  runtime::DiscardKeys();  // drops the 'b' typed ahead
  EXPECT_EQ(runtime::ReadKey(), 0);
  runtime::DiscardKeys();  // the scan code is not typed ahead: it belongs to the key read
  EXPECT_TRUE(runtime::KeyPressed());
  EXPECT_EQ(runtime::ReadKey(), 72);
  EXPECT_THROW(runtime::KeyPressed(), backends::ScriptExhausted);
  runtime::ReleaseBackend();
}

}  // namespace
