// One whole headless frame (input, scripts, Bullet, null renderer, end of frame) in two loads: the
// test round with the gun firing and about 200 rounds of ammunition in flight, and the round of the
// build list that costs the most per frame, in steady play under the autopilot.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench_rig.hpp"
#include "round/gun_script.hpp"

namespace {

using benchrig::RoundRig;

// The gun's ammunition template, as the scene gives it to the gun.
ObjectRef ammoTemplate(RoundRig& rig) {
  Scene& scene = rig.engine->scene();
  const Object* gun = scene.get(scene.findPath("Ball/Gun"));
  if (!gun) return {};
  for (const auto& s : gun->scripts)
    if (auto* g = dynamic_cast<GunScript*>(s.get())) return g->ammo;
  return {};
}

// Brings the rounds in flight up to `ammo`: the held gun alone keeps fewer in the air, because
// many hit the course early. The extra ones leave the ball climbing in a fan, so they stay aloft
// for their whole life.
void topUpAmmo(RoundRig& rig, int ammo, double& seen) {
  Scene& scene = rig.engine->scene();
  const int have = benchrig::countNamed(scene, "Ammo");
  seen = have;
  const ObjectRef source = ammoTemplate(rig);
  const ObjectRef ball = scene.findPath("Ball");
  if (!scene.alive(source) || !scene.alive(ball)) return;
  const glm::vec3 ballAt = scene.world(ball).position;
  // Apart from each other (they would hit one another) and pointing steeply up.
  const glm::quat up = glm::angleAxis(-1.2f, glm::vec3(1, 0, 0));
  for (int i = have; i < ammo; ++i) {
    const glm::vec3 offset(static_cast<float>(i % 16) * 0.6f - 4.5f, 3.0f + static_cast<float>(i % 7) * 0.6f, 0.0f);
    rig.engine->instantiate(source, ballAt + offset, up);
  }
}

// Relaunches the round, arms the gun and holds "Fire" (time not measured).
void startFiring(RoundRig& rig) {
  rig.launch();
  rig.armGun("blue");
  rig.pilot.holdFire = true;
  double seen = 0;
  for (int i = 0; i < 120; ++i) {
    rig.frame();
    topUpAmmo(rig, 200, seen);
  }
}

void BM_TestRoundFrameWith200Ammo(benchmark::State& state) {
  RoundRig rig({"scenes/menu.json", "scenes/test_round.json"}, 1);
  startFiring(rig);
  long frames = 0;
  long samples = 0;
  double ammoSum = 0;
  for (auto _ : state) {
    rig.frame();
    // Every few frames count the rounds in flight and top them up; start over when the ball has
    // finished or died.
    if ((++frames & 3) == 0) {
      state.PauseTiming();
      double seen = 0;
      topUpAmmo(rig, 202, seen);
      ammoSum += seen;
      ++samples;
      if (rig.ended()) startFiring(rig);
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
