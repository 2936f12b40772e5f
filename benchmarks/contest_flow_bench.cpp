// The contest screens on simulated units, in this process.
//
// BM_ThirtyUnitContestCpu: a new list of 30 units registered, a combat round, and all 30
// collected, on a virtual clock. The manual time is the CPU time of registration plus collection
// (the round is not counted); the goal is under 2 s.
//
// BM_OneRegistrationRealTime: one unit registered into a list in real time. The counter "ratio"
// is its wall time over the sum of the pauses it asks for (the write pauses, the screen frame's
// waits and the acknowledge signals); the pauses dominate, so the ratio stays close to 1.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "contest/contest_record.h"
#include "contest_screens/collection.h"
#include "contest_screens/registration.h"
#include "link/unit_link.h"
#include "platform/port.h"
#include "pointer/pointer.h"
#include "records/settings.h"
#include "runtime/system.h"
#include "sim/sim_port.h"
#include "sim/units.h"

namespace {

// Keys for the screens, each after an optional plug of a simulated unit; delays either pass on
// a virtual clock or sleep. Adds up every pause the program asks for.
class ScriptedUnits : public platform::NullBackend {
 public:
  struct Step {
    std::string plug;  // "" : none
    uint8_t key;
  };
  ScriptedUnits(std::string units, bool real_time)
      : units_(std::move(units)), real_time_(real_time) {}
  std::deque<Step> steps;
  uint64_t paused_ms = 0;

  std::string Name() const override { return "bench"; }
  bool KeyPressed() override { return !steps.empty(); }
  uint8_t ReadKey() override {
    if (steps.empty()) std::abort();  // the screens wanted more keys than the run gives
    const Step step = steps.front();
    steps.pop_front();
    if (!step.plug.empty()) sim::PlugUnit(units_, step.plug, nullptr);
    return step.key;
  }
  void Delay(int ms) override {
    if (ms <= 0) return;
    paused_ms += static_cast<uint64_t>(ms);
    if (real_time_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else {
      virtual_ms_ += static_cast<uint64_t>(ms);
    }
  }
  uint64_t Milliseconds() override {
    if (!real_time_) return virtual_ms_;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
  }
  platform::DateTime Now() override { return {2026, 6, 13, 6, 10, 30, 0, 0}; }

 private:
  std::string units_;
  bool real_time_;
  uint64_t virtual_ms_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A contest folder made the current directory: an empty contest, counter 0, and n named units.
class BenchContest {
 public:
  BenchContest(int n, bool real_time) {
    old_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "kstx-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    std::filesystem::current_path(dir_);
    std::filesystem::create_directory("units");
    const sim::UnitsFolder units("units");
    for (int i = 1; i <= n; ++i) {
      sim::Image image = sim::FactoryImage(static_cast<int16_t>(1000 + i));
      const std::string name = "Pilot " + std::to_string(i);
      image[55] = 170;
      image[56] = static_cast<uint8_t>(name.size());
      for (size_t c = 0; c < name.size(); ++c) image[57 + c] = static_cast<uint8_t>(name[c]);
      units.SaveImage("u" + std::to_string(i), image, nullptr);
    }
    std::ofstream("TFile.num") << "0";
    contest::CurrentContest = contest::ContestRecord{};
    contest::SaveContestRecord();
    records::CurrentRules = records::RulesRecord{10, 200, -25, 25, 3, 25, 25, 50};

    auto backend = std::make_unique<ScriptedUnits>("units", real_time);
    backend_ = backend.get();
    runtime::InstallBackend(std::move(backend));
    link_ = std::make_unique<unit_link::UnitLink>(std::make_unique<sim::SimPort>("units"));
    pointer::PointerModuleStart();
    pointer::PreparePointer();
    link_->SelectPort(1);
    link_->ResetBus();
    backend_->paused_ms = 0;  // only the screens' own pauses count
  }
  ~BenchContest() {
    runtime::ReleaseBackend();
    link_.reset();
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScriptedUnits& Units() { return *backend_; }
  unit_link::UnitLink& Link() { return *link_; }

 private:
  std::filesystem::path old_, dir_;
  ScriptedUnits* backend_ = nullptr;
  std::unique_ptr<unit_link::UnitLink> link_;
};

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_ThirtyUnitContestCpu(benchmark::State& state) {
  for (auto _ : state) {
    BenchContest contest(30, /*real_time=*/false);
    auto& steps = contest.Units().steps;
    for (int i = 1; i <= 30; ++i) steps.push_back({"u" + std::to_string(i), platform::kKeyEnter});
    steps.push_back({"", platform::kKeyEsc});  // the full-list band
    double cpu = CpuSeconds();
    contest_screens::RegisterPilots(contest.Link(), contest_screens::RegistrationMode::New);
    cpu = CpuSeconds() - cpu;

    sim::FlyRound("units", 4242, nullptr, nullptr);
    for (int i = 1; i <= 30; ++i) steps.push_back({"u" + std::to_string(i), platform::kKeyEnter});
    steps.push_back({"", platform::kKeyEsc});  // "ALL DATA DOWNLOADED"
    steps.push_back({"", platform::kKeyEsc});  // the results screen
    const double start = CpuSeconds();
    contest_screens::CollectResults(contest.Link());
    cpu += CpuSeconds() - start;
    if (contest::CurrentContest.PilotCount != 30 || !steps.empty())
      state.SkipWithError("contest did not run");
    state.SetIterationTime(cpu);
  }
}
BENCHMARK(BM_ThirtyUnitContestCpu)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_OneRegistrationRealTime(benchmark::State& state) {
  double wall = 0;
  uint64_t paused = 0;
  for (auto _ : state) {
    BenchContest contest(1, /*real_time=*/true);
    auto& steps = contest.Units().steps;
    steps.push_back({"u1", platform::kKeyEnter});
    steps.push_back({"", platform::kKeyEsc});  // close the list
    steps.push_back({"", platform::kKeyEsc});  // the closing band
    const auto t0 = std::chrono::steady_clock::now();
    contest_screens::RegisterPilots(contest.Link(), contest_screens::RegistrationMode::Add);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    paused += contest.Units().paused_ms;
    if (contest::CurrentContest.PilotCount != 1) state.SkipWithError("the unit was not registered");
  }
  state.counters["pauses_ms"] =
      static_cast<double>(paused) / static_cast<double>(state.iterations());
  state.counters["ratio"] = wall * 1000.0 / static_cast<double>(paused);
}
BENCHMARK(BM_OneRegistrationRealTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
