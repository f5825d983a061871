// A GL renderer on a hidden 270x480 window with an engine holding an empty scene, for the suites
// that build a small scene in code, draw it and read the pixels back.
#pragma once
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backends/gl/gl_renderer.hpp"
#include "platform/engine.hpp"
#include "render/gl_context.hpp"

struct GlSceneFixture : ::testing::Test {
  static constexpr int kW = 270, kH = 480;
  HiddenGlWindow window;
  std::unique_ptr<GlRenderer> renderer;
  ScriptRegistry reg;
  Log log;
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    if (!window.open(kW, kH)) GTEST_SKIP() << "no GL context: " << window.error;
    ASSERT_TRUE(startRenderer(renderer));
    log.setEcho(false);
    engine = std::make_unique<Engine>(reg, log);
    engine->setScene(std::make_unique<Scene>());
    engine->setScreenSize({float(kW), float(kH)});
  }
  Scene& scene() { return engine->scene(); }
  // A renderer on the window, set up as the fixture's own (a second one is a reference to compare
  // the fixture's frames with); false, with the failure reported, if it cannot start.
  static bool startRenderer(std::unique_ptr<GlRenderer>& r) {
    r = std::make_unique<GlRenderer>(STARLANE_TEST_ASSETS);
    std::string error;
    const bool started = r->init(error);
    EXPECT_TRUE(started) << error;
    r->setViewport(kW, kH);
    return started;
  }
  // Draws the scene once with a renderer (the fixture's own by default) and reads the frame back.
  std::vector<uint8_t> renderAndRead(GlRenderer* with = nullptr) {
    GlRenderer& r = with ? *with : *renderer;
    r.render(engine->renderFrame(), scene());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    int w = 0, h = 0;
    return r.readPixels(w, h);
  }
};
