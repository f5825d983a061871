// Cost of the menu's per-frame progress display on the real menu scene, headless: the step alone
// with every icon in play (146 activations and the text), the step on a fresh table, and a whole
// engine frame of the menu.
#include <benchmark/benchmark.h>

#include <memory>

#include "menu/main_menu_manager.hpp"
#include "menu/menu_scripts.hpp"
#include "platform/engine.hpp"
#include "platform/store/memory_store.hpp"
#include "progress/progress_scripts.hpp"
#include "progress/progress_table.hpp"

namespace {

struct MenuBench {
  ScriptRegistry reg;
  Log log;
  MemoryStore store;
  std::unique_ptr<Engine> engine;

  explicit MenuBench(bool everyIcon) {
    log.setEcho(false);
    registerProgressScripts(reg);
    registerMenuScripts(reg);
    engine = std::make_unique<Engine>(reg, log);
    engine->setAssetRoot(STARLANE_TEST_ASSETS);
    engine->setBuildList({"scenes/menu.json"});
    engine->setStore(&store);
    progress::resetForTests();
    if (everyIcon) {
      progress::Table& t = progress::table();
      t.starsNumber = 90;
      t.defineLevel = 30;
      for (auto& r : t.rounds) {
        r.stars = 3;
        r.win = true;
      }
    }
    engine->loadSceneNow(0);
    engine->frame(1.0f / 60.0f);  // start step and first display
  }
  MainMenuManager& manager() {
    Scene& s = engine->scene();
    return static_cast<MainMenuManager&>(*s.get(s.findPath("MenuManager"))->scripts.at(0));
  }
};

void BM_MenuDisplayEveryIcon(benchmark::State& state) {
  MenuBench b(true);
  MainMenuManager& m = b.manager();
  for (auto _ : state) m.Update();
  if (b.log.errorCount() != 0) state.SkipWithError("the display step failed");
}
BENCHMARK(BM_MenuDisplayEveryIcon);

void BM_MenuDisplayFreshTable(benchmark::State& state) {
  MenuBench b(false);
  MainMenuManager& m = b.manager();
  for (auto _ : state) m.Update();
}
BENCHMARK(BM_MenuDisplayFreshTable);

void BM_MenuHeadlessFrame(benchmark::State& state) {
  MenuBench b(true);
  for (auto _ : state) b.engine->frame(1.0f / 60.0f);
}
BENCHMARK(BM_MenuHeadlessFrame);

}  // namespace

BENCHMARK_MAIN();
