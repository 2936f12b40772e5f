#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "runtime/system.h"
#include "screen/frame.h"
#include "screen/text_input.h"
#include "surface/graphics.h"

namespace {

using platform::DosKey;
using platform::KeyOffer;

// Keys from a list; every offer the program makes, and the offer in force at each key read.
class OfferRecorder : public platform::NullBackend {
 public:
  explicit OfferRecorder(std::vector<uint8_t> keys) : keys_(keys.begin(), keys.end()) {}
  bool KeyPressed() override { return !keys_.empty(); }
  uint8_t ReadKey() override {
    at_reads.push_back(runtime::OfferedKeys());
    if (keys_.empty()) return platform::kKeyEsc;
    const uint8_t k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void OfferKeys(const KeyOffer& offer) override { offers.push_back(offer); }

  std::vector<KeyOffer> offers;    // as the back end was told
  std::vector<KeyOffer> at_reads;  // in force at each read of a key

 private:
  std::deque<uint8_t> keys_;
};

struct Recorded {
  OfferRecorder* backend;
  ~Recorded() { runtime::ReleaseBackend(); }
};

Recorded Install(std::vector<uint8_t> keys) {
  auto b = std::make_unique<OfferRecorder>(std::move(keys));
  OfferRecorder* raw = b.get();
  runtime::InstallBackend(std::move(b));
  return {raw};
}

KeyOffer Text(KeyOffer o, uint8_t first, uint8_t last) {
  o.text_first = first;
  o.text_last = last;
  return o;
}

// Each wait offers the keys it takes while it reads them, and nothing once it is over.
TEST(KeysTaken, EachWaitOffersTheKeysItTakesWhileItReads) {
  const struct {
    const char* name;
    std::vector<uint8_t> keys;
    std::function<void()> wait;
    KeyOffer offered;
  } cases[] = {
      {"Enter or Esc",
       {'x', 0, 72, 27},
       [] {
         EXPECT_EQ(screen::ReadKeyAmong({platform::kKeyEnter, platform::kKeyEsc}), 27);
       },
       {{platform::kKeyEnter, platform::kKeyEsc}}},
      {"R, taken in either case",
       {'q', 'r'},
       [] { EXPECT_EQ(screen::ReadKeyAmong({'R'}), 'R'); },
       {{'R'}}},
      {"a line of text",
       {'A', 13},
       [] {
         std::string text;
         bool ok = false;
         surface::SetGraphMode(surface::kDriverMode);
         screen::TextLineInput(100, 100, text, ok);
         EXPECT_EQ(text, "A");
       },
       Text({{platform::kKeyEnter, platform::kKeyEsc, platform::kKeyBackspace}}, ' ', 'z')},
  };
  for (const auto& c : cases) {
    surface::ResetSurface();
    const Recorded r = Install(c.keys);
    c.wait();
    ASSERT_FALSE(r.backend->at_reads.empty()) << c.name;
    for (const KeyOffer& o : r.backend->at_reads) EXPECT_EQ(o, c.offered) << c.name;
    ASSERT_EQ(r.backend->offers.size(), 2u) << c.name;
    EXPECT_EQ(r.backend->offers[0], c.offered) << c.name;
    EXPECT_EQ(r.backend->offers[1], KeyOffer{}) << c.name << ": still offered after the wait";
  }
  surface::ResetSurface();
}

// A wait inside another (a connection check's report inside registration) offers its own keys;
// the outer wait's come back when it ends.
TEST(KeysTaken, AnInnerWaitGivesTheOuterOfferBack) {
  const Recorded r = Install({'R'});
  {
    const screen::KeysTaken outer({platform::kKeyEnter, platform::kKeyEsc});
    screen::ReadKeyAmong({'R', 'S'});
    EXPECT_EQ(runtime::OfferedKeys(), (KeyOffer{{platform::kKeyEnter, platform::kKeyEsc}}));
  }
  EXPECT_EQ(runtime::OfferedKeys(), KeyOffer{});
  const std::vector<KeyOffer> want = {{{platform::kKeyEnter, platform::kKeyEsc}},
                                      {{'R', 'S'}},
                                      {{platform::kKeyEnter, platform::kKeyEsc}},
                                      {}};
  EXPECT_EQ(r.backend->offers, want);
}

}  // namespace
