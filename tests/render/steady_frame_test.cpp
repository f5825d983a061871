// A steady frame allocates nothing: every buffer the renderer fills per frame is kept and reused.
// Counts the C++ heap allocations made on this thread while frames of a busy scene are drawn (the
// GL driver's own mallocs on this thread are its business, and not counted).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "support/alloc_counter.hpp"

#include "backends/gl/gl_renderer.hpp"
#include "platform/engine.hpp"
#include "render/gl_context.hpp"

namespace {
void* volatile tSink = nullptr;  // keeps the probe allocation from being optimised away
}  // namespace

namespace {

TEST(SteadyFrame, DrawingTheSameBusySceneAgainAllocatesNothing) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  HiddenGlWindow window;
  if (!window.open(270, 480)) GTEST_SKIP() << "no GL context: " << window.error;
  GlRenderer renderer(STARLANE_TEST_ASSETS);
  std::string error;
  ASSERT_TRUE(renderer.init(error)) << error;
  renderer.setViewport(270, 480);
  ScriptRegistry reg;
  Log log;
  Engine engine(reg, log);
  engine.setScene(std::make_unique<Scene>());
  Scene& s = engine.scene();
  build::camera(s, {0, 4, -6}, 20.0f);
  build::prop(s, "Ground", Mesh::Box, "ground", {0, -0.5f, 40}, {8, 1, 100});
  ObjectRef ball = build::prop(s, "Ball", Mesh::Sphere, "red", {0, 0.5f, 0});
  s.get(ball)->renderer->spin = true;
  s.get(ball)->body = BodyComp{BodyType::Dynamic};
  for (int i = 0; i < 200; ++i)
    build::prop(s, "Block", Mesh(i % 5),
                i % 7 == 0    ? "greenGate"
                : i % 11 == 0 ? "unknown"
                              : "blue",
                {float(i % 8) - 4, 0.5f, float(i / 8) * 2.0f});
  build::prop(s, "Burst", Mesh::Burst, "effect", {0, 1, 3});
  ObjectRef hud = build::panel(s, "Hud", {0.5f, 0.9f}, {900, 200}, {0, 0, 0, 0.5f}, 40);
  UiElement& e = *s.get(hud)->ui;
  e.hasText = true;
  e.text = "Stars 12 \xE2\x98\x85";
  e.icon = "trophy";
  e.hasButton = true;
  e.pressed = true;
  ObjectRef stick = build::panel(s, "Stick", {0.5f, 0.2f}, {300, 300}, {0, 0, 0, 0});
  s.get(stick)->ui->joystick = true;

  for (int i = 0; i < 5; ++i) renderer.render(engine.renderFrame(), s);
  // The counter sees this thread's allocations.
  alloc_count::counting = true;
  tSink = new std::string(100, 'x');
  alloc_count::counting = false;
  delete static_cast<std::string*>(tSink);
  ASSERT_GE(alloc_count::cppAllocations, 1);
  alloc_count::cppAllocations = 0;
  alloc_count::counting = true;
  for (int i = 0; i < 20; ++i) {
    s.get(ball)->transform.position.z += 0.1f;
    renderer.render(engine.renderFrame(), s);
  }
  alloc_count::counting = false;
  EXPECT_EQ(alloc_count::cppAllocations, 0);
}

}  // namespace
