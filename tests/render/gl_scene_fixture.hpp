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
    renderer = std::make_unique<GlRenderer>(STARLANE_TEST_ASSETS);
    std::string error;
    ASSERT_TRUE(renderer->init(error)) << error;
    renderer->setViewport(kW, kH);
    log.setEcho(false);
    engine = std::make_unique<Engine>(reg, log);
    engine->setScene(std::make_unique<Scene>());
    engine->setScreenSize({float(kW), float(kH)});
  }
  Scene& scene() { return engine->scene(); }
  // Draws the scene once and reads the frame back.
  std::vector<uint8_t> renderAndRead() {
    renderer->render(engine->renderFrame(), scene());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    int w = 0, h = 0;
    return renderer->readPixels(w, h);
  }
};
