#include "round/moving_crasher.hpp"

#include <algorithm>

#include "platform/script_host.hpp"

namespace {

// Floors against a scene that would flood itself: a shorter interval than this, or more live copies
// of one spawner than this, is refused and logged once, naming the spawner.
constexpr float kMinSpawnInterval = 0.1f;
constexpr size_t kMaxLiveCopies = 128;

}  // namespace

void MovingCrasher::Start() {
  if (spawnTimeBlock > 0.0f && spawnTimeBlock < kMinSpawnInterval) {
    eng().log().error("spawner '" + scene().pathOf(gameObject) + "': spawnTimeBlock " + std::to_string(spawnTimeBlock) +
                      " s refused: releases must be at least " + std::to_string(kMinSpawnInterval) +
                      " s apart; it releases nothing");
    return;
  }
  live_.reserve(kMaxLiveCopies);
  InvokeRepeating("SpawnBlock", 0.0f, spawnTimeBlock);
}

// Released copies are left to their own scripts; the spawner only counts the ones still there.
void MovingCrasher::SpawnBlock() {
  std::erase_if(live_, [this](ObjectRef r) { return !scene().alive(r); });
  if (live_.size() >= kMaxLiveCopies) {
    if (!capLogged_)
      eng().log().warn("spawner '" + scene().pathOf(gameObject) + "' has " + std::to_string(live_.size()) +
                       " copies in the scene, the most it may keep: it releases no more until some are gone");
    capLogged_ = true;
    return;
  }
  const glm::vec3 pos = WorldPosition(spawnPoint);
  const glm::quat rot = WorldRotation(spawnPoint);
  live_.push_back(Instantiate(blockObjet, pos, rot));
}
