// The renderer across GL contexts: the kind of context asked for is the kind made, desktop GL 3.3
// and OpenGL ES 3.0 draw the same pictures, and a context lost in the middle of a round is rebuilt
// with the round going on as if nothing had happened. STARLANE_RENDER_SHOTS=<folder> keeps the
// frames as PNGs to look at.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include <optional>
#include <ostream>
#include <string>

#include "app/game.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "progress/progress_table.hpp"
#include "render/gl_context.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int kW = 270, kH = 480;

using Pixels = std::vector<uint8_t>;

// Two contexts of one kind draw one game state to the level. Desktop GL and OpenGL ES round a few
// hundred pixels of text and shading a level apart; nothing may be further off. What a context or
// a rebuild gets wrong (a depth buffer, a program, a texture, the text) moves pixels by far more.
constexpr int kRoundingLevels = 2;

struct Difference {
  int maxLevel = 0;                     // the largest difference of one colour channel
  int pixels = 0;                       // pixels that differ at all
  int beyond = 0;                       // pixels that differ by more than kRoundingLevels
  glm::ivec2 min{kW, kH}, max{-1, -1};  // the box they lie in
};

std::ostream& operator<<(std::ostream& out, const Difference& d) {
  out << d.pixels << " pixels differ, by up to " << d.maxLevel << " levels";
  if (d.pixels) out << ", within x " << d.min.x << "-" << d.max.x << ", y " << d.min.y << "-" << d.max.y;
  return out;
}

Difference compare(const Pixels& a, const Pixels& b) {
  Difference d;
  for (size_t i = 0; i + 3 < std::min(a.size(), b.size()); i += 4) {
    int m = 0;
    for (size_t c = 0; c < 3; ++c) m = std::max(m, std::abs(int(a[i + c]) - int(b[i + c])));
    d.maxLevel = std::max(d.maxLevel, m);
    if (m == 0) continue;
    ++d.pixels;
    d.beyond += m > kRoundingLevels;
    const glm::ivec2 p(int(i / 4 % kW), int(i / 4 / kW));
    d.min = glm::min(d.min, p);
    d.max = glm::max(d.max, p);
  }
  return d;
}

// One game drawn by two renderers, each in a window and context of its own, every frame: the
// pictures of one game state compare, whatever the game does from run to run.
struct TwinPlay {
  HiddenGlWindow windows[2];
  testsupport::TempDir data{"starlane-context"};
  std::unique_ptr<GlRenderer> renderers[2];
  std::unique_ptr<Game> game;

  // False with a failure when a window, context or renderer cannot be made.
  bool open(bool glesFirst, bool glesSecond) {
    for (int i = 0; i < 2; ++i) {
      if (!windows[i].open(kW, kH, i == 0 ? glesFirst : glesSecond)) {
        ADD_FAILURE() << windows[i].error;
        return false;
      }
      renderers[i] = std::make_unique<GlRenderer>(STARLANE_TEST_ASSETS);
      std::string error;
      if (!renderers[i]->init(error)) {
        ADD_FAILURE() << error;
        return false;
      }
      renderers[i]->setViewport(kW, kH);
    }
    return true;
  }
  bool start(std::optional<int> level, std::optional<int> round) {
    progress::resetForTests();
    RunOptions o;
    o.assetRoot = STARLANE_TEST_ASSETS;
    o.dataDir = data.path;
    o.headless = true;
    o.width = kW;
    o.height = kH;
    o.roundLevel = level;
    o.roundNumber = round;
    game = std::make_unique<Game>(o);
    std::string error;
    if (!game->start(error)) {
      ADD_FAILURE() << error;
      return false;
    }
    game->engine().setScreenSize({float(kW), float(kH)});
    return true;
  }
  // One step, drawn by both renderers.
  void frame() {
    game->frame(game->options().fixedStep);
    for (int i = 0; i < 2; ++i) {
      windows[i].makeCurrent();
      renderers[i]->render(game->engine().renderFrame(), game->engine().scene());
    }
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  Pixels read(int which, const std::string& name) {
    windows[which].makeCurrent();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << name;
    int w = 0, h = 0;
    Pixels px = renderers[which]->readPixels(w, h);
    if (const char* dir = std::getenv("STARLANE_RENDER_SHOTS")) {
      std::string error;
      renderers[which]->writePng(std::filesystem::path(dir) / ("context_" + name + ".png"), error);
    }
    return px;
  }
  ~TwinPlay() {
    game.reset();
    for (int i = 0; i < 2; ++i) {
      if (!windows[i].context) continue;
      windows[i].makeCurrent();
      renderers[i].reset();
    }
    progress::resetForTests();
  }
};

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

// Sets SDL_VIDEODRIVER for the windows opened in its lifetime (SDL's video must not be running
// yet), and puts back what was there.
struct VideoDriver {
  std::optional<std::string> was;
  explicit VideoDriver(const char* name) {
    if (const char* v = SDL_getenv("SDL_VIDEODRIVER")) was = v;
    SDL_setenv("SDL_VIDEODRIVER", name, 1);
  }
  ~VideoDriver() {
    if (was) SDL_setenv("SDL_VIDEODRIVER", was->c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
  }
  static bool offered(const std::string& name) {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
      if (name == SDL_GetVideoDriver(i)) return true;
    return false;
  }
};

TEST(GlContext, EveryWindowHasTheDepthAndStencilBuffersAskedForOnTheDisplayAndOffScreen) {
  // SDL draws off screen, through EGL, when it cannot reach the display (now and then on a busy
  // machine), and phones draw through EGL too. EGL makes a window's buffers as the window is
  // made, with the smallest depth buffer that serves: the first window after SDL's video starts
  // takes SDL's own defaults (16 bits, no stencil) unless the game's were asked before it.
  for (const char* driver : {"", "offscreen"}) {
    std::optional<VideoDriver> forced;
    if (*driver) {
      if (!VideoDriver::offered(driver)) GTEST_SKIP() << "this SDL has no " << driver << " video driver";
      forced.emplace(driver);
    }
    HiddenGlWindow windows[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(windows[i].open(kW, kH)) << windows[i].error;
      const std::string where = std::string(SDL_GetCurrentVideoDriver()) + " window " + std::to_string(i);
      if (*driver) {
        ASSERT_EQ(std::string(SDL_GetCurrentVideoDriver()), driver);
      }
      GLint depth = 0, stencil = 0;
      glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                            &depth);
      glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                            &stencil);
      // A missing attachment answers with an error, which later checks must not find.
      while (glGetError() != GL_NO_ERROR) continue;
      EXPECT_GE(depth, 24) << where;
      EXPECT_GE(stencil, 8) << where;
    }
  }
}

TEST(GlContext, DesktopGlAndGlesDrawTheSamePictures) {
  // The menu as it opens, and round 1-1 in play with its HUD: text, icons, the rolling ball, sky.
  for (const bool round : {false, true}) {
    TwinPlay p;
    if (!p.open(false, true)) return;
    if (!p.start(round ? std::optional<int>(1) : std::nullopt, round ? std::optional<int>(1) : std::nullopt)) return;
    p.frames(3);
    if (round) {
      ASSERT_TRUE(p.game->engine().pressButton("HUD/GoButton"));
      p.frames(45);
    }
    const std::string name = round ? "round_1_1" : "menu";
    const Difference d = compare(p.read(0, "gl33_" + name), p.read(1, "gles30_" + name));
    EXPECT_EQ(d.beyond, 0) << name << ": " << d;
  }
}

TEST(GlContext, ALostContextIsRebuiltAndTheRoundGoesOnAsIfNothingHappened) {
  // The second renderer loses its context half way; the first is never disturbed.
  TwinPlay p;
  const bool gles = HiddenGlWindow::glesAsked();
  if (!p.open(gles, gles) || !p.start(1, 1)) return;
  p.frames(2);
  ASSERT_TRUE(p.game->engine().pressButton("HUD/GoButton"));
  constexpr int kLossAt = 30;
  for (int f = 1; f <= 60; ++f) {
    if (f == kLossAt) {
      GlRenderer& r = *p.renderers[1];
      const Pixels before = p.read(1, "before_loss");
      r.contextLost();
      ASSERT_TRUE(p.windows[1].recreateContext()) << p.windows[1].error;
      std::string error;
      ASSERT_TRUE(r.restoreContext(error)) << error;
      // The same state drawn again in the new context: every program, buffer, texture and glyph
      // atlas is back.
      r.render(p.game->engine().renderFrame(), p.game->engine().scene());
      const Difference d = compare(before, p.read(1, "after_loss"));
      EXPECT_EQ(d.maxLevel, 0) << "the same frame drawn again: " << d;
    }
    p.frame();
    if (f % 10 == 0) {
      const std::string name = "frame" + std::to_string(f);
      const Difference d = compare(p.read(0, "kept_" + name), p.read(1, "rebuilt_" + name));
      EXPECT_EQ(d.maxLevel, 0) << "frame " << f << ": " << d;
    }
  }
  EXPECT_EQ(p.game->log().errorCount(), 0u);
}

TEST(GlContext, ReleasedCachesAreBakedAgainAndTheFrameIsUnchanged) {
  TwinPlay p;
  if (!p.open(false, false) || !p.start(std::nullopt, std::nullopt)) return;
  p.frames(3);
  p.renderers[1]->releaseCaches();
  p.frame();
  const Difference d = compare(p.read(0, "kept_caches"), p.read(1, "released_caches"));
  EXPECT_EQ(d.maxLevel, 0) << d;
}

}  // namespace
