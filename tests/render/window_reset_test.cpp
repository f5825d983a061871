// The window loop told that the GL device was reset (SDL_RENDER_DEVICE_RESET, as after a phone
// resumes): it makes a new context, the renderer rebuilds in it, and the autoplayed round goes on
// drawing the frames of a run that was never reset. (Two runs of the game may differ by an edge
// pixel here and there; the pixel-exact proof on one game state is in context_test.cpp. Anything
// the rebuild missed, the HUD's text or a program, changes thousands of pixels.)
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "app/game.hpp"
#include "app/window/desktop_loop.hpp"
#include "progress/progress_table.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int kW = 270, kH = 480;

// Frames read back after the checkpoints of an autoplayed round 1-1 at a fixed step.
// `contextChanged`: an object made in the first frame's context was gone later (a new context).
std::map<long, std::vector<uint8_t>> play(long resetAt, bool& contextChanged) {
  progress::resetForTests();
  testsupport::TempDir data("starlane-reset");
  RunOptions o;
  o.assetRoot = STARLANE_TEST_ASSETS;
  o.dataDir = data.path;
  o.width = kW;
  o.height = kH;
  o.roundLevel = 1;
  o.roundNumber = 1;
  o.autoplay = true;
  o.frames = 70;
  // A screenshot run steps at the fixed frame time, so two runs see the same game states.
  o.screenshotFile = (data.path / "last.png").string();
  Game game(o);
  std::string error;
  EXPECT_TRUE(game.start(error)) << error;
  std::map<long, std::vector<uint8_t>> frames;
  // The renderer makes no renderbuffers, so this one marks the first context.
  GLuint marker = 0;
  contextChanged = false;
  DesktopHooks hooks;
  hooks.beforeFrame = [&](long f) {
    if (f != resetAt) return;
    SDL_Event e{};
    e.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&e);
  };
  hooks.afterFrame = [&](long f) {
    if (f == 1) {
      glGenRenderbuffers(1, &marker);
      glBindRenderbuffer(GL_RENDERBUFFER, marker);
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    if (f == 69) contextChanged = !glIsRenderbuffer(marker);
    if (f != 40 && f != 70) return;
    std::vector<uint8_t>& px = frames[f];
    px.resize(size_t(kW) * kH * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  };
  EXPECT_EQ(runDesktop(game, hooks), 0);
  EXPECT_EQ(game.log().errorCount(), 0u);
  EXPECT_EQ(game.engine().frameCount(), 70u) << "the round did not go on after the reset";
  progress::resetForTests();
  return frames;
}

TEST(WindowReset, ADeviceResetRebuildsTheRendererAndTheRoundDrawsOnUnchanged) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  bool changedPlain = true, changedReset = false;
  const auto plain = play(0, changedPlain);
  const auto reset = play(25, changedReset);
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_FALSE(changedPlain);
  EXPECT_TRUE(changedReset) << "the reset did not bring a new context";
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(reset.size(), 2u);
  for (const auto& [frame, px] : plain) {
    const std::vector<uint8_t>& other = reset.at(frame);
    int differ = 0;
    for (size_t i = 0; i < px.size(); i += 4)
      differ += std::max({std::abs(px[i] - other[i]), std::abs(px[i + 1] - other[i + 1]),
                          std::abs(px[i + 2] - other[i + 2])}) > 2;
    EXPECT_LE(differ, kW * kH / 500) << "frame " << frame << " differs from the run without a reset";
  }
}

}  // namespace
