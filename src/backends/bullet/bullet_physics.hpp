// The Bullet backend of the physics service: bodies follow the scene's collider objects, scripted
// moves of dynamic bodies are swept so thin walls and gates are never jumped, and each step reports
// trigger enter/exit and collision-enter in a stable order.
#pragma once
#include <cstdio>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/physics/physics.hpp"

class BulletPhysics : public Physics {
 public:
  BulletPhysics();
  ~BulletPhysics() override;
  BulletPhysics(const BulletPhysics&) = delete;
  BulletPhysics& operator=(const BulletPhysics&) = delete;

  void reset() override;
  void step(Scene& scene, float dt, std::vector<PhysicsEvent>& events) override;
  void reserve(size_t bodies, size_t slots) override;

  // World gravity in units/s^2 (default (0, -9.81, 0)); applies to the current and later worlds.
  void setGravity(const glm::vec3& g);
  // Longest internal sub-step; a frame is split into equal sub-steps no longer than this.
  void setMaxSubStep(float seconds);
  // Bodies currently in the world (for tests and benchmarks).
  size_t bodyCount() const;
  // Writes what Bullet is asked to do, step by step, as text lines to `out` (null: stop): bodies
  // built and removed, poses set, sub-steps run. bench/floors/bullet_floor replays it on a bare
  // Bullet world, the floor that the game's headless frame is measured against. The lines are
  // kept in memory and written when the trace is stopped or moved to another file (or the
  // physics is destroyed), so that writing them is not counted in the frames it describes.
  void setTrace(std::FILE* out);

 private:
  struct World;
  std::unique_ptr<World> w_;
};
