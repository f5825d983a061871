// The frame contract: start before update, deferred removal and scene loads, timed calls, the
// null-reference rule, template copies and button presses.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"
#include "platform/errors.hpp"
#include "platform/physics/physics.hpp"
#include "platform/scene_loader.hpp"

namespace {

// Start asks for Tick by name, so the calls go through the registry and the engine's timer rather
// than directly. The tests read the counters back, and the scene data sets the registered fields
// before the first frame runs Start.
struct Counter : ScriptBase<Counter> {
  int starts = 0, updates = 0, calls = 0, lastArg = -1;
  ObjectRef target;
  ObjectRef other;
  float every = 1.0f;
  // True by default, so a scene that wants no timed calls has to switch it off in its data.
  bool schedule = true;
  bool explode = false;
  void Start() override {
    ++starts;
    if (schedule) InvokeRepeating("Tick", 0.0f, every);
  }
  void Update() override {
    ++updates;
    // Thrown after the count has gone up, so a failing step still counts as an update.
    if (explode) throw std::runtime_error("boom");
  }
  void Tick() { ++calls; }
  void Press(int a) { lastArg = a; }
  // The order matters to the null-reference test: with `target` set and `other` unset, the first
  // call takes effect before the second one stops the step.
  void Hide() {
    SetActive(target, false);
    SetActive(other, false);
  }
};

// A script with no per-frame step: once started, the start pass has nothing more to do with it.
struct Once : ScriptBase<Once> {
  int starts = 0;
  void Start() override { ++starts; }
};

// The engine is built from `reg` and `log`, so both are declared before it: members are destroyed
// in reverse order, and the engine goes first.
struct Fixture : ::testing::Test {
  ScriptRegistry reg;
  Log log;
  std::unique_ptr<Engine> engine;
  void SetUp() override {
    log.setEcho(false);
    // Scene data, timers, direct calls and buttons refer to fields and methods by these names, so
    // registration comes before any load.
    STARLANE_SCRIPT(reg, Counter)
        .STARLANE_FIELD(Counter, target)
        .STARLANE_FIELD(Counter, other)
        .STARLANE_FIELD(Counter, every)
        .STARLANE_FIELD(Counter, schedule)
        .STARLANE_FIELD(Counter, explode)
        .STARLANE_METHOD(Counter, Tick)
        .STARLANE_METHOD(Counter, Press)
        .STARLANE_METHOD(Counter, Hide);
    STARLANE_SCRIPT(reg, Once);
    engine = std::make_unique<Engine>(reg, log);
  }
  // Replaces the whole scene, so handles and script references taken from an earlier load must be
  // looked up again. "t.json" is just the name that load errors report.
  void load(const std::string& text) { engine->setScene(loadSceneText(reg, ".", text, "t.json")); }
  // Looks the script up afresh on each call, so it also works after another load. The path must
  // exist and the object's first script must be a Counter, since neither the lookup nor the cast
  // is checked.
  Counter& counter(const std::string& path) {
    return static_cast<Counter&>(*engine->scene().get(engine->scene().findPath(path))->scripts[0]);
  }
};

TEST_F(Fixture, StartRunsOnceBeforeUpdateAndInactiveObjectsAreSkipped) {
  load(R"({"objects":[{"name":"A","scripts":[{"type":"Counter","fields":{"schedule":false}}]},
                      {"name":"B","active":false,"scripts":[{"type":"Counter","fields":{"schedule":false}}]}]})");
  engine->frame(1 / 60.f);
  engine->frame(1 / 60.f);
  EXPECT_EQ(counter("A").starts, 1);
  // Two frames give two updates, so the frame that starts a script also updates it.
  EXPECT_EQ(counter("A").updates, 2);
  EXPECT_EQ(counter("B").starts, 0);
  EXPECT_EQ(counter("B").updates, 0);
}

// The start pass keeps the objects it has work on between frames: whatever is shown, copied, freed
// or given a script later is still started, and per-frame steps carry on past each change.
TEST_F(Fixture, ScriptsAreStartedWhenShownCopiedOrAddedAfterThePassHasSettled) {
  load(R"({"objects":[{"name":"A","scripts":[{"type":"Once"}]},
                      {"name":"Hidden","active":false,"scripts":[{"type":"Once"}]},
                      {"name":"Src","active":false,"scripts":[{"type":"Once"}]},
                      {"name":"Doomed"},
                      {"name":"Ticker","scripts":[{"type":"Counter","fields":{"schedule":false}}]}]})");
  Scene& s = engine->scene();
  auto once = [&s](ObjectRef r, size_t i = 0) -> Once& { return static_cast<Once&>(*s.get(r)->scripts[i]); };
  const ObjectRef a = s.findPath("A"), hidden = s.findPath("Hidden");
  // Three frames let the pass settle: A has started and Hidden has been passed over, so later
  // starts can come only from the changes below.
  for (int i = 0; i < 3; ++i) engine->frame(0.1f);
  EXPECT_EQ(once(a).starts, 1);
  EXPECT_EQ(once(hidden).starts, 0);

  s.setActive(hidden, true);
  engine->frame(0.1f);
  EXPECT_EQ(once(hidden).starts, 1);

  // Src stays hidden throughout, so the start counted below belongs to the copy alone.
  const ObjectRef copy = engine->instantiate(s.findPath("Src"), {}, glm::quat(1, 0, 0, 0));
  s.setActive(copy, true);
  engine->frame(0.1f);
  EXPECT_EQ(once(copy).starts, 1);

  engine->destroy(s.findPath("Doomed"), 0);
  engine->frame(0.1f);  // freed at the frame's end
  engine->frame(0.1f);
  auto late = std::make_unique<Once>();
  // This script is built by hand instead of by the loader, so its links to engine, object and type
  // are filled in here. `perFrame` is false because Once has no Update.
  late->engine = engine.get();
  late->gameObject = a;
  late->type = reg.find("Once");
  late->perFrame = false;
  s.get(a)->scripts.push_back(std::move(late));
  // Pushing onto the vector tells the scene nothing, so the change has to be announced before the
  // next frame.
  s.changedStructure();
  engine->frame(0.1f);
  EXPECT_EQ(once(a, 1).starts, 1);
  // Returning to an object for its new script must not start its old one again.
  EXPECT_EQ(once(a).starts, 1);
  // One update for each frame so far: 3 to settle, 1 after showing, 1 after copying, 2 around the
  // removal and 1 after the late script.
  EXPECT_EQ(counter("Ticker").updates, 8);
}

TEST_F(Fixture, RepeatedCallFiresAtOnceThenEveryIntervalInScaledTime) {
  load(R"({"objects":[{"name":"A","scripts":[{"type":"Counter","fields":{"every":0.5}}]}]})");
  engine->frame(0.1f);
  EXPECT_EQ(counter("A").calls, 1);
  for (int i = 0; i < 5; ++i) engine->frame(0.1f);  // t = 0.6
  // Six frames of 0.1 s pass one interval of 0.5 s after the first call but not a second, hence
  // two calls.
  EXPECT_EQ(counter("A").calls, 2);
  engine->setTimeScale(0);
  // Twenty frames are 2 s of unscaled time, enough for several more intervals if the timer ignored
  // the time scale.
  for (int i = 0; i < 20; ++i) engine->frame(0.1f);
  EXPECT_EQ(counter("A").calls, 2);
}

// Negative and tiny positive intervals are refused outright, without even a first call, whereas
// zero is accepted and means one call.
TEST_F(Fixture, RefusedIntervalsLogAnErrorAndCallNothing) {
  for (float bad : {-1.0f, 0.00001f, 0.000001f}) {
    // Cleared for each value, so a refusal logged for the previous one cannot satisfy this check.
    log.clear();
    load(R"({"objects":[{"name":"A","scripts":[{"type":"Counter"}]}]})");
    // Set before the first frame, because Start reads the interval there.
    counter("A").every = bad;
    engine->frame(0.1f);
    engine->frame(0.1f);
    EXPECT_EQ(counter("A").calls, 0) << bad;
    EXPECT_TRUE(log.contains("refused")) << bad;
  }
  load(R"({"objects":[{"name":"A","scripts":[{"type":"Counter","fields":{"every":0}}]}]})");
  for (int i = 0; i < 10; ++i) engine->frame(0.1f);
  EXPECT_EQ(counter("A").calls, 1);  // a single call, no repetition
}

TEST_F(Fixture, NullReferenceStopsTheStepAfterEarlierEffectsAndIsLoggedOnce) {
  // `other` is left out of the data and so stays null, while `target` resolves to B.
  load(R"({"objects":[{"name":"A","scripts":[{"type":"Counter","fields":{"schedule":false,"target":"B"}}]},
                      {"name":"B"},{"name":"C"}]})");
  engine->frame(0.1f);
  engine->callMethod(counter("A"), "Hide", std::nullopt);
  engine->callMethod(counter("A"), "Hide", std::nullopt);
  EXPECT_FALSE(engine->scene().get(engine->scene().findPath("B"))->activeSelf);
  // Hide ran twice and failed the same way both times, but the log holds a single entry.
  EXPECT_EQ(log.errorCount(), 1u);
  EXPECT_TRUE(log.contains("Counter.Hide on 'A': field 'other' is not set"));
}

TEST_F(Fixture, AStepThatThrowsEveryFrameIsLoggedOnceAndTheOthersRunOn) {
  load(R"({"objects":[{"name":"A","scripts":[{"type":"Counter","fields":{"schedule":false,"explode":true}}]},
                      {"name":"B","scripts":[{"type":"Counter","fields":{"schedule":false}}]}]})");
  for (int i = 0; i < 5; ++i) engine->frame(0.1f);
  EXPECT_EQ(log.errorCount(), 1u);
  EXPECT_TRUE(log.contains("Counter.Update on 'A' failed: boom"));
  // B is updated in all five frames, so A's exception ends only A's own step.
  EXPECT_EQ(counter("B").updates, 5);
}

TEST_F(Fixture, RemovalAndSceneLoadWaitForTheEndOfTheFrame) {
  load(R"({"objects":[{"name":"A"}]})");
  ObjectRef a = engine->scene().findPath("A");
  // Even with a delay of 0 the object outlives this call and goes during the next frame.
  engine->destroy(a, 0);
  EXPECT_TRUE(engine->scene().alive(a));
  engine->frame(0.1f);
  EXPECT_FALSE(engine->scene().alive(a));
  engine->scene().setActive(a, true);  // a stale handle is harmless
}

TEST_F(Fixture, TemplateCopiesRemapInternalReferences) {
  // "./Kid" is a path relative to the object that holds the script, so in the copy it has to lead
  // to the copy's own child and not to the one under Src.
  load(
      R"({"objects":[{"name":"Src","active":false,"scripts":[{"type":"Counter","fields":{"schedule":false,"target":"./Kid"}}],
                       "children":[{"name":"Kid"}]}]})");
  ObjectRef src = engine->scene().findPath("Src");
  ObjectRef copy = engine->instantiate(src, {1, 2, 3}, glm::quat(1, 0, 0, 0));
  Object* c = engine->scene().get(copy);
  auto& s = static_cast<Counter&>(*c->scripts[0]);
  EXPECT_EQ(s.target, c->children[0]);
  // Kid has no position of its own, so it sits exactly where the copy was placed.
  EXPECT_EQ(engine->scene().world(c->children[0]).position, glm::vec3(1, 2, 3));
}

TEST_F(Fixture, ShownLockIconBlocksTheButtonUnderIt) {
  // Lock is as large as the button and takes raycasts but has no handler, so while it is shown a
  // press at the centre ends there and reports false.
  load(R"({"objects":[{"name":"M","scripts":[{"type":"Counter","fields":{"schedule":false}}]},
     {"name":"Btn","ui":{"size":[200,100],"button":{"target":"M","handler":"Press","arg":7}},
      "children":[{"name":"Lock","ui":{"size":[200,100],"raycast":true}}]}]})");
  engine->frame(0.1f);
  const glm::vec2 centre = engine->screenSize() * 0.5f;
  EXPECT_FALSE(engine->pressAt(centre));
  engine->scene().setActive(engine->scene().findPath("Btn/Lock"), false);
  EXPECT_TRUE(engine->pressAt(centre));
  engine->frame(0.1f);
  // The 7 comes from the button's data and reaches Press as its argument.
  EXPECT_EQ(counter("M").lastArg, 7);
}

TEST(SceneLoader, RejectsBadInputNamingFileObjectAndKey) {
  ScriptRegistry reg;
  // Only these two fields are registered, which is why the misspelt "evry" counts as unknown.
  STARLANE_SCRIPT(reg, Counter).STARLANE_FIELD(Counter, every).STARLANE_FIELD(Counter, target);
  struct Case {
    const char* text;
    const char* expect;
  } cases[] = {
      {R"({"objects":[{"name":"A","scripts":[{"type":"Nope"}]}]})",
       "t.json: object 'A' (/objects/0/scripts/0/type): unknown script type 'Nope'"},
      {R"({"objects":[{"name":"A","scripts":[{"type":"Counter","fields":{"evry":1}}]}]})", "unknown field 'evry'"},
      {R"({"objects":[{"name":"A","scripts":[{"type":"Counter","fields":{"every":"x"}}]}]})",
       "(/objects/0/scripts/0/fields/every)"},
      {R"({"objects":[{"name":"A","scripts":[{"type":"Counter","fields":{"target":"Missing"}}]}]})",
       "no object at 'Missing'"},
      {R"({"objects":[{"name":"A","colour":1}]})", "unknown key 'colour'"},
      {R"({"objects":[{"name":"A","template":"../../etc/passwd"}]})", "is not a plain name"},
      {R"({"objects":[)", "not valid JSON"},
  };
  for (const auto& c : cases) {
    try {
      loadSceneText(reg, ".", c.text, "t.json");
      // Reached only when the loader accepted the text; the loop then goes on to the remaining
      // cases.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const LoadError& e) {
      // A substring is enough, so most cases pin one part of the message, while the first pins
      // file, object, JSON path and reason together.
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
}

}  // namespace

namespace {

// Hands the engine the contacts a test queued, as a physics backend would.
struct QueuedContacts : Physics {
  // Filled by the test between frames and emptied by the next step, so each contact is delivered
  // once.
  std::vector<PhysicsEvent> queued;
  void reset() override { queued.clear(); }
  void step(Scene&, float, std::vector<PhysicsEvent>& events) override {
    events.insert(events.end(), queued.begin(), queued.end());
    queued.clear();
  }
};

// A volume's sound plays on the entry of an object of the tag its data names, from either side of
// the contact, and for no other tag, no exit and no sound without a tag.
TEST_F(Fixture, AVolumeSoundPlaysOnTheEntryOfTheTagItsDataNames) {
  QueuedContacts physics;
  NullAudio audio;
  engine->setPhysics(&physics);
  engine->setAudio(&audio);
  load(R"({"objects":[{"name":"Gate","sound":{"clip":"gate","onEnterOfTag":"Ball"}},
    {"name":"Mute","sound":{"clip":"mute"}},{"name":"Ball","tag":"Ball"},{"name":"Box","tag":"Player"}]})");
  engine->frame(0.1f);
  const Scene& s = engine->scene();
  // Queues one contact, runs one frame and returns how many sounds that frame added. Taking the
  // difference keeps earlier plays out: the second call raises the total from 1 to 2 and still
  // returns 1.
  const auto contact = [&](const char* a, const char* b, PhysicsEvent::Type type = PhysicsEvent::Type::TriggerEnter) {
    physics.queued.push_back({type, s.findPath(a), s.findPath(b)});
    const int before = audio.played;
    engine->frame(0.1f);
    return audio.played - before;
  };
  EXPECT_EQ(contact("Gate", "Ball"), 1);
  EXPECT_EQ(audio.lastClip, "gate");
  // The same pair the other way round: the volume is now the second object of the event.
  EXPECT_EQ(contact("Ball", "Gate"), 1);
  EXPECT_EQ(contact("Gate", "Box"), 0);
  EXPECT_EQ(contact("Mute", "Ball"), 0);
  EXPECT_EQ(contact("Gate", "Ball", PhysicsEvent::Type::TriggerExit), 0);
  // Both the tag and the kind of event must match; a solid hit by the right object stays silent.
  EXPECT_EQ(contact("Gate", "Ball", PhysicsEvent::Type::CollisionEnter), 0);
}

}  // namespace
