// Cost of one physics step on a busy course: ~300 boxes, 200 kinematic ammunition rounds in
// flight and the swept ball, with the boxes static or light dynamic blocks.
#include <benchmark/benchmark.h>

#include "platform/physics/bullet_physics.hpp"
#include "platform/scene.hpp"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kCourse = 300.0f;

struct Course {
  Scene scene;
  BulletPhysics physics;
  ObjectRef ball;
  std::vector<ObjectRef> rounds;
  std::vector<PhysicsEvent> events;

  ObjectRef add(const std::string& name, glm::vec3 pos, glm::vec3 size, std::optional<BodyType> body,
                bool trigger = false) {
    ObjectRef r = scene.create(name);
    Object& o = *scene.get(r);
    o.transform.position = pos;
    o.collider = ColliderComp{};
    o.collider->size = size;
    o.collider->trigger = trigger;
    if (body) {
      o.body = BodyComp{};
      o.body->type = *body;
      o.body->mass = 0.2f;
    }
    return r;
  }

  Course(int boxes, bool dynamicBoxes, int ammo) {
    add("Ground", {0, -0.5f, kCourse / 2}, {8, 1, kCourse}, std::nullopt);
    for (int i = 0; i < boxes; ++i) {
      const float x = float(i % 6) - 2.5f;
      const float z = 5.0f + float(i / 6) * (kCourse - 10) / float(boxes / 6 + 1);
      if (i % 10 == 9)
        add("Gate", {0, 1, z}, {8, 2, 0.2f}, std::nullopt, true);
      else
        add("Block", {x, 0.5f, z}, {0.9f, 1, 0.9f}, dynamicBoxes ? std::optional(BodyType::Dynamic) : std::nullopt);
    }
    ball = add("Ball", {0, 0.5f, 0}, {1, 1, 1}, BodyType::Dynamic);
    Object& b = *scene.get(ball);
    b.collider->shape = ColliderShape::Sphere;
    b.body->lockRotation = true;
    b.body->mass = 1.0f;
    for (int i = 0; i < ammo; ++i) {
      const glm::vec3 p{float(i % 8) - 3.5f, 1.5f + float(i % 3) * 0.5f, float(i) * kCourse / float(ammo)};
      rounds.push_back(add("Ammo", p, {0.3f, 0.3f, 0.6f}, BodyType::Kinematic));
    }
    physics.step(scene, kDt, events);
    for (int i = 0; i < 120; ++i) frame();  // let dynamic blocks settle
  }

  void frame() {
    for (ObjectRef r : rounds) {
      Transform& t = scene.get(r)->transform;
      t.position.z += 30.0f * kDt;
      if (t.position.z > kCourse) t.position.z -= kCourse;
    }
    Transform& bt = scene.get(ball)->transform;
    bt.position.z += 10.0f * kDt;
    bt.position.x = std::sin(bt.position.z * 0.2f) * 2.5f;
    if (bt.position.z > kCourse - 5 || bt.position.y < -5) bt.position = {0, 0.5f, 0};
    events.clear();
    physics.step(scene, kDt, events);
  }
};

void BM_PhysicsStep(benchmark::State& state) {
  Course course(int(state.range(0)), state.range(1) != 0, int(state.range(2)));
  size_t events = 0;
  for (auto _ : state) {
    course.frame();
    events += course.events.size();
  }
  state.counters["bodies"] = double(course.physics.bodyCount());
  state.counters["events/step"] = double(events) / double(state.iterations());
}

}  // namespace

// Args: boxes, boxes dynamic (0/1), ammunition rounds.
BENCHMARK(BM_PhysicsStep)
    ->ArgNames({"boxes", "dynamic", "ammo"})
    ->Args({300, 0, 200})
    ->Args({300, 1, 200})
    ->Args({300, 0, 0})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
