// Cost of one physics step on a busy course: ~300 boxes, 200 kinematic ammunition rounds in
// flight and the swept ball, with the boxes static or light dynamic blocks.
#include <benchmark/benchmark.h>

#include "backends/bullet/bullet_physics.hpp"
#include "platform/scene.hpp"
#include "support/collider_box.hpp"

namespace {

constexpr float kCourse = 300.0f;

struct Course {
  Scene scene;
  BulletPhysics physics;
  ObjectRef ball;
  std::vector<ObjectRef> rounds;
  std::vector<PhysicsEvent> events;
  float dt = 1.0f / 60.0f;

  ObjectRef add(const std::string& name, glm::vec3 pos, glm::vec3 size, std::optional<BodyType> body,
                bool trigger = false) {
    return testsupport::addBox(scene, name, pos, size, trigger, body);
  }

  Course(int boxes, bool dynamicBoxes, int ammo, int fps) : dt(1.0f / float(fps)) {
    add("Ground", {0, -0.5f, kCourse / 2}, {8, 1, kCourse}, std::nullopt);
    for (int i = 0; i < boxes; ++i) {
      const float x = float(i % 6) - 2.5f;
      const float z = 5.0f + float(i / 6) * (kCourse - 10) / float(boxes / 6 + 1);
      if (i % 10 == 9) add("Gate", {0, 1, z}, {8, 2, 0.2f}, std::nullopt, true);
      else add("Block", {x, 0.5f, z}, {0.9f, 1, 0.9f}, dynamicBoxes ? std::optional(BodyType::Dynamic) : std::nullopt);
    }
    ball = add("Ball", {0, 0.5f, 0}, {1, 1, 1}, BodyType::Dynamic);
    Object& b = *scene.get(ball);
    b.collider->shape = ColliderShape::Sphere;
    b.body->lockRotation = true;
    b.body->mass = 1.0f;
    for (int i = 0; i < ammo; ++i) rounds.push_back(fire(i, float(i) * kCourse / float(ammo)));
    physics.step(scene, dt, events);
    for (int i = 0; i < 120; ++i) frame();  // let dynamic blocks settle
  }

  ObjectRef fire(int i, float z) {
    const glm::vec3 p{float(i % 8) - 3.5f, 1.5f + float(i % 3) * 0.5f, z};
    return add("Ammo", p, {0.3f, 0.3f, 0.6f}, BodyType::Kinematic);
  }

  void frame() {
    // Rounds fly at 30 units/s; one that reaches the end is replaced by a fresh one at the start,
    // as the game removes old rounds and fires new ones.
    for (size_t i = 0; i < rounds.size(); ++i) {
      Transform& t = scene.get(rounds[i])->transform;
      t.position.z += 30.0f * dt;
      if (t.position.z > kCourse) {
        scene.remove(rounds[i]);
        rounds[i] = fire(int(i), 0.0f);
      }
    }
    scene.flushRemovals();
    Transform& bt = scene.get(ball)->transform;
    bt.position.z += 10.0f * dt;
    bt.position.x = std::sin(bt.position.z * 0.2f) * 2.5f;
    if (bt.position.z > kCourse - 5 || bt.position.y < -5) bt.position = {0, 0.5f, 0};
    events.clear();
    physics.step(scene, dt, events);
  }
};

void BM_PhysicsStep(benchmark::State& state) {
  Course course(int(state.range(0)), state.range(1) != 0, int(state.range(2)), int(state.range(3)));
  size_t events = 0;
  for (auto _ : state) {
    course.frame();
    events += course.events.size();
  }
  state.counters["bodies"] = double(course.physics.bodyCount());
  state.counters["events/step"] = double(events) / double(state.iterations());
}

}  // namespace

// Args: boxes, boxes dynamic (0/1), ammunition rounds, frames per second. At 30 frames per second
// a round's move can jump a thin gate, so every round is swept.
BENCHMARK(BM_PhysicsStep)
    ->ArgNames({"boxes", "dynamic", "ammo", "fps"})
    ->Args({300, 0, 200, 60})
    ->Args({300, 1, 200, 60})
    ->Args({300, 0, 0, 60})
    ->Args({300, 0, 200, 30})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
