// Shared set-up for the round script suites: the round scripts registered, a headless engine on a
// memory store, contacts delivered by hand through a physics stand-in, and scripted input.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/autopilot.hpp"
#include "platform/engine.hpp"
#include "platform/scene_loader.hpp"
#include "platform/store/memory_store.hpp"
#include "progress/progress_table.hpp"
#include "round/round_scripts.hpp"

namespace round_test {

inline constexpr float kStep = 1.0f / 60.0f;

// Hands the engine the events queued since the last step, as a physics backend would.
class QueuedPhysics : public Physics {
 public:
  void reset() override { queued.clear(); }
  void step(Scene&, float, std::vector<PhysicsEvent>& events) override {
    events.insert(events.end(), queued.begin(), queued.end());
    queued.clear();
  }
  std::vector<PhysicsEvent> queued;
};

// Input written by a test before each frame.
class ScriptedInput : public InputSource {
 public:
  void poll(InputFrame&, InputState& state) override {
    if (fill && engine) fill(*engine, state);
  }
  std::function<void(Engine&, InputState&)> fill;
  Engine* engine = nullptr;  // the fixture's, for the test's own look at it
};

// The nine palette slots named after their colour, as scene data sets them.
inline std::string slotFields() {
  return R"("yellow":"yellow","orange":"orange","red":"red","blue":"blue","pink":"pink","green":"green",
            "purple":"purple","black":"black","white":"white")";
}

class RoundFixture : public ::testing::Test {
 protected:
  ScriptRegistry registry;
  Log log;
  MemoryStore store;
  QueuedPhysics physics;
  ScriptedInput input;
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    progress::resetForTests();
    log.setEcho(false);
    registerRoundScripts(registry);
    registerRoute(registry);  // the rounds carry the autopilot's route
    engine = std::make_unique<Engine>(registry, log);
    input.engine = engine.get();
    engine->setStore(&store);
    engine->setPhysics(&physics);
    engine->setInputSource(&input);
  }
  void TearDown() override { progress::resetForTests(); }

  static std::string assets() { return std::string(STARLANE_SOURCE_DIR) + "/assets"; }
  void load(const std::string& text) { engine->setScene(loadSceneText(registry, assets(), text, "t.json")); }
  void frames(int n = 1, float dt = kStep) {
    for (int i = 0; i < n; ++i) engine->frame(dt);
  }

  Scene& scene() { return engine->scene(); }
  ObjectRef at(const std::string& path) {
    const ObjectRef r = scene().findPath(path);
    EXPECT_TRUE(r.isSet()) << "no object at " << path;
    return r;
  }
  Object& obj(const std::string& path) { return *scene().get(at(path)); }
  bool alive(const std::string& path) { return scene().findPath(path).isSet(); }
  bool shown(const std::string& path) { return obj(path).activeSelf; }
  template <class T>
  T& script(const std::string& path, size_t index = 0) {
    return static_cast<T&>(*obj(path).scripts.at(index));
  }
  glm::vec3 pos(const std::string& path) { return scene().world(at(path)).position; }

  void queue(PhysicsEvent::Type type, ObjectRef a, ObjectRef b) { physics.queued.push_back({type, a, b}); }
  void enter(const std::string& a, const std::string& b) { queue(PhysicsEvent::Type::TriggerEnter, at(a), at(b)); }
  void leave(const std::string& a, const std::string& b) { queue(PhysicsEvent::Type::TriggerExit, at(a), at(b)); }
  void collide(const std::string& a, const std::string& b) { queue(PhysicsEvent::Type::CollisionEnter, at(a), at(b)); }
};

}  // namespace round_test
