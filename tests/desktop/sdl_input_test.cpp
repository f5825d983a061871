// SDL events to one frame's input: pointers in drawable pixels for the mouse and for several
// fingers at once, taps shorter than a frame, Fire held over frames, keys and sticks on the axes.
#include <SDL.h>
#include <gtest/gtest.h>

#include "backends/sdl_input/sdl_input.hpp"
#include "platform/engine.hpp"
#include "platform/scene_loader.hpp"

namespace {

struct Clicks : ScriptBase<Clicks> {
  int clicks = 0;
  void Click() { ++clicks; }
};

// A joystick bottom left, Fire bottom right and a button at the top, on a 540x960 screen.
constexpr const char* kPad = R"({"objects":[
  {"name":"C","scripts":[{"type":"Clicks"}]},
  {"name":"Stick","ui":{"anchor":[0.25,0.2],"size":[400,400],"joystick":true}},
  {"name":"Fire","ui":{"anchor":[0.75,0.2],"size":[300,300],"hold":"Fire"}},
  {"name":"Button","ui":{"anchor":[0.5,0.8],"size":[400,200],"button":{"target":"C","handler":"Click"}}}]})";

SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event key(Uint32 type, SDL_Scancode sc, SDL_Keycode sym = SDLK_UNKNOWN) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = sym;
  return e;
}

SDL_Event mouseButton(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  return e;
}

struct Input : ::testing::Test {
  ScriptRegistry reg;
  Log log;
  std::unique_ptr<Engine> engine;
  SdlInput input;
  void SetUp() override {
    log.setEcho(false);
    STARLANE_SCRIPT(reg, Clicks).STARLANE_METHOD(Clicks, Click);
    engine = std::make_unique<Engine>(reg, log);
    engine->setScene(loadSceneText(reg, ".", kPad, "pad.json"));
    engine->setInputSource(&input);
    input.setSurface({540, 960}, {540, 960});
  }
  void feed(const SDL_Event& e) { EXPECT_TRUE(input.handleEvent(e)); }
  const InputState& frame(float dt = 1 / 60.f) {
    input.advance(dt);
    engine->frame(dt);
    return engine->input();
  }
  int clicks() { return static_cast<Clicks&>(*engine->scene().get(engine->scene().findPath("C"))->scripts[0]).clicks; }
};

TEST_F(Input, OneFingerOnTheJoystickAndOneOnFireAtOnce) {
  // Joystick centre at (135, 768): a finger 100 px right of it; Fire centre at (405, 768).
  feed(finger(SDL_FINGERDOWN, 77, 235 / 540.f, 768 / 960.f));
  feed(finger(SDL_FINGERDOWN, 12345, 405 / 540.f, 768 / 960.f));
  const InputState& s = frame();
  ASSERT_EQ(s.pointers.size(), 2u);
  EXPECT_EQ(s.pointers[0].id != s.pointers[1].id, true);
  for (const Pointer& p : s.pointers) EXPECT_GE(p.id, 1) << "id 0 is the mouse";
  EXPECT_TRUE(s.uiFire);
  EXPECT_GT(s.joystickHorizontal, 0.3f);
  EXPECT_NEAR(s.joystickVertical, 0.0f, 0.05f);
  EXPECT_TRUE(s.buttonHeld("Fire"));

  // The Fire finger lifts: Fire lets go while the stick is still held; the finger is then gone.
  feed(finger(SDL_FINGERUP, 12345, 405 / 540.f, 768 / 960.f));
  frame();
  EXPECT_FALSE(engine->input().uiFire);
  EXPECT_GT(engine->input().joystickHorizontal, 0.3f);
  EXPECT_EQ(frame().pointers.size(), 1u);

  // Dragging the stick finger up the screen is forward on the stick.
  feed(finger(SDL_FINGERMOTION, 77, 135 / 540.f, 668 / 960.f));
  EXPECT_GT(frame().joystickVertical, 0.3f);
}

TEST_F(Input, TapsShorterThanAFrameStillPressAndFingerIdsAreReused) {
  // Down and up between two frames: the engine still sees the press, then the release.
  feed(finger(SDL_FINGERDOWN, 5, 0.5f, 0.2f));
  feed(finger(SDL_FINGERUP, 5, 0.5f, 0.2f));
  EXPECT_TRUE(frame().pointers.at(0).down);
  EXPECT_FALSE(frame().pointers.at(0).down);
  EXPECT_EQ(clicks(), 1);
  EXPECT_TRUE(frame().pointers.empty());

  // The next touch takes the lowest id again.
  feed(finger(SDL_FINGERDOWN, 6, 0.5f, 0.5f));
  ASSERT_EQ(frame().pointers.size(), 1u);
  EXPECT_EQ(engine->input().pointers[0].id, 1);
}

TEST_F(Input, FocusLossLetsGoOfHeldPointersWithoutClicking) {
  feed(finger(SDL_FINGERDOWN, 5, 0.5f, 0.2f));
  feed(mouseButton(SDL_MOUSEBUTTONDOWN, 270, 192));
  ASSERT_EQ(frame().pointers.size(), 2u);
  input.releaseAll();
  for (const Pointer& p : frame().pointers) EXPECT_FALSE(p.down) << p.id;
  frame();
  EXPECT_EQ(clicks(), 0);
}

TEST_F(Input, MouseUsesDrawablePixelsAndTouchEchoesAreIgnored) {
  // A high-DPI window: 270x480 window units over 540x960 pixels.
  input.setSurface({270, 480}, {540, 960});
  SDL_Event echo = mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10);
  echo.button.which = SDL_TOUCH_MOUSEID;
  feed(echo);
  feed(mouseButton(SDL_MOUSEBUTTONDOWN, 135, 96));
  ASSERT_EQ(frame().pointers.size(), 1u);
  const Pointer p = engine->input().pointers[0];
  EXPECT_EQ(p.id, 0);
  EXPECT_TRUE(p.down);
  EXPECT_FLOAT_EQ(p.pos.x, 270.0f);
  EXPECT_FLOAT_EQ(p.pos.y, 192.0f);
  feed(mouseButton(SDL_MOUSEBUTTONUP, 135, 96));
  frame();
  EXPECT_EQ(clicks(), 1);
  ASSERT_EQ(frame().pointers.size(), 1u);  // the mouse stays, hovering
  EXPECT_FALSE(engine->input().pointers[0].down);
}

TEST_F(Input, FireIsHeldOverFramesAndATapFiresOnce) {
  feed(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(frame().buttonHeld("Fire")) << i;
  feed(key(SDL_KEYUP, SDL_SCANCODE_SPACE, SDLK_SPACE));
  EXPECT_FALSE(frame().deviceFire);

  feed(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE));
  feed(key(SDL_KEYUP, SDL_SCANCODE_SPACE, SDLK_SPACE));
  EXPECT_TRUE(frame().deviceFire);
  EXPECT_FALSE(frame().deviceFire);

  // The controller's A button holds it too.
  SDL_Event a{};
  a.type = SDL_CONTROLLERBUTTONDOWN;
  a.cbutton.which = 3;
  a.cbutton.button = SDL_CONTROLLER_BUTTON_A;
  feed(a);
  EXPECT_TRUE(frame().deviceFire);
  EXPECT_TRUE(frame().deviceFire);
  // Focus lost: nothing stays held.
  input.releaseAll();
  EXPECT_FALSE(frame().deviceFire);
}

TEST_F(Input, KeysAndTheLeftStickDriveTheSmoothedAxes) {
  feed(key(SDL_KEYDOWN, SDL_SCANCODE_D));
  const float first = frame(0.1f).deviceHorizontal;
  EXPECT_GT(first, 0.0f);
  EXPECT_LT(first, 1.0f) << "eased, not raw";
  for (int i = 0; i < 10; ++i) frame(0.1f);
  EXPECT_FLOAT_EQ(engine->input().axis("Horizontal"), 1.0f);
  // Left and right together cancel; the axis falls back.
  feed(key(SDL_KEYDOWN, SDL_SCANCODE_LEFT));
  EXPECT_LT(frame(0.1f).deviceHorizontal, 1.0f);
  feed(key(SDL_KEYUP, SDL_SCANCODE_D));
  feed(key(SDL_KEYUP, SDL_SCANCODE_LEFT));
  for (int i = 0; i < 10; ++i) frame(0.1f);
  EXPECT_FLOAT_EQ(engine->input().deviceHorizontal, 0.0f);

  struct Case {
    Uint8 axis;
    Sint16 raw;
    float horizontal, vertical;
  } cases[] = {
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, 0.0f, 1.0f},  // stick up is forward
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, 0.0f, -1.0f},
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, -1.0f, 0.0f},
      {SDL_CONTROLLER_AXIS_LEFTX, 5000, 0.0f, 0.0f},  // inside the dead zone
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = 3;
    for (Uint8 ax : {Uint8(SDL_CONTROLLER_AXIS_LEFTX), Uint8(SDL_CONTROLLER_AXIS_LEFTY)}) {
      e.caxis.axis = ax;
      e.caxis.value = ax == c.axis ? c.raw : 0;
      feed(e);
    }
    for (int i = 0; i < 20; ++i) frame(0.1f);
    EXPECT_NEAR(engine->input().deviceHorizontal, c.horizontal, 1e-5f) << c.raw;
    EXPECT_NEAR(engine->input().deviceVertical, c.vertical, 1e-5f) << c.raw;
  }
  // Unplugging the controller lets its stick go.
  SDL_Event gone{};
  gone.type = SDL_CONTROLLERDEVICEREMOVED;
  gone.cdevice.which = 3;
  SDL_Event up{};
  up.type = SDL_CONTROLLERAXISMOTION;
  up.caxis.which = 3;
  up.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
  up.caxis.value = -32768;
  feed(up);
  feed(gone);
  for (int i = 0; i < 20; ++i) frame(0.1f);
  EXPECT_FLOAT_EQ(engine->input().deviceVertical, 0.0f);
}

TEST_F(Input, BackKeysAreCountedOnceEachAndQueuedPressesReachTheEngine) {
  feed(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
  SDL_Event repeat = key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  repeat.key.repeat = 1;
  feed(repeat);
  feed(key(SDL_KEYDOWN, SDL_SCANCODE_AC_BACK, SDLK_AC_BACK));
  EXPECT_EQ(input.takeBackPresses(), 2);
  EXPECT_EQ(input.takeBackPresses(), 0);

  input.queuePress("Button");
  frame();
  EXPECT_EQ(clicks(), 1);
  frame();
  EXPECT_EQ(clicks(), 1);
}

TEST_F(Input, SpaceEnterAndControllerAAreCountedAsGoPresses) {
  feed(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE));
  SDL_Event held = key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE);
  held.key.repeat = 1;
  feed(held);  // a key held down presses once
  feed(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN));
  feed(key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER));
  feed(key(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN));
  feed(key(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w));  // steering keys press nothing
  SDL_Event pad{};
  pad.cbutton.which = 3;
  for (Uint8 b : {Uint8(SDL_CONTROLLER_BUTTON_A), Uint8(SDL_CONTROLLER_BUTTON_B)}) {
    pad.type = SDL_CONTROLLERBUTTONDOWN;
    pad.cbutton.button = b;
    feed(pad);
    pad.type = SDL_CONTROLLERBUTTONUP;
    feed(pad);
  }
  EXPECT_EQ(input.takeGoPresses(), 4);
  EXPECT_EQ(input.takeGoPresses(), 0);
  EXPECT_EQ(input.takeBackPresses(), 0) << "the go keys are not back keys";
}

}  // namespace
