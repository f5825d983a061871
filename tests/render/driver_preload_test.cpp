// The GL driver loaded, and the first frame's program compiled, on a thread of their own: whatever
// that thread compiled (the UI program, a program that does not compile, nothing), the window's
// context opened beside it draws the same picture, and letting the thread go never hangs.
#include <gtest/gtest.h>

#include "backends/gl/driver_preload.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "backends/gl/gl_shaders.hpp"
#include "platform/engine.hpp"
#include "render/gl_context.hpp"

namespace {

constexpr int kW = 160, kH = 240;

TEST(DriverPreload, TheWindowDrawsAlikeWhateverThePreloadCompiled) {
  const glsl::ProgramSource& ui = glsl::kProgramSources[glsl::kUiProgram];
  struct Case {
    const char* what;
    const char* vertex;
    const char* fragment;
  } cases[] = {
      {"the UI program", ui.vertex, ui.fragment},
      {"a program that does not compile", "void main() { not glsl }", ui.fragment},
      {"nothing to compile", nullptr, nullptr},
  };
  std::vector<uint8_t> reference;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DriverPreload preload;
    preload.start(HiddenGlWindow::glesAsked(), c.vertex, c.fragment);
    HiddenGlWindow window;
    if (!window.open(kW, kH)) GTEST_SKIP() << "no GL context: " << window.error;
    GlRenderer renderer(STARLANE_TEST_ASSETS);
    std::string error;
    ASSERT_TRUE(renderer.init(error)) << error;
    renderer.setViewport(kW, kH);
    ScriptRegistry reg;
    Log log;
    Engine engine(reg, log);
    engine.setScene(std::make_unique<Scene>());
    engine.setScreenSize({float(kW), float(kH)});
    const ObjectRef label =
        build::panel(engine.scene(), "Label", {0.5f, 0.5f}, {600, 300}, {0.2f, 0.3f, 0.8f, 1.0f}, 40);
    UiElement& e = *engine.scene().get(label)->ui;
    e.hasText = true;
    e.text = "Level 1";
    e.fontSize = 90;
    renderer.render(engine.renderFrame(), engine.scene());
    int w = 0, h = 0;
    const std::vector<uint8_t> px = renderer.readPixels(w, h);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // The panel's blue inside its left edge: the picture is drawn at all.
    const uint8_t* inside = &px[(size_t(kH / 2) * kW + kW / 2 - 38) * 4];
    EXPECT_NEAR(inside[0], 51, 8);
    EXPECT_NEAR(inside[2], 204, 8);
    if (reference.empty()) reference = px;
    else EXPECT_EQ(px, reference) << "the picture differs from the one drawn beside a preload of the UI program";
    preload.release();
    preload.release();  // a second release has nothing left to wait for
  }
}

}  // namespace
