// Plays a round in-process the way `starlane --headless --round L-R --autoplay` does: the real
// Game wiring (Bullet, the file store in a scratch folder) driven by the autopilot, one fixed
// step per frame, stopping in the frame the round ends.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "app/game.hpp"
#include "app/headless_runner.hpp"
#include "platform/audio/audio.hpp"
#include "platform/render/renderer.hpp"
#include "progress/progress_table.hpp"
#include "support/temp_dir.hpp"

namespace scenetest {

using ScratchDir = testsupport::TempDir;

struct Played {
  RoundResult result = RoundResult::OutOfFrames;
  int stars = 0;
  double seconds = 0.0;
  size_t errors = 0;
  std::string firstError;
};

inline RunOptions roundOptions(int level, int round, const std::filesystem::path& dataDir) {
  RunOptions o;
  o.assetRoot = STARLANE_TEST_ASSETS;
  o.dataDir = dataDir;
  o.headless = true;
  o.roundLevel = level;
  o.roundNumber = round;
  o.autoplay = true;
  return o;
}

// Runs frames until the finish, the game over or `cap` frames; `each` sees every frame.
inline Played playToEnd(Game& game, long cap = kHeadlessFrameCap, const std::function<void(Engine&)>& each = {}) {
  NullRenderer renderer;
  NullAudio audio;
  Engine& engine = game.engine();
  engine.setRenderer(&renderer);
  engine.setAudio(&audio);
  const double start = engine.scaledTime();
  Played p;
  const progress::Table& t = progress::table();
  for (long i = 0; i < cap; ++i) {
    game.frame(game.options().fixedStep);
    if (each) each(engine);
    if (t.finish) {
      p.result = RoundResult::Finish;
      break;
    }
    if (t.gameOverBool) {
      p.result = RoundResult::Lost;
      break;
    }
  }
  engine.setRenderer(nullptr);
  engine.setAudio(nullptr);
  game.commitStore();
  p.seconds = engine.scaledTime() - start;
  for (const auto& e : game.log().entries())
    if (e.level == LogLevel::Error) {
      ++p.errors;
      if (p.firstError.empty()) p.firstError = e.text;
    }
  return p;
}

}  // namespace scenetest
