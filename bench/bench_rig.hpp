// A round played in-process the way the headless program plays it: the real script registry,
// Bullet, the null renderer, the autopilot at the controls. Shared by the frame and allocation
// benchmarks.
#pragma once
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/game_scripts.hpp"
#include "backends/bullet/bullet_physics.hpp"
#include "menu/round_launch.hpp"
#include "platform/engine.hpp"
#include "platform/render/renderer.hpp"
#include "platform/scene_loader.hpp"
#include "platform/store/memory_store.hpp"
#include "progress/progress_table.hpp"
#include "round/color_gun_changer.hpp"
#include "round/player_controller.hpp"
#include "support/fire_pilot.hpp"

namespace benchrig {

inline constexpr float kStep = 1.0f / 60.0f;

using Pilot = testsupport::FirePilot;

struct RoundRig {
  ScriptRegistry registry;
  Log log;
  MemoryStore store;
  BulletPhysics physics;
  NullRenderer renderer;
  Pilot pilot;
  std::unique_ptr<Engine> engine;
  int buildIndex = 1;

  // `buildList` empty: the shipped build list.
  RoundRig(const std::vector<std::string>& buildList, int index) : buildIndex(index) {
    log.setEcho(false);
    registerGameScripts(registry);
    engine = std::make_unique<Engine>(registry, log);
    engine->setStore(&store);
    engine->setPhysics(&physics);
    engine->setRenderer(&renderer);
    engine->setInputSource(&pilot);
    engine->setAssetRoot(STARLANE_TEST_ASSETS);
    if (buildList.empty()) engine->loadBuildList();
    else engine->setBuildList(buildList);
    launch();
  }

  // Loads the round as its menu button does and plays until the go button has been taken.
  void launch() {
    progress::resetForTests();
    const int level = progress::levelOf(buildIndex - 1);
    const int round = progress::roundOf(buildIndex - 1);
    menu::launchRound(*engine, level, round, buildIndex);
    engine->clearPendingScene();
    engine->loadSceneNow(buildIndex);
    // The first frame runs the start steps (the manager stops time behind the go button).
    frame();
    for (int i = 0; i < 10 && engine->timeScale() == 0.0f; ++i) frame();
  }

  // Shows and arms the gun as a gun gate would, in the colour `colour`.
  void armGun(const std::string& colour) {
    ColorGunChanger::gunColorName = colour;
    PlayerController::boolGun = true;
  }

  void frame() { engine->frame(kStep); }
  bool ended() const { return progress::table().finish || progress::table().gameOverBool; }
};

// Live copies named `name` (the template they are made from is not one).
inline int countNamed(const Scene& scene, const std::string& name) {
  int n = 0;
  for (ObjectRef r : scene.order())
    if (const Object* o = scene.get(r); o && !o->isTemplate && o->name == name) ++n;
  return n;
}

// The round of the shipped build list whose play costs the most per frame: each round is played by
// the autopilot for up to `frames` frames and timed as a whole.
struct Busiest {
  int buildIndex = 1;
  double msPerFrame = 0.0;
  std::string file;
};

// Build indices of the shipped rounds, each scene file once (the first index that names it).
inline std::vector<int> distinctRounds(const std::vector<std::string>& list) {
  std::vector<int> out;
  for (int i = 1; i < static_cast<int>(list.size()); ++i)
    if (std::find(list.begin() + 1, list.begin() + i, list[i]) == list.begin() + i) out.push_back(i);
  return out;
}

inline Busiest findBusiestRound(int frames) {
  Busiest best;
  const std::vector<std::string> list = readBuildList(STARLANE_TEST_ASSETS);
  for (const int i : distinctRounds(list)) {
    RoundRig rig({}, i);
    const auto t0 = std::chrono::steady_clock::now();
    int n = 0;
    for (; n < frames && !rig.ended(); ++n) rig.frame();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double per = n > 0 ? ms / n : 0.0;
    if (per > best.msPerFrame) best = {i, per, list[i]};
  }
  return best;
}

}  // namespace benchrig
