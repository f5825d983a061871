// Pointers to widgets in the engine's UI step: the on-screen joystick's deflection, the held "Fire"
// button, several fingers at once, pointer capture and clicks on release, at more than one window
// size. A script's Update reads the input the way game scripts do, so the frame order is covered too.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/engine.hpp"
#include "platform/scene_loader.hpp"

namespace {

struct Probe : ScriptBase<Probe> {
  int clicks = 0;
  std::vector<bool> fireSeen;
  std::vector<glm::vec2> stickSeen;
  void Update() override {
    const InputState& in = engine->input();
    fireSeen.push_back(in.buttonHeld("Fire"));
    stickSeen.push_back({in.joystickAxis("Horizontal"), in.joystickAxis("Vertical")});
  }
  void Click() { ++clicks; }
};

// The pointers of the next frame, as a test sets them.
struct Fingers : InputSource {
  std::vector<Pointer> next;
  void poll(InputFrame&, InputState& s) override { s.pointers = next; }
};

// Joystick bottom left, Fire bottom right, a button at the top (reference units, 1080x1920).
const char* kScene = R"({"objects":[{"name":"Probe","scripts":[{"type":"Probe"}]},
  {"name":"Stick","ui":{"anchor":[0.25,0.2],"size":[400,400],"joystick":true}},
  {"name":"Fire","ui":{"anchor":[0.75,0.2],"size":[300,300],"hold":"Fire"}},
  {"name":"Btn","ui":{"anchor":[0.5,0.8],"size":[400,200],"button":{"target":"Probe","handler":"Click"}}}]})";

constexpr int kMouse = 0, kFinger1 = 1, kFinger2 = 2;

struct Widgets : ::testing::Test {
  ScriptRegistry reg;
  Log log;
  Fingers fingers;
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    log.setEcho(false);
    STARLANE_SCRIPT(reg, Probe).STARLANE_METHOD(Probe, Click);
    engine = std::make_unique<Engine>(reg, log);
    engine->setInputSource(&fingers);
    engine->setScene(loadSceneText(reg, ".", kScene, "widgets.json"));
    setScreen({540.0f, 960.0f});
  }
  void setScreen(glm::vec2 px) { engine->setScreenSize(px); }
  Scene& scene() { return engine->scene(); }
  Probe& probe() { return static_cast<Probe&>(*scene().get(scene().findPath("Probe"))->scripts[0]); }
  UiElement& ui(const char* path) { return *scene().get(scene().findPath(path))->ui; }
  ui::RectPx rect(const char* path) {
    std::vector<ui::Item> items;
    ui::layout(scene(), engine->screenSize(), items);
    for (const auto& it : items)
      if (it.ref == scene().findPath(path)) return it.rect;
    ADD_FAILURE() << path << " is not laid out";
    return {};
  }
  glm::vec2 centre(const char* path) { return rect(path).center(); }
  float stickRadius() { return rect("Stick").size().x * 0.5f; }
  // One frame with these pointers.
  const InputState& step(std::vector<Pointer> ps) {
    fingers.next = std::move(ps);
    engine->frame(1.0f / 60.0f);
    return engine->input();
  }
  glm::vec2 stick() const { return {engine->input().joystickHorizontal, engine->input().joystickVertical}; }
  bool fire() const { return engine->input().buttonHeld("Fire"); }
};

// Offsets are in joystick radii, screen y down; the stick reads y up.
TEST_F(Widgets, JoystickDeflectionFollowsTheDragAndIsClampedToTheUnitCircle) {
  struct Case {
    glm::vec2 screen;
    glm::vec2 offset;
    glm::vec2 expected;
  } cases[] = {
      {{540, 960}, {0.5f, 0.0f}, {0.5f, 0.0f}},
      {{540, 960}, {0.0f, -0.5f}, {0.0f, 0.5f}},
      {{540, 960}, {-0.3f, 0.4f}, {-0.3f, -0.4f}},
      {{540, 960}, {3.0f, 0.0f}, {1.0f, 0.0f}},     // far right, past the window edge
      {{540, 960}, {-6.0f, -8.0f}, {-0.6f, 0.8f}},  // far up-left: length 1, direction kept
      {{1080, 1920}, {0.0f, 0.5f}, {0.0f, -0.5f}},
      {{1080, 1920}, {40.0f, 40.0f}, {0.70711f, -0.70711f}},
      {{1280, 720}, {0.25f, 0.0f}, {0.25f, 0.0f}},  // wide: the reference scales to the height
      {{1280, 720}, {0.0f, -20.0f}, {0.0f, 1.0f}},
      {{800, 1000}, {0.6f, -0.8f}, {0.6f, 0.8f}},  // exactly on the rim
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.screen.x << "x" << c.screen.y << " offset " << c.offset.x << ","
                                      << c.offset.y);
    setScreen(c.screen);
    const glm::vec2 at = centre("Stick");
    step({{kFinger1, at, true}});
    EXPECT_NEAR(glm::length(stick()), 0.0f, 1e-4f) << "a press at the centre is no deflection";
    step({{kFinger1, at + c.offset * stickRadius(), true}});
    EXPECT_NEAR(stick().x, c.expected.x, 1e-3f);
    EXPECT_NEAR(stick().y, c.expected.y, 1e-3f);
    EXPECT_LE(glm::length(stick()), 1.0f + 1e-5f);
    EXPECT_NEAR(ui("Stick").knob.x, c.expected.x, 1e-3f) << "the knob is drawn where the stick reads";
    EXPECT_NEAR(ui("Stick").knob.y, c.expected.y, 1e-3f);
    EXPECT_EQ(probe().stickSeen.back(), stick()) << "scripts see this frame's deflection";

    step({{kFinger1, at + c.offset * stickRadius(), false}});
    EXPECT_EQ(stick(), glm::vec2(0.0f)) << "release returns to rest";
    EXPECT_EQ(ui("Stick").knob, glm::vec2(0.0f));
    EXPECT_FALSE(ui("Stick").pressed);
    step({});
    EXPECT_EQ(stick(), glm::vec2(0.0f));
  }
}

// The stick is found where it lies now, not where it lay when the finger landed: a window resized
// or a stick moved under a held finger reads from its new place.
TEST_F(Widgets, AHeldStickReadsFromWhereItIsAfterAResizeOrAMove) {
  const glm::vec2 at = centre("Stick");
  step({{kFinger1, at, true}});
  setScreen({1080.0f, 1920.0f});
  step({{kFinger1, centre("Stick") + glm::vec2(0.5f, 0.0f) * stickRadius(), true}});
  EXPECT_NEAR(stick().x, 0.5f, 1e-3f);
  EXPECT_NEAR(stick().y, 0.0f, 1e-3f);
  ui("Stick").rect.offset.y += 100.0f;  // up a little, in reference units
  step({{kFinger1, centre("Stick") + glm::vec2(0.0f, -0.25f) * stickRadius(), true}});
  EXPECT_NEAR(stick().x, 0.0f, 1e-3f);
  EXPECT_NEAR(stick().y, 0.25f, 1e-3f);
  scene().setActive(scene().findPath("Stick"), false);
  step({{kFinger1, at, true}});
  EXPECT_EQ(stick(), glm::vec2(0.0f)) << "a hidden stick is not read";
}

TEST_F(Widgets, FireIsHeldInEveryFrameTheFingerStaysDownAndLetGoInTheFrameItLifts) {
  const glm::vec2 at = centre("Fire");
  step({});
  for (int i = 0; i < 5; ++i) step({{kFinger1, at + glm::vec2(float(i), 0.0f), true}});
  step({{kFinger1, at, false}});
  step({});
  EXPECT_EQ(probe().fireSeen, (std::vector<bool>{false, true, true, true, true, true, false, false}));
  EXPECT_FALSE(ui("Fire").pressed);
  EXPECT_EQ(probe().clicks, 0);
  EXPECT_EQ(stick(), glm::vec2(0.0f)) << "Fire moves no stick";
}

TEST_F(Widgets, OneFingerOnTheJoystickAndOneOnFireWorkTogetherWithoutStealing) {
  // Either finger may come first in the list, and either may land first.
  for (bool fireListedFirst : {false, true}) {
    SCOPED_TRACE(fireListedFirst ? "Fire listed first" : "joystick listed first");
    const glm::vec2 stickAt = centre("Stick"), fireAt = centre("Fire");
    const float r = stickRadius();
    auto both = [&](Pointer s, Pointer f) {
      return fireListedFirst ? std::vector<Pointer>{f, s} : std::vector<Pointer>{s, f};
    };
    step({{kFinger1, stickAt, true}});
    step(both({kFinger1, stickAt + glm::vec2(r * 0.5f, 0), true}, {kFinger2, fireAt, true}));
    EXPECT_NEAR(stick().x, 0.5f, 1e-3f);
    EXPECT_TRUE(fire());

    // The Fire finger sliding across the joystick does not take it over; the stick finger
    // sliding across Fire does not fire.
    step(both({kFinger1, fireAt, true}, {kFinger2, stickAt + glm::vec2(0, -r * 0.5f), true}));
    EXPECT_NEAR(stick().x, (fireAt.x - stickAt.x) / glm::length(fireAt - stickAt), 1e-3f);
    EXPECT_NEAR(stick().y, 0.0f, 1e-3f);
    EXPECT_TRUE(fire());

    // Lifting one leaves the other working.
    step(both({kFinger1, stickAt + glm::vec2(0, -r), true}, {kFinger2, fireAt, false}));
    EXPECT_FALSE(fire());
    EXPECT_NEAR(stick().y, 1.0f, 1e-3f);
    step({{kFinger1, stickAt + glm::vec2(0, -r), true}, {kFinger2, fireAt, true}});
    EXPECT_TRUE(fire());
    step({{kFinger1, stickAt, false}, {kFinger2, fireAt, true}});
    EXPECT_EQ(stick(), glm::vec2(0.0f));
    EXPECT_TRUE(fire());
    step({{kFinger2, fireAt, false}});
    EXPECT_FALSE(fire());
    step({});
  }
}

TEST_F(Widgets, ADragKeepsTheWidgetItStartedOnAndEnteringOneLaterTakesNothing) {
  const glm::vec2 stickAt = centre("Stick");
  const float r = stickRadius();
  // Started on the joystick, dragged out of it and over Fire: still the joystick, clamped.
  step({{kMouse, stickAt, true}});
  step({{kMouse, stickAt + glm::vec2(r * 1.5f, 0), true}});
  EXPECT_NEAR(stick().x, 1.0f, 1e-3f);
  step({{kMouse, centre("Fire"), true}});
  EXPECT_NEAR(stick().x, 1.0f, 1e-3f);
  EXPECT_FALSE(fire());
  EXPECT_TRUE(ui("Stick").pressed);
  EXPECT_FALSE(ui("Fire").pressed);
  step({{kMouse, centre("Fire"), false}});
  EXPECT_EQ(stick(), glm::vec2(0.0f));

  // Started on empty screen and dragged onto the widgets: neither responds.
  const glm::vec2 empty{stickAt.x, 10.0f};
  step({{kMouse, empty, true}});
  step({{kMouse, stickAt + glm::vec2(r * 0.5f, 0), true}});
  EXPECT_EQ(stick(), glm::vec2(0.0f));
  step({{kMouse, centre("Fire"), true}});
  EXPECT_FALSE(fire());
  step({{kMouse, centre("Btn"), false}});
  EXPECT_EQ(probe().clicks, 0) << "released over a button it did not start on";
}

TEST_F(Widgets, AButtonClicksOnReleaseOverTheButtonItWasPressedOn) {
  struct Case {
    const char* what;
    bool downOnButton, upOnButton;
    int clicks;
  } cases[] = {{"press and release on it", true, true, 1},
               {"pressed on it, released off it", true, false, 0},
               {"pressed off it, released on it", false, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = probe().clicks;
    const glm::vec2 on = centre("Btn"), off{10.0f, 10.0f};
    step({{kMouse, c.downOnButton ? on : off, true}});
    step({{kMouse, c.downOnButton ? on : off, true}});
    EXPECT_EQ(probe().clicks, before) << "nothing while held";
    step({{kMouse, c.upOnButton ? on : off, false}});
    EXPECT_EQ(probe().clicks, before + c.clicks);
    step({});
    EXPECT_EQ(probe().clicks, before + c.clicks);
  }
}

// A source may drop a finger without ever reporting it up (a recording that ends mid-drag, a
// device that goes away). The widget lets go, and a later touch under the same id starts afresh.
TEST_F(Widgets, APointerThatVanishesLetsGoAndItsIdCanStartAnewElsewhere) {
  const glm::vec2 stickAt = centre("Stick"), fireAt = centre("Fire");
  step({{kFinger1, stickAt, true}});
  step({{kFinger1, stickAt + glm::vec2(stickRadius() * 0.5f, 0), true}});
  EXPECT_NEAR(stick().x, 0.5f, 1e-3f);
  step({});
  EXPECT_EQ(stick(), glm::vec2(0.0f));
  EXPECT_FALSE(ui("Stick").pressed);
  EXPECT_EQ(ui("Stick").knob, glm::vec2(0.0f));

  step({{kFinger1, fireAt, true}});
  EXPECT_TRUE(fire()) << "the same id, pressed anew on Fire";
  EXPECT_EQ(stick(), glm::vec2(0.0f));
  EXPECT_FALSE(ui("Stick").pressed);
}

}  // namespace
