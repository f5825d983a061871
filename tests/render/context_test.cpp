// The renderer across GL contexts: the kind of context asked for is the kind made, desktop GL 3.3
// and OpenGL ES 3.0 draw the same pictures, and a context lost in the middle of a round is rebuilt
// with the round going on as if nothing had happened. STARLANE_RENDER_SHOTS=<folder> keeps the
// frames as PNGs to look at.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/game.hpp"
#include "platform/render/gl_renderer.hpp"
#include "progress/progress_table.hpp"
#include "render/gl_context.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int kW = 270, kH = 480;

using Pixels = std::vector<uint8_t>;

struct Difference {
  int maxLevel = 0;  // the largest difference of one colour channel
  int pixels = 0;    // pixels that differ at all
};

Difference compare(const Pixels& a, const Pixels& b) {
  Difference d;
  for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
    int m = 0;
    for (size_t c = 0; c < 3; ++c) m = std::max(m, std::abs(int(a[i + c]) - int(b[i + c])));
    d.maxLevel = std::max(d.maxLevel, m);
    d.pixels += m > 0;
  }
  return d;
}

// One game on a renderer in the given window, as the desktop loop runs it with a fixed step.
struct Play {
  testsupport::TempDir data{"starlane-context"};
  std::unique_ptr<GlRenderer> renderer;
  std::unique_ptr<Game> game;

  void start(std::optional<int> level, std::optional<int> round) {
    progress::resetForTests();
    renderer = std::make_unique<GlRenderer>(STARLANE_TEST_ASSETS);
    std::string error;
    ASSERT_TRUE(renderer->init(error)) << error;
    renderer->setViewport(kW, kH);
    RunOptions o;
    o.assetRoot = STARLANE_TEST_ASSETS;
    o.dataDir = data.path;
    o.headless = true;
    o.width = kW;
    o.height = kH;
    o.roundLevel = level;
    o.roundNumber = round;
    game = std::make_unique<Game>(o);
    ASSERT_TRUE(game->start(error)) << error;
    game->engine().setScreenSize({float(kW), float(kH)});
    game->engine().setRenderer(renderer.get());
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) game->frame(game->options().fixedStep);
  }
  Pixels read(const std::string& name) const {
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << name;
    int w = 0, h = 0;
    Pixels px = renderer->readPixels(w, h);
    if (const char* dir = std::getenv("STARLANE_RENDER_SHOTS")) {
      std::string error;
      renderer->writePng(std::filesystem::path(dir) / ("context_" + name + ".png"), error);
    }
    return px;
  }
  ~Play() {
    if (game) game->engine().setRenderer(nullptr);
    game.reset();
    renderer.reset();
    progress::resetForTests();
  }
};

// The menu as it opens and round 1-1 in play with its HUD (text, icons, the ball, gates, sky).
std::vector<Pixels> pictures(bool gles, const std::string& tag) {
  std::vector<Pixels> out;
  HiddenGlWindow window;
  if (!window.open(kW, kH, gles)) {
    ADD_FAILURE() << window.error;
    return out;
  }
  {
    Play menu;
    menu.start(std::nullopt, std::nullopt);
    menu.frames(3);
    out.push_back(menu.read(tag + "_menu"));
  }
  Play round;
  round.start(1, 1);
  round.frames(2);
  EXPECT_TRUE(round.game->engine().pressButton("HUD/GoButton"));
  round.frames(45);
  out.push_back(round.read(tag + "_round_1_1"));
  return out;
}

TEST(GlContext, TheKindOfContextAskedForIsTheKindMade) {
  // STARLANE_GLES=1 runs the render suites on OpenGL ES; a failure to make that context must fail
  // here rather than skip the suite's tests unnoticed.
  HiddenGlWindow window;
  ASSERT_TRUE(window.open(kW, kH)) << window.error;
  GlRenderer renderer(STARLANE_TEST_ASSETS);
  std::string error;
  ASSERT_TRUE(renderer.init(error)) << error;
  EXPECT_EQ(renderer.contextIsGles(), HiddenGlWindow::glesAsked()) << renderer.glRendererName();
}

TEST(GlContext, DesktopGlAndGlesDrawTheSamePictures) {
  const std::vector<Pixels> gl = pictures(false, "gl33");
  const std::vector<Pixels> es = pictures(true, "gles30");
  ASSERT_EQ(gl.size(), 2u);
  ASSERT_EQ(es.size(), 2u);
  for (size_t i = 0; i < gl.size(); ++i) {
    const Difference d = compare(gl[i], es[i]);
    EXPECT_LE(d.maxLevel, 2) << "picture " << i << ": " << d.pixels << " pixels differ";
  }
}

TEST(GlContext, ALostContextIsRebuiltAndTheRoundGoesOnAsIfNothingHappened) {
  HiddenGlWindow window;
  ASSERT_TRUE(window.open(kW, kH)) << window.error;
  const std::array<int, 3> checkpoints{20, 40, 60};
  constexpr int kLossAt = 30;
  // The same play twice: undisturbed, then with the context lost and rebuilt half way.
  std::array<std::vector<Pixels>, 2> frames;
  for (int run = 0; run < 2; ++run) {
    Play p;
    p.start(1, 1);
    p.frames(2);
    ASSERT_TRUE(p.game->engine().pressButton("HUD/GoButton"));
    for (int f = 1; f <= checkpoints.back(); ++f) {
      if (run == 1 && f == kLossAt) {
        const Pixels before = p.read("before_loss");
        p.renderer->contextLost();
        ASSERT_TRUE(window.recreateContext()) << window.error;
        std::string error;
        ASSERT_TRUE(p.renderer->restoreContext(error)) << error;
        // The same state drawn again in the new context: every program, buffer, texture and glyph
        // atlas is back.
        p.renderer->render(p.game->engine(), p.game->engine().scene());
        const Difference d = compare(before, p.read("after_loss"));
        EXPECT_EQ(d.maxLevel, 0) << d.pixels << " pixels differ when the same frame is drawn again";
      }
      p.frames(1);
      if (std::find(checkpoints.begin(), checkpoints.end(), f) != checkpoints.end())
        frames[run].push_back(p.read("run" + std::to_string(run) + "_frame" + std::to_string(f)));
    }
    EXPECT_EQ(p.game->log().errorCount(), 0u);
  }
  ASSERT_EQ(frames[0].size(), checkpoints.size());
  ASSERT_EQ(frames[1].size(), checkpoints.size());
  for (size_t i = 0; i < checkpoints.size(); ++i) {
    const Difference d = compare(frames[0][i], frames[1][i]);
    EXPECT_EQ(d.maxLevel, 0) << "frame " << checkpoints[i] << ": " << d.pixels << " pixels differ";
  }
}

TEST(GlContext, ReleasedCachesAreBakedAgainAndTheFrameIsUnchanged) {
  HiddenGlWindow window;
  ASSERT_TRUE(window.open(kW, kH)) << window.error;
  Play p;
  p.start(std::nullopt, std::nullopt);
  p.frames(3);
  const Pixels before = p.read("before_release");
  p.renderer->releaseCaches();
  p.frames(1);
  const Difference d = compare(before, p.read("after_release"));
  EXPECT_EQ(d.maxLevel, 0) << d.pixels << " pixels differ";
}

}  // namespace
