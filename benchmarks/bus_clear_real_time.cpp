// ClearDataArea(35) in real time on the simulated unit against its mandatory pauses
// (36 writes x 20 ms = 720 ms). The counter "ratio" is wall time over 720 ms; the goal is under
// 1.05.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "link/unit.h"
#include "link/unit_link.h"
#include "platform/port.h"
#include "real_clock.h"
#include "runtime/system.h"
#include "sim/sim_port.h"
#include "sim/units.h"

namespace {

void BM_ClearDataArea35RealTime(benchmark::State& state) {
  std::string templ = (std::filesystem::temp_directory_path() / "kstx-bench-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) std::abort();
  const std::string dir = templ;
  sim::UnitsFolder(dir).SaveImage("B", sim::FactoryImage(1), nullptr);
  sim::PlugUnit(dir, "B", nullptr);
  auto link = std::make_unique<unit_link::UnitLink>(std::make_unique<sim::SimPort>(dir));
  runtime::InstallBackend(std::make_unique<RealClock>());
  link->SelectPort(1);
  link->ResetBus();
  double total_s = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    unit_link::ClearDataArea(*link, 35);
    total_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["ratio"] = total_s / static_cast<double>(state.iterations()) / 0.720;
  runtime::ReleaseBackend();
  link.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_ClearDataArea35RealTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
