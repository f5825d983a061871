// One whole headless frame (input, scripts, Bullet, null renderer, end of frame) in two loads: the
// test round with the gun firing and about 200 rounds of ammunition in flight, and the round of the
// build list that costs the most per frame, in steady play under the autopilot.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench_rig.hpp"

namespace {

using benchrig::RoundRig;

// Relaunches the round and fires until `ammo` rounds are in flight (time not measured).
void warmUpFiring(RoundRig& rig, int ammo) {
  rig.launch();
  rig.armGun("blue");
  rig.pilot.holdFire = true;
  for (int i = 0; i < 600 && benchrig::countNamed(rig.engine->scene(), "Ammo") < ammo; ++i) rig.frame();
}

void BM_TestRoundFrameWith200Ammo(benchmark::State& state) {
  RoundRig rig({"scenes/menu.json", "scenes/test_round.json"}, 1);
  warmUpFiring(rig, 200);
  long frames = 0;
  long samples = 0;
  double ammoSum = 0;
  for (auto _ : state) {
    rig.frame();
    // Every 32 frames look at how many rounds fly; start over when the ball has finished or died.
    if ((++frames & 31) == 0) {
      state.PauseTiming();
      ammoSum += benchrig::countNamed(rig.engine->scene(), "Ammo");
      ++samples;
      if (rig.ended()) warmUpFiring(rig, 200);
      state.ResumeTiming();
    }
  }
  state.counters["ammo"] = samples ? ammoSum / samples : 0.0;
  state.counters["objects"] = static_cast<double>(rig.engine->scene().liveCount());
}
BENCHMARK(BM_TestRoundFrameWith200Ammo)->Unit(benchmark::kMicrosecond);

void BM_BusiestRoundFrame(benchmark::State& state, int buildIndex) {
  RoundRig rig({}, buildIndex);
  long frames = 0;
  for (auto _ : state) {
    rig.frame();
    if ((++frames & 31) == 0 && rig.ended()) {
      state.PauseTiming();
      rig.launch();
      state.ResumeTiming();
    }
  }
  state.counters["objects"] = static_cast<double>(rig.engine->scene().liveCount());
  state.counters["bodies"] = static_cast<double>(rig.physics.bodyCount());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const benchrig::Busiest busiest = benchrig::findBusiestRound(900);
  std::printf("busiest round: build index %d (%s), %.3f ms per frame in a first play\n", busiest.buildIndex,
              busiest.file.c_str(), busiest.msPerFrame);
  benchmark::RegisterBenchmark("BM_BusiestRoundFrame", BM_BusiestRoundFrame, busiest.buildIndex)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
