// kstx collecting while kstx-sim flies rounds among the same simulated units, over and over:
// every write kstx stores in a unit is still there afterwards. Without the units lock a round
// that read the images before a write and saved them after it took the write back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "contest_screens/contest_flow_support.h"

namespace {

using flow::Script;
using kstx_test::Quote;

constexpr int kUnits = 5;
constexpr int kCollections = 25;

// `kstx-sim fly` again and again in the contest folder until the file "stop-flying" appears.
class FlyingAllTheTime {
 public:
  explicit FlyingAllTheTime(const flow::ContestFolder& f) : stop_(f.Path("stop-flying")) {
    const std::string loop = "cd " + Quote(f.Dir()) + " && while [ ! -e stop-flying ]; do " +
                             Quote(kstx_test::BuildDir() + "/kstx-sim") +
                             " --sim-dir=units fly >/dev/null || exit 1; done";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // The exit status of the loop: 0 when every round flew.
  int Stop() {
    kstx_test::WriteFile(stop_, "");
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~FlyingAllTheTime() {
    if (pid_ > 0) Stop();
  }

 private:
  std::string stop_;
  pid_t pid_ = -1;
};

TEST(UnitsShared, RoundsFlownDuringCollectionsLoseNoWriteOfKstx) {
  flow::ContestFolder f;
  flow::MakeUnits(f, kUnits);
  Script registration;
  registration.NewList().Register(flow::Units(1, kUnits)).CloseList();
  auto r = f.Kstx(registration.Quit());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string rules = flow::RulesBlockFor(flow::ReadFile(f.Path("Rules.dat")));

  FlyingAllTheTime flying(f);
  for (int round = 1; round <= kCollections; ++round) {
    SCOPED_TRACE("collection " + std::to_string(round));
    // A round flown between the download's two reads makes them differ: the unit is refused
    // ("No response") and read again. After each unit the script says R and Enter three times:
    // at the next prompt that reads the unit just collected, which is refused as the wrong unit
    // and left with R, so the keys change nothing there.
    Script collection;
    collection.Choose(3);
    for (const std::string& unit : flow::Units(1, kUnits)) {
      collection.Plug(unit).Key("ENTER");
      for (int retry = 0; retry < 3; ++retry) collection.Key("R").Key("ENTER");
      collection.Key("R");
    }
    collection.FinishCollection();
    // A seed of its own for each collection, so that each gives the units a new session code.
    r = f.Kstx(collection.Quit(), "--seed=" + std::to_string(100 + round));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Each unit was given the next contest's session code and the rules; a round flown since
    // changes neither.
    const int16_t code = flow::LoadContest(f).SessionCode();
    for (int u = 1; u <= kUnits; ++u) {
      const flow::Image image = flow::LoadUnit(f, "u" + std::to_string(u));
      ASSERT_EQ(flow::Word(image, 36), code) << "u" << u << " lost its session code";
      ASSERT_EQ(flow::RulesBlockOf(image), rules) << "u" << u << " lost its rules";
    }
  }
  EXPECT_EQ(flying.Stop(), 0);
}

}  // namespace
