// Memory transactions per second on the simulated unit (CPU time), with the port accesses each
// one makes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>

#include <stdlib.h>

#include "link/unit_link.h"
#include "platform/port.h"
#include "sim/sim_port.h"
#include "sim/units.h"

namespace {

// Counts the accesses that pass through to the simulated port.
class CountingPort : public platform::PortBackend {
 public:
  explicit CountingPort(std::unique_ptr<platform::PortBackend> inner) : inner_(std::move(inner)) {}
  std::string Name() const override { return inner_->Name(); }
  void WriteData(uint16_t p, uint8_t v) override {
    ++accesses;
    inner_->WriteData(p, v);
  }
  uint8_t ReadStatus(uint16_t p) override {
    ++accesses;
    return inner_->ReadStatus(p);
  }
  void Pause(int ms) override { inner_->Pause(ms); }
  uint64_t accesses = 0;

 private:
  std::unique_ptr<platform::PortBackend> inner_;
};

class SimUnit {
 public:
  SimUnit() {
    std::string templ = (std::filesystem::temp_directory_path() / "kstx-bench-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    dir_ = templ;
    sim::UnitsFolder(dir_).SaveImage("B", sim::FactoryImage(1), nullptr);
    sim::PlugUnit(dir_, "B", nullptr);
    auto port = std::make_unique<CountingPort>(std::make_unique<sim::SimPort>(dir_));
    port_ = port.get();
    link.emplace(std::move(port));
    link->SelectPort(1);
    link->ResetBus();
  }
  ~SimUnit() {
    link.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  CountingPort* port_;
  std::optional<unit_link::UnitLink> link;

 private:
  std::string dir_;
};

void Report(benchmark::State& state, const CountingPort& port, uint64_t before) {
  const auto n = static_cast<double>(state.iterations());
  state.counters["accesses_per_transaction"] = static_cast<double>(port.accesses - before) / n;
  state.counters["transactions_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
}

void BM_ReadMemoryByte(benchmark::State& state) {
  SimUnit unit;
  const uint64_t before = unit.port_->accesses;
  for (auto _ : state) benchmark::DoNotOptimize(unit.link->ReadMemoryByte(126));
  Report(state, *unit.port_, before);
}
BENCHMARK(BM_ReadMemoryByte);

void BM_ReadMemoryWord(benchmark::State& state) {
  SimUnit unit;
  const uint64_t before = unit.port_->accesses;
  for (auto _ : state) benchmark::DoNotOptimize(unit.link->ReadMemoryWord(126));
  Report(state, *unit.port_, before);
}
BENCHMARK(BM_ReadMemoryWord);

// The write itself, with its image stored in the unit file; no back end is installed, so the
// 20 ms pause costs nothing here (the real-time benchmark measures it).
void BM_WriteMemoryByte(benchmark::State& state) {
  SimUnit unit;
  const uint64_t before = unit.port_->accesses;
  uint8_t v = 0;
  for (auto _ : state) unit.link->WriteMemoryByte(60, v++);
  Report(state, *unit.port_, before);
}
BENCHMARK(BM_WriteMemoryByte);

}  // namespace

BENCHMARK_MAIN();
