// A back end for benchmarks that time real transfers.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "runtime/system.h"

// Real time and nothing else: delays sleep, the clock is the steady clock.
class RealClock : public platform::NullBackend {
 public:
  std::string Name() const override { return "real-clock"; }
  void Delay(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  uint64_t Milliseconds() override {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start_)
                                     .count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
