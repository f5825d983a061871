// Small scenes built in code and run through the engine with the Bullet backend: a ball, boxes,
// triggers, and test scripts that move objects and record what physics reports to them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/bullet/bullet_physics.hpp"
#include "platform/engine.hpp"
#include "support/collider_box.hpp"

namespace phys_test {

// One delivered event as "<receiver> <Enter|Exit|Hit> <other>".
using EventLog = std::vector<std::string>;

struct Recorder : ScriptBase<Recorder> {
  EventLog* log = nullptr;
  void note(const char* what, ObjectRef other) {
    const Object* o = scene().get(other);
    log->push_back(scene().get(gameObject)->name + " " + what + " " + (o ? o->name : "<gone>"));
  }
  void OnTriggerEnter(ObjectRef other) override { note("Enter", other); }
  void OnTriggerExit(ObjectRef other) override { note("Exit", other); }
  void OnCollisionEnter(ObjectRef other) override { note("Hit", other); }
};

// Moves its object by a constant velocity in its own axes, scaled by frame time, as the game's
// movers do; optionally turns about its own up axis.
struct Mover : ScriptBase<Mover> {
  glm::vec3 velocity{0.0f};
  float degreesPerSecond = 0.0f;
  void Update() override {
    TranslateOwn(gameObject, velocity * DeltaTime());
    if (degreesPerSecond != 0.0f) RotateOwn(gameObject, {0, 1, 0}, degreesPerSecond * DeltaTime());
  }
};

// A carry volume: parents the ball while it is inside.
struct Carrier : ScriptBase<Carrier> {
  ObjectRef platform;
  void OnTriggerEnter(ObjectRef other) override {
    if (TagOf(other) == "Player") SetParent(other, platform);
  }
  void OnTriggerExit(ObjectRef other) override { SetParent(other, {}); }
};

struct PhysicsFixture : ::testing::Test {
  ScriptRegistry reg;
  Log log;
  BulletPhysics physics;
  std::unique_ptr<Engine> engine;
  Scene* scene = nullptr;
  EventLog events;

  void SetUp() override {
    log.setEcho(false);
    engine = std::make_unique<Engine>(reg, log);
    engine->setPhysics(&physics);
    auto s = std::make_unique<Scene>();
    scene = s.get();
    engine->setScene(std::move(s));
  }

  Object& obj(ObjectRef r) { return *scene->get(r); }

  ObjectRef box(const std::string& name, glm::vec3 pos, glm::vec3 size, bool trigger = false,
                std::optional<BodyType> body = std::nullopt, ObjectRef parent = {}) {
    return testsupport::addBox(*scene, name, pos, size, trigger, body, parent);
  }

  ObjectRef ground(float length = 100.0f) { return box("Ground", {0, -0.5f, length / 2 - 2}, {8, 1, length}); }

  // The player's ball: a dynamic sphere with gravity and locked rotation, resting on y = 0.
  ObjectRef ball(glm::vec3 pos = {0, 0.5f, 0}) {
    ObjectRef r = scene->create("Ball");
    Object& o = obj(r);
    o.tag = "Player";
    o.transform.position = pos;
    o.collider = ColliderComp{};
    o.collider->shape = ColliderShape::Sphere;
    o.collider->radius = 0.5f;
    o.body = BodyComp{};
    o.body->type = BodyType::Dynamic;
    o.body->mass = 1.0f;
    o.body->lockRotation = true;
    return r;
  }

  template <class T>
  T& attach(ObjectRef r) {
    auto s = std::make_unique<T>();
    s->engine = engine.get();
    s->gameObject = r;
    T& ref = *s;
    obj(r).scripts.push_back(std::move(s));
    scene->changedStructure();
    return ref;
  }

  // The ball on a plain ground, its events recorded.
  ObjectRef recordedBallOnGround() {
    ground();
    ObjectRef b = ball();
    record(b);
    return b;
  }

  Recorder& record(ObjectRef r) {
    Recorder& rec = attach<Recorder>(r);
    rec.log = &events;
    return rec;
  }

  Mover& move(ObjectRef r, glm::vec3 velocity) {
    Mover& m = attach<Mover>(r);
    m.velocity = velocity;
    return m;
  }

  void run(int frames, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) engine->frame(dt);
  }

  glm::vec3 at(ObjectRef r) const { return scene->world(r).position; }

  size_t count(const std::string& line) const { return size_t(std::count(events.begin(), events.end(), line)); }
};

}  // namespace phys_test
