// Drawing speed of the graphics surface: a screen cleared and filled with 50 lines of text
// should take well under a millisecond.
#include <benchmark/benchmark.h>

#include <string>

#include "surface/graphics.h"

static void ClearAndFiftyTextLines(benchmark::State& state) {
  surface::ResetSurface();
  surface::SetGraphMode(surface::kDriverMode);
  const std::string line = "Cursor to highlight required option  0123456789 ABCDEFGHIJKLMNOPQRS";
  for (auto _ : state) {
    surface::SetFillStyleSolid(7);
    surface::Bar(0, 0, surface::kMaxX, surface::kMaxY);
    surface::SetColor(0);
    for (int i = 0; i < 50; ++i) surface::OutTextXY(8, i * 9, line);
    benchmark::DoNotOptimize(surface::Framebuffer().data());
  }
  state.SetLabel("goal: under 1 ms a frame");
}
BENCHMARK(ClearAndFiftyTextLines)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
