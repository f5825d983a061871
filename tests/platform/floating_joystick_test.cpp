// The floating joystick and the left-handed swap in the engine's UI step: the joystick comes to
// where the thumb lands in its half of the screen and goes back when the thumb lifts; a thumb that
// lands near an edge, on Fire, in the other half or beside a held stick does what the player meant.
#include <gtest/gtest.h>

#include <vector>

#include "platform/engine.hpp"
#include "platform/scene_loader.hpp"

namespace {

struct Fingers : InputSource {
  std::vector<Pointer> next;
  void poll(InputFrame&, InputState& s) override { s.pointers = next; }
};

// As the round's HUD has them: the joystick bottom left, Fire bottom right (both swap sides for a
// left-handed player), pause at the top right (1080x1920 reference units).
const char* kScene = R"({"objects":[
  {"name":"Stick","ui":{"anchor":[0,0],"pivot":[0,0],"offset":[70,150],"size":[380,380],"joystick":true,
                        "handed":true}},
  {"name":"Fire","ui":{"anchor":[1,0],"pivot":[1,0],"offset":[-70,150],"size":[300,300],"hold":"Fire",
                       "handed":true}},
  {"name":"Pause","ui":{"anchor":[1,1],"pivot":[1,1],"offset":[-40,-40],"size":[144,144],"raycast":true}}]})";

constexpr int kThumb = 1, kOther = 2;

struct Floating : ::testing::Test {
  ScriptRegistry reg;
  Log log;
  Fingers fingers;
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    log.setEcho(false);
    engine = std::make_unique<Engine>(reg, log);
    engine->setInputSource(&fingers);
    engine->setScene(loadSceneText(reg, ".", kScene, "floating.json"));
    engine->setScreenSize({540.0f, 960.0f});
    engine->preferences().floatingJoystick = true;
    step({});
  }
  Scene& scene() { return engine->scene(); }
  ui::RectPx rect(const char* path) {
    std::vector<ui::Item> items;
    ui::layout(scene(), engine->display(), items);
    for (const auto& it : items)
      if (it.ref == scene().findPath(path)) return it.rect;
    ADD_FAILURE() << path << " is not laid out";
    return {};
  }
  float radius() { return rect("Stick").size().x * 0.5f; }
  void step(std::vector<Pointer> ps) {
    fingers.next = std::move(ps);
    engine->frame(1.0f / 60.0f);
  }
  glm::vec2 stick() const { return {engine->input().joystickHorizontal, engine->input().joystickVertical}; }
  bool fire() const { return engine->input().buttonHeld("Fire"); }
  bool inside(const ui::RectPx& r, const ui::RectPx& frame) {
    return r.min.x >= frame.min.x - 0.01f && r.min.y >= frame.min.y - 0.01f && r.max.x <= frame.max.x + 0.01f &&
           r.max.y <= frame.max.y + 0.01f;
  }
};

void expectNear(glm::vec2 got, glm::vec2 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 0.01f) << what;
  EXPECT_NEAR(got.y, want.y, 0.01f) << what;
}

TEST_F(Floating, TheJoystickComesToTheThumbReadsFromThereAndGoesBackOnRelease) {
  const ui::RectPx home = rect("Stick");
  const glm::vec2 land{200.0f, 520.0f};  // left half, well above the joystick's place
  step({{kThumb, land, true}});
  expectNear(rect("Stick").center(), land, "centred under the thumb");
  EXPECT_NEAR(rect("Stick").size().x, home.size().x, 0.01f);
  expectNear(stick(), {0.0f, 0.0f}, "landing does not steer");
  step({{kThumb, land + glm::vec2(0.5f * radius(), -0.25f * radius()), true}});
  expectNear(stick(), {0.5f, 0.25f}, "the drag from the landing point");
  expectNear(rect("Stick").center(), land, "the base stays while the thumb drags");
  step({{kThumb, land, false}});
  expectNear(stick(), {0.0f, 0.0f}, "released");
  expectNear(rect("Stick").center(), home.center(), "back in its place");
}

TEST_F(Floating, FixedJoystickIgnoresATouchBesideIt) {
  engine->preferences().floatingJoystick = false;
  const ui::RectPx home = rect("Stick");
  step({{kThumb, {200.0f, 520.0f}, true}});
  step({{kThumb, {300.0f, 520.0f}, true}});
  expectNear(stick(), {0.0f, 0.0f}, "a touch off the joystick does not steer");
  expectNear(rect("Stick").center(), home.center(), "the joystick stays");
  // On the joystick, the fixed one reads from its own centre.
  const glm::vec2 off = home.center() + glm::vec2(0.5f * radius(), 0.0f);
  step({});
  step({{kThumb, off, true}});
  expectNear(stick(), {0.5f, 0.0f}, "fixed: deflection from the centre");
}

// Thumbs that land where a player's thumb does land, now and then.
TEST_F(Floating, ImperfectThumbs) {
  const ui::RectPx home = rect("Stick");
  const ui::RectPx safe = ui::frameFor(engine->display()).safe;
  const ui::RectPx fireRect = rect("Fire");
  struct Case {
    const char* what;
    glm::vec2 land;
    bool floats;  // the joystick comes to this touch
    bool holdsFire;
  } cases[] = {
      {"at the left edge near the bottom", {1.0f, 955.0f}, true, false},
      {"at the top left corner", {2.0f, 3.0f}, true, false},
      {"on the joystick, off its centre", home.center() + glm::vec2(40.0f, 30.0f), true, false},
      {"on Fire", fireRect.center(), false, true},
      {"on the rim of Fire", {fireRect.min.x + 2.0f, fireRect.center().y}, false, true},
      {"in the other half, on nothing", {400.0f, 400.0f}, false, false},
      {"on pause", rect("Pause").center(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    step({});
    step({{kThumb, c.land, true}});
    EXPECT_EQ(fire(), c.holdsFire);
    expectNear(stick(), {0.0f, 0.0f}, "the touch-down never steers");
    if (c.floats) {
      EXPECT_TRUE(inside(rect("Stick"), safe)) << "the joystick stays wholly on screen";
      const glm::vec2 half = home.size() * 0.5f;
      expectNear(rect("Stick").center(), glm::clamp(c.land, safe.min + half, safe.max - half),
                 "as near under the thumb as the screen allows");
      // It steers by the drag from where the thumb came down, even when clamped away from it.
      step({{kThumb, c.land + glm::vec2(0.0f, -0.5f * radius()), true}});
      expectNear(stick(), {0.0f, 0.5f}, "drag up");
    } else {
      expectNear(rect("Stick").center(), home.center(), "the joystick stays in its place");
      step({{kThumb, c.land + glm::vec2(30.0f, -30.0f), true}});
      expectNear(stick(), {0.0f, 0.0f}, "dragging that touch does not steer");
    }
    step({{kThumb, c.land, false}});
    expectNear(rect("Stick").center(), home.center(), "back after the release");
  }
}

// A second thumb in the joystick's half while the first holds it neither moves it nor takes it.
TEST_F(Floating, ASecondThumbDoesNotTakeAHeldJoystick) {
  const glm::vec2 first{150.0f, 700.0f};
  step({{kThumb, first, true}});
  step({{kThumb, first + glm::vec2(radius() * 0.5f, 0.0f), true}, {kOther, {120.0f, 300.0f}, true}});
  expectNear(rect("Stick").center(), first, "still under the first thumb");
  expectNear(stick(), {0.5f, 0.0f}, "read from the first thumb");
  // That thumb lifts, then fires while the first steers.
  step({{kThumb, first + glm::vec2(radius() * 0.5f, 0.0f), true}, {kOther, {120.0f, 300.0f}, false}});
  step({{kThumb, first + glm::vec2(radius() * 0.5f, 0.0f), true}, {kOther, rect("Fire").center(), true}});
  EXPECT_TRUE(fire());
  expectNear(stick(), {0.5f, 0.0f}, "steering goes on");
}

TEST_F(Floating, LeftHandedSwapsTheSidesAndTheJoysticksHalf) {
  const ui::RectPx stickRight = rect("Stick"), fireRight = rect("Fire");
  engine->preferences().leftHanded = true;
  step({});
  const ui::RectPx safe = ui::frameFor(engine->display()).safe;
  const auto mirror = [&](const ui::RectPx& r) {
    return ui::RectPx{{safe.min.x + safe.max.x - r.max.x, r.min.y}, {safe.min.x + safe.max.x - r.min.x, r.max.y}};
  };
  expectNear(rect("Stick").min, mirror(stickRight).min, "joystick mirrored");
  expectNear(rect("Stick").max, mirror(stickRight).max, "joystick mirrored");
  expectNear(rect("Fire").min, mirror(fireRight).min, "Fire mirrored");
  expectNear(rect("Fire").max, mirror(fireRight).max, "Fire mirrored");
  // Fire now takes the left-hand touch, and the joystick comes to the right half.
  step({{kThumb, rect("Fire").center(), true}});
  EXPECT_TRUE(fire());
  step({});
  const glm::vec2 land{400.0f, 500.0f};
  step({{kThumb, land, true}});
  expectNear(rect("Stick").center(), land, "floats in the right half");
  step({});
  step({{kThumb, {100.0f, 400.0f}, true}});
  expectNear(rect("Stick").center(), mirror(stickRight).center(), "the left half is no longer the joystick's");
}

}  // namespace
