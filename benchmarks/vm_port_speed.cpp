// Time per byte read and per 36-byte clear (ClearDataArea(35), with its 36 pauses of 20 ms) in
// real time, on the port back end that KSTX_BENCH_PORT names as --port does (default sim). With
// sim a unit is made in a folder of its own; any other port needs a unit on it already and
// Port.num in the current folder. benchmarks/ppdev_vm_bench.sh runs it in the test VM on both.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "link/unit.h"
#include "link/unit_link.h"
#include "platform/port.h"
#include "real_clock.h"
#include "runtime/system.h"
#include "shell/port_open.h"
#include "sim/units.h"

namespace {

// The port of KSTX_BENCH_PORT with a unit on it, as the program has it after start-up.
class BenchPort {
 public:
  BenchPort() {
    const char* kind = std::getenv("KSTX_BENCH_PORT");
    const std::string port = kind && *kind ? kind : "sim";
    if (port == "sim") {
      std::string templ = (std::filesystem::temp_directory_path() / "kstx-bench-XXXXXX").string();
      if (::mkdtemp(templ.data()) == nullptr) std::abort();
      dir_ = templ;
      sim::UnitsFolder(dir_).SaveImage("B", sim::FactoryImage(1), nullptr);
      sim::PlugUnit(dir_, "B", nullptr);
    }
    std::string error;
    auto backend = shell::OpenPortBackend(port, dir_, &error);
    if (!backend) {
      std::fprintf(stderr, "vm_port_speed: %s\n", error.c_str());
      std::exit(1);
    }
    link = std::make_unique<unit_link::UnitLink>(std::move(backend));
    runtime::InstallBackend(std::make_unique<RealClock>());
    link->SelectPort(1);
    link->ResetBus();
  }
  ~BenchPort() {
    link->ReleaseBus();
    link->Release();
    runtime::ReleaseBackend();
    link.reset();
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  BenchPort(const BenchPort&) = delete;
  BenchPort& operator=(const BenchPort&) = delete;
  std::unique_ptr<unit_link::UnitLink> link;

 private:
  std::string dir_;
};

void BM_ReadMemoryByte(benchmark::State& state) {
  BenchPort port;
  for (auto _ : state) benchmark::DoNotOptimize(port.link->ReadMemoryByte(126));
}
BENCHMARK(BM_ReadMemoryByte)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_ClearDataArea35(benchmark::State& state) {
  BenchPort port;
  for (auto _ : state) unit_link::ClearDataArea(*port.link, 35);
}
BENCHMARK(BM_ClearDataArea35)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
