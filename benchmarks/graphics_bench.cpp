// Drawing speed of the graphics surface: a screen cleared and filled with 50 lines of text
// should take well under a millisecond.
#include <benchmark/benchmark.h>

#include <string>

#include "surface/graphics.h"

static void ClearAndFiftyTextLines(benchmark::State& state) {
  gfx::ResetSurface();
  gfx::SetGraphMode(gfx::kDriverMode);
  const std::string line = "Cursor to highlight required option  0123456789 ABCDEFGHIJKLMNOPQRS";
  for (auto _ : state) {
    gfx::SetFillStyleSolid(7);
    gfx::Bar(0, 0, gfx::kMaxX, gfx::kMaxY);
    gfx::SetColor(0);
    for (int i = 0; i < 50; ++i) gfx::OutTextXY(8, i * 9, line);
    benchmark::DoNotOptimize(gfx::Framebuffer().data());
  }
  state.SetLabel("goal: under 1 ms a frame");
}
BENCHMARK(ClearAndFiftyTextLines)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
