// The autopilot: route sampling, steering in the ball's own frame, and what it asks of the round
// through input only (the go button by path, the axis, fire).
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "app/autopilot.hpp"
#include "platform/engine.hpp"
#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"
#include "platform/ui/ui_layout.hpp"
#include "support/poll_input.hpp"

namespace {

// The route is the program's scene data: the engine keeps it only once the program registered its
// reader, which checks it as strictly as the loader checks everything else.
TEST(AutopilotRoute, IsSceneDataTheProgramReadsAndChecks) {
  const std::string good = R"({"route":[{"z":0,"x":1.5},{"z":10,"x":-2,"fire":true}],"objects":[]})";
  ScriptRegistry bare;
  try {
    loadSceneText(bare, ".", good, "r.json");
    ADD_FAILURE() << "a route without its reader was accepted";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("r.json (/route): unknown key 'route'"), std::string::npos) << e.what();
  }

  ScriptRegistry reg;
  registerRoute(reg);
  const std::unique_ptr<Scene> scene = loadSceneText(reg, ".", good, "r.json");
  ASSERT_TRUE(routeOf(*scene));
  ASSERT_EQ(routeOf(*scene)->size(), 2u);
  EXPECT_EQ((*routeOf(*scene))[0].x, 1.5f);
  EXPECT_FALSE((*routeOf(*scene))[0].fire);
  EXPECT_EQ((*routeOf(*scene))[1].z, 10.0f);
  EXPECT_TRUE((*routeOf(*scene))[1].fire);
  EXPECT_EQ(routeOf(*loadSceneText(reg, ".", R"({"objects":[]})", "r.json")), nullptr);

  const struct {
    const char* route;
    const char* expect;
  } bad[] = {
      {R"({"z":0})", "r.json (/route): expected an array of waypoints"},
      {R"([{"z":0},3])", "r.json (/route/1): expected an object"},
      {R"([{"z":"far"}])", "r.json (/route/0/z): expected a number"},
      {R"([{"z":0,"fire":1}])", "r.json (/route/0/fire): expected true or false"},
      {R"([{"z":0,"y":1}])", "r.json (/route/0/y): unknown key 'y'"},
      {R"([{"x":1e300}])", "r.json (/route/0/x): number outside the single-precision range"},
  };
  for (const auto& c : bad) {
    try {
      loadSceneText(reg, ".", std::string(R"({"route":)") + c.route + "}", "r.json");
      ADD_FAILURE() << "accepted: " << c.route;
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
}

TEST(Autopilot, RouteSampleInterpolatesAndHoldsAtTheEnds) {
  const std::vector<Waypoint> route = {{0, -2, false}, {10, 2, true}, {20, 2, false}, {20, 4, false}, {30, 0, false}};
  struct Case {
    float z, x;
    bool fire;
  } cases[] = {
      {-5, -2, false},                                  // before the first: its x, nothing passed yet
      {0, -2, false},  {5, 0, false},                   // halfway between -2 and 2
      {10, 2, true},                                    // fire from the waypoint that asks for it...
      {15, 2, true},   {20, 4, false},                  // ...until the next; two waypoints at one z: the later one wins
      {25, 2, false},  {30, 0, false}, {99, 0, false},  // after the last: held
  };
  for (const auto& c : cases) {
    const Autopilot::RouteSample s = Autopilot::sample(route, c.z);
    EXPECT_FLOAT_EQ(s.x, c.x) << "z " << c.z;
    EXPECT_EQ(s.fire, c.fire) << "z " << c.z;
  }
  EXPECT_EQ(Autopilot::sample({}, 3).x, 0.0f);
}

TEST(Autopilot, SteeringFollowsTheBallsOwnRightAxisAndIsClamped) {
  const glm::quat straight(1, 0, 0, 0);
  const glm::quat turned = glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0));
  const glm::quat sideways = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  EXPECT_FLOAT_EQ(Autopilot::steer(straight, 0, 0.5f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(Autopilot::steer(straight, 1, 0.5f, 1.0f), -0.5f);
  EXPECT_FLOAT_EQ(Autopilot::steer(straight, 0, 10, 1.5f), 1.0f);
  EXPECT_FLOAT_EQ(Autopilot::steer(straight, 0, -10, 1.5f), -1.0f);
  // Facing back, the ball's right is world left: the same error asks for the other sign.
  EXPECT_NEAR(Autopilot::steer(turned, 0, 0.5f, 1.0f), -0.5f, 1e-6f);
  // Facing along x, sideways input cannot change x at all.
  EXPECT_NEAR(Autopilot::steer(sideways, 0, 3, 1.0f), 0.0f, 1e-6f);
}

struct AutopilotRound : ::testing::Test {
  ScriptRegistry reg;
  Log log;
  Engine engine{reg, log};
  ObjectRef ball, go;

  void SetUp() override {
    log.setEcho(false);
    auto scene = std::make_unique<Scene>();
    ObjectRef canvas = scene->create("Canvas");
    go = scene->create("GO Button", canvas);
    Object* g = scene->get(go);
    g->ui.emplace();
    g->ui->hasButton = true;
    g->ui->buttonHandler = "GOButton";
    ObjectRef decoy = scene->create("Pause", canvas);
    scene->get(decoy)->ui.emplace();
    scene->get(decoy)->ui->hasButton = true;
    scene->get(decoy)->ui->buttonHandler = "PauseButton";
    ball = scene->create("Ball");
    scene->get(ball)->tag = "Player";
    scene->get(ball)->transform.position = {0, 0.5f, 5};
    scene->sections[kRouteKey] = Route{{0, 2, false}, {10, 2, true}, {20, -2, false}};
    engine.setScene(std::move(scene));
  }
};

TEST_F(AutopilotRound, PressesGoByPathWhileTimeStandsStillThenSteersAndFires) {
  Autopilot pilot;
  InputState state;
  engine.setTimeScale(0);
  testsupport::pollAsStep(engine, pilot, state);
  EXPECT_EQ(state.namedPresses, std::vector<std::string>{"Canvas/GO Button"});
  EXPECT_GT(state.deviceHorizontal, 0.0f);  // target x 2, ball at 0
  EXPECT_FALSE(state.deviceFire);
  EXPECT_EQ(state.deviceVertical, 0.0f);
  // Time running: the go button is left alone.
  state.namedPresses.clear();
  engine.setTimeScale(1);
  engine.scene().get(ball)->transform.position = {3, 0.5f, 12};
  testsupport::pollAsStep(engine, pilot, state);
  EXPECT_TRUE(state.namedPresses.empty());
  EXPECT_LT(state.deviceHorizontal, 0.0f);  // past the target line: back to the left
  EXPECT_TRUE(state.deviceFire);
  // The pilot changed nothing in the scene itself.
  EXPECT_EQ(engine.scene().get(ball)->transform.position, glm::vec3(3, 0.5f, 12));
  EXPECT_EQ(engine.timeScale(), 1.0f);
}

TEST_F(AutopilotRound, HiddenGoButtonAndMissingBallLeaveTheInputAtRest) {
  Autopilot pilot;
  InputState state;
  engine.setTimeScale(0);
  engine.scene().setActive(go, false);
  engine.scene().remove(ball);
  engine.scene().flushRemovals();
  state.deviceHorizontal = 0.7f;
  state.deviceFire = true;
  testsupport::pollAsStep(engine, pilot, state);
  EXPECT_TRUE(state.namedPresses.empty());
  EXPECT_EQ(state.deviceHorizontal, 0.0f);
  EXPECT_FALSE(state.deviceFire);
}

// With a thumb the pilot touches the joystick where the screen shows it (a safe area, a left hand,
// a floating stick) and drags it to the deflection the device stick would get; a veil over the
// joystick takes no touch from it, and the device stick steers instead.
TEST_F(AutopilotRound, AThumbDragsTheJoystickWhereTheLayoutPutsIt) {
  ObjectRef canvas = engine.scene().findPath("Canvas");
  ObjectRef stick = engine.scene().create("Joystick", canvas);
  ObjectRef veil = engine.scene().create("Veil", canvas);
  UiElement& j = engine.scene().get(stick)->ui.emplace();
  j.joystick = true;
  j.handed = true;
  j.rect.anchorMin = j.rect.anchorMax = j.rect.pivot = {0, 0};
  j.rect.offset = {70, 150};
  j.rect.size = {380, 380};
  UiElement& v = engine.scene().get(veil)->ui.emplace();
  v.raycast = true;
  v.rect.anchorMin = {0, 0};
  v.rect.anchorMax = {1, 1};
  engine.scene().changedStructure();
  engine.setSafeArea({24, 16, 8, 8});
  struct Case {
    bool floating, leftHanded, veiled;
  } cases[] = {
      {false, false, false}, {true, false, false}, {false, true, false}, {true, true, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "floating " << c.floating << ", left " << c.leftHanded << ", veil " << c.veiled);
    engine.preferences().floatingJoystick = c.floating;
    engine.preferences().leftHanded = c.leftHanded;
    engine.scene().setActive(veil, c.veiled);
    Autopilot::Tuning t;
    t.thumb = true;
    Autopilot pilot(t, &engine.display());
    engine.setInputSource(&pilot);
    // The hand changed sides in the last case's pause: the thumb landing on the stick's old
    // place holds nothing, is lifted, and lands again on the stick's new place.
    for (int i = 0; i < 4; ++i) engine.step(1.0f / 60.0f);
    const InputState& in = engine.input();
    std::vector<ui::Item> items;
    ui::layout(engine.scene(), engine.display(), items);
    const ui::RectPx* rect = nullptr;
    for (const auto& it : items)
      if (it.ref == stick) rect = &it.rect;
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->center().x > engine.display().size.x * 0.5f, c.leftHanded);
    if (c.veiled) {
      EXPECT_TRUE(in.pointers.empty());
      EXPECT_EQ(in.joystickHorizontal, 0.0f);
      EXPECT_EQ(in.deviceHorizontal, 1.0f);
    } else {
      ASSERT_EQ(in.pointers.size(), 1u);
      EXPECT_TRUE(in.pointers[0].down);
      EXPECT_NEAR(in.pointers[0].pos.x, rect->center().x + rect->size().x * 0.5f, 1e-3f);
      EXPECT_NEAR(in.pointers[0].pos.y, rect->center().y, 1e-3f);
      EXPECT_NEAR(in.joystickHorizontal, 1.0f, 1e-5f);
      EXPECT_NEAR(j.knob.x, 1.0f, 1e-5f);
      EXPECT_EQ(in.deviceHorizontal, 0.0f);
    }
    // Time stopped (a pause): the finger comes off and the stick lets go.
    engine.setTimeScale(0);
    engine.step(1.0f / 60.0f);
    EXPECT_EQ(engine.input().joystickHorizontal, 0.0f);
    EXPECT_EQ(j.knob, glm::vec2(0.0f));
    engine.setTimeScale(1);
    engine.setInputSource(nullptr);
  }
}

}  // namespace
