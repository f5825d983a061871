// Heap allocations per frame in steady play, counted at malloc so that Bullet's and SQLite's count
// too. Each round of the build list is played through the game's own wiring (SQLite store, Bullet,
// autopilot, null renderer), again with the autopilot's thumb on the on-screen joystick and Fire
// (--autoplay --thumb: fingers landing, dragging and lifting), and the test round also with the gun
// held down.
//
// STARLANE_ALLOC_TRACE=N prints the call stack of the first N allocations made inside the counted
// frames to standard error, to find where they come from.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

#include "app/game.hpp"
#include "bench_rig.hpp"
#include "support/alloc_counter.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int kWarmUpFrames = 120;  // after the go button: the first contacts and copies settle
constexpr int kMeasuredFrames = 600;

// Plays `rig` frame by frame for the benchmark's iterations and reports the allocations per frame.
// A frame in which the round ends is not steady play (the finish runs its save-all): it is left
// out and `restart` starts the round again, off the clock.
template <class Rig, class RestartFn>
void countFrames(benchmark::State& state, Rig& rig, RestartFn&& restart) {
  long allocs = 0;
  long frames = 0;
  for (auto _ : state) {
    const long before = alloc_count::allocations;
    alloc_count::counting = true;
    rig.frame();
    alloc_count::counting = false;
    if (!rig.ended()) {
      allocs += alloc_count::allocations - before;
      ++frames;
      continue;
    }
    state.PauseTiming();
    restart();
    state.ResumeTiming();
  }
  state.counters["allocs/frame"] = frames ? static_cast<double>(allocs) / static_cast<double>(frames) : 0.0;
  state.counters["frames"] = static_cast<double>(frames);
}

// A round of the build list, launched as `--headless --round L-R --autoplay [--thumb]` does.
struct GameRig {
  testsupport::TempDir dir{"starlane-alloc"};
  NullRenderer renderer;
  std::unique_ptr<Game> game;
  int buildIndex;
  bool thumb;

  GameRig(int index, bool withThumb) : buildIndex(index), thumb(withThumb) { relaunch(); }
  void relaunch() {
    progress::resetForTests();
    RunOptions o;
    o.assetRoot = STARLANE_TEST_ASSETS;
    o.dataDir = dir.path;
    o.headless = true;
    o.autoplay = true;
    o.thumb = thumb;
    o.roundLevel = progress::levelOf(buildIndex - 1);
    o.roundNumber = progress::roundOf(buildIndex - 1);
    game = std::make_unique<Game>(o);
    game->log().setEcho(false);
    std::string error;
    if (!game->start(error)) {
      std::fprintf(stderr, "cannot start build index %d: %s\n", buildIndex, error.c_str());
      std::exit(1);
    }
    game->engine().setRenderer(&renderer);
    game->setDeviceInput(nullptr);
    for (int i = 0; i < kWarmUpFrames + 10; ++i) frame();
  }
  void frame() { game->frame(benchrig::kStep); }
  bool ended() const { return progress::table().finish || progress::table().gameOverBool; }
};

void BM_AllocsPerFrameRound(benchmark::State& state, int buildIndex, bool thumb) {
  GameRig rig(buildIndex, thumb);
  countFrames(state, rig, [&] { rig.relaunch(); });
}

void BM_AllocsPerFrameTestRoundFiring(benchmark::State& state) {
  benchrig::RoundRig rig({"scenes/menu.json", "scenes/test_round.json"}, 1);
  const auto start = [&] {
    rig.launch();
    rig.armGun("blue");
    rig.pilot.holdFire = true;
    for (int i = 0; i < kWarmUpFrames; ++i) rig.frame();
  };
  start();
  countFrames(state, rig, start);
  if (rig.log.errorCount() > 0) state.SkipWithError("the engine logged an error");
}

}  // namespace

int main(int argc, char** argv) {
  alloc_count::traceFromEnvironment();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("BM_AllocsPerFrameTestRoundFiring", BM_AllocsPerFrameTestRoundFiring)
      ->Iterations(kMeasuredFrames);
  const std::vector<std::string> list = readBuildList(STARLANE_TEST_ASSETS);
  for (const bool thumb : {false, true})
    for (const int i : benchrig::distinctRounds(list)) {
      const std::string name =
          std::string(thumb ? "BM_AllocsPerFrameThumb/" : "BM_AllocsPerFrame/") + std::to_string(i) + ":" + list[i];
      benchmark::RegisterBenchmark(name.c_str(), BM_AllocsPerFrameRound, i, thumb)
          ->Iterations(kMeasuredFrames)
          ->Unit(benchmark::kMicrosecond);
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
