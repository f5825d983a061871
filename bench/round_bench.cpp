// Per-frame cost of the round manager over the 30 round records, and of a whole headless frame
// of the test round on Bullet while the ball is running.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/autopilot.hpp"
#include "backends/bullet/bullet_physics.hpp"
#include "platform/engine.hpp"
#include "platform/store/memory_store.hpp"
#include "progress/progress_table.hpp"
#include "round/manager.hpp"
#include "round/round_scripts.hpp"

namespace {

struct RoundRig {
  ScriptRegistry registry;
  Log log;
  MemoryStore store;
  BulletPhysics physics;
  std::unique_ptr<Engine> engine;

  explicit RoundRig(bool withPhysics) {
    log.setEcho(false);
    registerRoundScripts(registry);
    registerRoute(registry);
    engine = std::make_unique<Engine>(registry, log);
    engine->setStore(&store);
    if (withPhysics) engine->setPhysics(&physics);
    engine->setAssetRoot(STARLANE_TEST_ASSETS);
    // The test round at build index 1, whatever the rounds of the shipped build list become.
    engine->setBuildList({"scenes/menu.json", "scenes/test_round.json"});
    progress::resetForTests();
    progress::record(2, 7).active = true;
    progress::record(2, 7).stars = 2;
    progress::record(2, 7).starBool[0] = 1;
    engine->loadSceneNow(1);
    engine->frame(1.0f / 60);
  }
  void go() {
    engine->pressButton("HUD/GoButton");
    engine->frame(1.0f / 60);
  }
};

void BM_ManagerFrame(benchmark::State& state) {
  RoundRig rig(false);
  Scene& scene = rig.engine->scene();
  Script& manager = *scene.get(scene.findPath("HUD"))->scripts.at(0);
  for (auto _ : state) manager.Update();
  benchmark::DoNotOptimize(progress::g_table.starsNumber);
}
BENCHMARK(BM_ManagerFrame);

void BM_TestRoundFrameOnBullet(benchmark::State& state) {
  auto rig = std::make_unique<RoundRig>(true);
  rig->go();
  int frames = 0;
  for (auto _ : state) {
    rig->engine->frame(1.0f / 60);
    // A play of the round lasts about 1300 frames: start over before the ball stands at the end.
    if (++frames == 1200) {
      state.PauseTiming();
      rig = std::make_unique<RoundRig>(true);
      rig->go();
      frames = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_TestRoundFrameOnBullet);

}  // namespace

BENCHMARK_MAIN();
