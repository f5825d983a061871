#include "round/moving_crasher.hpp"

void MovingCrasher::Start() { InvokeRepeating("SpawnBlock", 0.0f, spawnTimeBlock); }

// Released copies are left to their own scripts; the spawner keeps no hold on them.
void MovingCrasher::SpawnBlock() {
  const glm::vec3 pos = WorldPosition(spawnPoint);
  const glm::quat rot = WorldRotation(spawnPoint);
  Instantiate(blockObjet, pos, rot);
}
