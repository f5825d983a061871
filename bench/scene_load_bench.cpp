// Scene load time: parsing, template merging, object building and reference resolution of the
// largest round scene (the one with the most objects), and of the menu for comparison.
#include <benchmark/benchmark.h>

#include "app/game_scripts.hpp"
#include "platform/scene_loader.hpp"

namespace {

const ScriptRegistry& registry() {
  static ScriptRegistry reg = [] {
    ScriptRegistry r;
    registerGameScripts(r);
    return r;
  }();
  return reg;
}

// The round of the build list whose scene holds the most objects.
const std::string& largestRound() {
  static const std::string file = [] {
    std::string best;
    size_t most = 0;
    const auto scenes = readBuildList(STARLANE_TEST_ASSETS);
    for (size_t i = 1; i < scenes.size(); ++i) {
      const size_t n = loadSceneFile(registry(), STARLANE_TEST_ASSETS, scenes[i])->liveCount();
      if (n > most) {
        most = n;
        best = scenes[i];
      }
    }
    return best;
  }();
  return file;
}

void loadScene(benchmark::State& state, const std::string& file) {
  size_t objects = 0;
  for (auto _ : state) {
    auto scene = loadSceneFile(registry(), STARLANE_TEST_ASSETS, file);
    objects = scene->liveCount();
    benchmark::DoNotOptimize(scene);
  }
  state.SetLabel(file + ", " + std::to_string(objects) + " objects");
}

void BM_LoadLargestRound(benchmark::State& state) { loadScene(state, largestRound()); }
void BM_LoadMenu(benchmark::State& state) { loadScene(state, "scenes/menu.json"); }

BENCHMARK(BM_LoadLargestRound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMenu)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
