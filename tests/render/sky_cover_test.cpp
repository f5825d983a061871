// The sky is drawn only outside what the opaque pass certainly covers, and what that pass certainly
// hides is not sent. Checked frame by frame through played rounds (turning platforms, ferries,
// walls behind walls, the far end of the course in the fog), portrait and landscape, against a sky
// drawn over the whole view and against a renderer that sends everything: the pictures agree (the
// culled one exactly), and no pixel is left unpainted (the frame is filled with magenta first,
// which only a hole would let through).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "app/game.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "progress/progress_table.hpp"
#include "render/gl_context.hpp"
#include "support/temp_dir.hpp"

namespace {

struct Case {
  int level, round, width, height;
};

TEST(SkyCover, TheTrimmedSkyAndTheCulledFrameDrawTheSamePictureAsTheWholeSkyAndEverythingSent) {
  const Case cases[] = {{1, 1, 270, 480}, {2, 5, 270, 480}, {3, 3, 270, 480}, {3, 8, 270, 480}, {3, 8, 480, 270}};
  for (const Case& c : cases) {
    SCOPED_TRACE("round " + std::to_string(c.level) + "-" + std::to_string(c.round) + " at " + std::to_string(c.width) +
                 "x" + std::to_string(c.height));
    HiddenGlWindow window;
    ASSERT_TRUE(window.open(c.width, c.height)) << window.error;
    testsupport::TempDir scratch("starlane-sky-cover");
    GlRenderer trimmed(STARLANE_TEST_ASSETS), whole(STARLANE_TEST_ASSETS), sent(STARLANE_TEST_ASSETS);
    std::string error;
    ASSERT_TRUE(trimmed.init(error) && whole.init(error) && sent.init(error)) << error;
    whole.setWholeSky(true);
    whole.setCullHidden(false);
    sent.setCullHidden(false);
    for (GlRenderer* r : {&trimmed, &whole, &sent}) r->setViewport(c.width, c.height);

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
    int compared = 0, worst = 0, dropped = 0;
    long holes = 0, culledApart = 0;
    for (int f = 1; f <= 900 && !game.engine().quitRequested(); ++f) {
      game.frame(o.fixedStep);
      if (f % 45 != 0) continue;
      std::vector<uint8_t> px[3];
      GlRenderer* rs[3] = {&trimmed, &whole, &sent};
      for (int i = 0; i < 3; ++i) {
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        rs[i]->render(game.engine().renderFrame(), game.engine().scene());
        int w = 0, h = 0;
        px[i] = rs[i]->readPixels(w, h);
      }
      ++compared;
      dropped += trimmed.hiddenDropped();
      EXPECT_EQ(whole.hiddenDropped() + sent.hiddenDropped(), 0);
      for (size_t k = 0; k + 3 < px[0].size(); k += 4) {
        const uint8_t* p = &px[0][k];
        if (p[0] == 255 && p[1] == 0 && p[2] == 255) ++holes;
        for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(int(p[ch]) - int(px[1][k + ch])));
        culledApart += std::memcmp(p, &px[2][k], 3) != 0;
      }
    }
    EXPECT_GE(compared, 10);
    EXPECT_EQ(holes, 0) << "pixels that neither the sky nor anything else painted";
    // The sky's view ray is interpolated from other corners, so its colour may round differently.
    EXPECT_LE(worst, 2);
    // What was dropped could not have shown: not one pixel differs from the frame that sent it.
    EXPECT_EQ(culledApart, 0) << "pixels where something dropped as hidden would have shown";
    // Every round has supports under its ground, hidden from the chase camera.
    EXPECT_GT(dropped, 10 * compared);
  }
  progress::resetForTests();
}

}  // namespace
