// MovingCrasher: a spawner that releases a copy of a block template at once and then at a fixed
// interval, at its spawn point.
#pragma once
#include <vector>

#include "platform/script.hpp"

class MovingCrasher : public ScriptBase<MovingCrasher> {
 public:
  ObjectRef blockObjet;
  ObjectRef spawnPoint;
  float spawnTimeBlock = 0.0f;

  void Prepare() override;
  void Start() override;
  // Called by the engine's timed calls, by this name.
  void SpawnBlock();

 private:
  // Handles of the copies released so far, to count the live ones; never used to reach them.
  std::vector<ObjectRef> live_;
  bool capLogged_ = false;
  // The most copies alive at once: those released while one drives to the nearest remover
  // (DestroyerObjects) ahead of the spawn point, or the cap when nothing removes them.
  size_t mostAlive() const;
};
