// The physics service the engine steps each frame: bodies follow the scene's objects, and the
// step reports trigger and collision events naming both objects.
#pragma once
#include <cstddef>
#include <vector>

#include "platform/handle.hpp"

class Scene;

struct PhysicsEvent {
  enum class Type { TriggerEnter, TriggerExit, CollisionEnter };
  Type type = Type::TriggerEnter;
  ObjectRef a;
  ObjectRef b;
};

class Physics {
 public:
  virtual ~Physics() = default;
  // Forget every body: the scene was replaced.
  virtual void reset() = 0;
  // Advance by `dt` scaled seconds (0 allowed: contacts of teleported objects still update), after
  // syncing bodies with the scene (new, removed, inactive objects; transforms moved by scripts).
  virtual void step(Scene& scene, float dt, std::vector<PhysicsEvent>& events) = 0;
  // Room for up to `bodies` bodies at once for objects in slots below `slots`, asked for at a scene
  // load (after reset) so that building the scene and the copies spawned in play allocates nothing.
  virtual void reserve(size_t bodies, size_t slots) {
    (void)bodies;
    (void)slots;
  }
};

// No bodies, no events: for engine tests that drive contacts by hand.
class NullPhysics : public Physics {
 public:
  void reset() override {}
  void step(Scene&, float, std::vector<PhysicsEvent>&) override {}
};
