// A byte read (ReadMemoryByte) and a 36-byte clear (ClearDataArea(35)) on the simulated unit
// and, when KSTX_BENCH_I2C names an I2C adapter with a memory at 0x50 (the kernel's i2c-stub in
// the test VM: benchmarks/i2c_stub_speed.sh), on the I2C link, in the same run. The pause after
// each write is taken as each port takes it in a headless run: in virtual time on the simulated
// unit, and in real time on a port that says it needs it.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "backends/i2c_port.h"
#include "link/bus.h"
#include "link/unit.h"
#include "platform/port.h"
#include "sim/sim_port.h"
#include "sim/units.h"

namespace {

// Installs the port the benchmark's argument names (0 sim, 1 I2C) with LPT1 chosen and the bus
// idle; false with the reason given to the state when it cannot be had.
bool InstallPortFor(benchmark::State& state, const std::string& units) {
  BusState = BusStateRecord{};
  if (state.range(0) == 0) {
    sim::UnitsFolder(units).SaveImage("B", sim::FactoryImage(1), nullptr);
    sim::PlugUnit(units, "B", nullptr);
    platform::InstallPort(std::make_unique<sim::SimPort>(units, [](const std::string&) {}));
  } else {
    const char* device = std::getenv("KSTX_BENCH_I2C");
    if (device == nullptr) {
      state.SkipWithError("KSTX_BENCH_I2C names no I2C adapter");
      return false;
    }
    auto port = std::make_unique<platform::I2cPort>(platform::MakeKernelI2cDevSystem(), device);
    std::string error;
    if (!port->Open(&error)) {
      state.SkipWithError(error.c_str());
      return false;
    }
    platform::InstallPort(std::move(port));
  }
  SelectPortAddresses(1);
  ResetBus();
  return true;
}

std::string ScratchFolder() {
  std::string templ = (std::filesystem::temp_directory_path() / "kstx-bench-XXXXXX").string();
  if (::mkdtemp(templ.data()) == nullptr) std::abort();
  return templ;
}

void Done(const std::string& units) {
  platform::TakePort();
  std::error_code ec;
  std::filesystem::remove_all(units, ec);
}

void BM_ReadMemoryByte(benchmark::State& state) {
  const std::string units = ScratchFolder();
  if (InstallPortFor(state, units)) {
    int16_t address = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(ReadMemoryByte(address));
      address = static_cast<int16_t>((address + 1) % 128);
    }
  }
  state.SetLabel(state.range(0) == 0 ? "sim" : "i2c");
  Done(units);
}
BENCHMARK(BM_ReadMemoryByte)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ClearDataArea35(benchmark::State& state) {
  const std::string units = ScratchFolder();
  if (InstallPortFor(state, units)) {
    for (auto _ : state) ClearDataArea(35);
  }
  state.SetLabel(state.range(0) == 0 ? "sim" : "i2c");
  Done(units);
}
BENCHMARK(BM_ClearDataArea35)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
