// The sky is drawn only outside what the opaque pass certainly covers. Checked against a sky drawn
// over the whole view, frame by frame through played rounds (turning platforms, ferries, the far
// end of the course in the fog), portrait and landscape: the pictures agree, and no pixel is left
// unpainted (the frame is filled with magenta first, which only a hole would let through).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/game.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "progress/progress_table.hpp"
#include "render/gl_context.hpp"
#include "support/temp_dir.hpp"

namespace {

struct Case {
  int level, round, width, height;
};

TEST(SkyCover, TheTrimmedSkyLeavesNoHoleAndDrawsTheSamePictureAsAWholeOne) {
  const Case cases[] = {{1, 1, 270, 480}, {2, 5, 270, 480}, {3, 3, 270, 480}, {3, 8, 270, 480}, {3, 8, 480, 270}};
  for (const Case& c : cases) {
    SCOPED_TRACE("round " + std::to_string(c.level) + "-" + std::to_string(c.round) + " at " + std::to_string(c.width) +
                 "x" + std::to_string(c.height));
    HiddenGlWindow window;
    ASSERT_TRUE(window.open(c.width, c.height)) << window.error;
    testsupport::TempDir scratch("starlane-sky-cover");
    GlRenderer trimmed(STARLANE_TEST_ASSETS), whole(STARLANE_TEST_ASSETS);
    std::string error;
    ASSERT_TRUE(trimmed.init(error) && whole.init(error)) << error;
    whole.setWholeSky(true);
    trimmed.setViewport(c.width, c.height);
    whole.setViewport(c.width, c.height);

    progress::resetForTests();
    RunOptions o;
    o.assetRoot = STARLANE_TEST_ASSETS;
    o.dataDir = scratch / "data";
    o.headless = true;
    o.autoplay = true;
    o.width = c.width;
    o.height = c.height;
    o.roundLevel = c.level;
    o.roundNumber = c.round;
    Game game(o);
    ASSERT_TRUE(game.start(error)) << error;
    game.engine().setScreenSize({float(c.width), float(c.height)});
    int compared = 0, worst = 0;
    long holes = 0;
    for (int f = 1; f <= 900 && !game.engine().quitRequested(); ++f) {
      game.frame(o.fixedStep);
      if (f % 45 != 0) continue;
      std::vector<uint8_t> px[2];
      GlRenderer* rs[2] = {&trimmed, &whole};
      for (int i = 0; i < 2; ++i) {
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        rs[i]->render(game.engine().renderFrame(), game.engine().scene());
        int w = 0, h = 0;
        px[i] = rs[i]->readPixels(w, h);
      }
      ++compared;
      for (size_t k = 0; k + 3 < px[0].size(); k += 4) {
        const uint8_t* p = &px[0][k];
        if (p[0] == 255 && p[1] == 0 && p[2] == 255) ++holes;
        for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(int(p[ch]) - int(px[1][k + ch])));
      }
    }
    EXPECT_GE(compared, 10);
    EXPECT_EQ(holes, 0) << "pixels that neither the sky nor anything else painted";
    // The sky's view ray is interpolated from other corners, so its colour may round differently.
    EXPECT_LE(worst, 2);
  }
  progress::resetForTests();
}

}  // namespace
