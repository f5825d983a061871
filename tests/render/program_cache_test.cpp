// Linked shader programs kept in the data folder's cache: a later start loads them instead of
// compiling and draws the same pictures; a damaged cache is compiled again and rewritten.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/game.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "backends/gl/gl_shaders.hpp"
#include "backends/gl/gl_symbols.hpp"
#include "progress/progress_table.hpp"
#include "render/gl_context.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int kW = 270, kH = 480;

int filesIn(const std::filesystem::path& dir) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) n += e.is_regular_file();
  return n;
}

TEST(ProgramCache, ALaterStartLoadsTheLinkedProgramsAndADamagedCacheIsBuiltAgain) {
  HiddenGlWindow window;
  ASSERT_TRUE(window.open(kW, kH)) << window.error;
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  if (formats <= 0) GTEST_SKIP() << "this driver offers no program binaries";
  testsupport::TempDir scratch("starlane-program-cache");
  const std::filesystem::path cache = scratch / "cache";

  const auto makeRenderer = [&](int expectFromCache) {
    auto r = std::make_unique<GlRenderer>(STARLANE_TEST_ASSETS);
    r->setProgramCache(cache);
    const bool first = !std::filesystem::exists(cache);
    std::string error;
    EXPECT_TRUE(r->init(error)) << error;
    // The first frame (the menu) needs only the UI's one program; the rest wait for finishStart.
    if (first) {
      EXPECT_EQ(filesIn(cache), 1);
    }
    EXPECT_TRUE(r->finishStart(error)) << error;
    EXPECT_EQ(r->programsFromCache(), expectFromCache);
    r->setViewport(kW, kH);
    return r;
  };
  constexpr int kAll = glsl::kPrograms + symbols::GlSymbols::kPrograms;
  auto compiled = makeRenderer(0);
  EXPECT_EQ(filesIn(cache), kAll);
  auto loaded = makeRenderer(kAll);
  for (const auto& e : std::filesystem::directory_iterator(cache)) {
    std::ofstream junk(e.path(), std::ios::binary | std::ios::trunc);
    junk << "not a program binary";
  }
  auto rebuilt = makeRenderer(0);
  makeRenderer(kAll);  // the damaged files were written anew

  // Round 1-1 in play, drawn by each renderer in turn: every program is in use.
  progress::resetForTests();
  RunOptions o;
  o.assetRoot = STARLANE_TEST_ASSETS;
  o.dataDir = scratch / "data";
  o.headless = true;
  o.width = kW;
  o.height = kH;
  o.roundLevel = 1;
  o.roundNumber = 1;
  Game game(o);
  std::string error;
  ASSERT_TRUE(game.start(error)) << error;
  game.engine().setScreenSize({float(kW), float(kH)});
  game.frame(o.fixedStep);
  ASSERT_TRUE(game.engine().pressButton("HUD/GoButton"));
  std::vector<uint8_t> frames[3];
  for (int f = 0; f < 30; ++f) {
    game.frame(o.fixedStep);
    GlRenderer* rs[3] = {compiled.get(), loaded.get(), rebuilt.get()};
    for (int i = 0; i < 3; ++i) {
      rs[i]->render(game.engine().renderFrame(), game.engine().scene());
      int w = 0, h = 0;
      if (f == 29) frames[i] = rs[i]->readPixels(w, h);
    }
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(frames[0], frames[1]) << "the loaded programs draw differently";
  EXPECT_EQ(frames[0], frames[2]) << "the programs built again draw differently";
  progress::resetForTests();
}

// Before any context exists the start-up asks whether a program's binary was saved: only a whole
// binary of that very program counts.
TEST(ProgramCache, ASavedBinaryIsFoundByTheProgramsNameBeforeAnyContext) {
  testsupport::TempDir scratch("starlane-program-names");
  struct Case {
    const char* file;
    const char* program;
    bool found;
  } cases[] = {
      {"program-ui-0123456789abcdef.bin", "ui", true},
      {"program-round_mesh-0123456789abcdef.bin", "round mesh", true},
      {"program-ui-0123456789abcdef.bin.part", "ui", false},  // a run stopped while writing it
      {"program-ui_extra-0123456789abcdef.bin", "ui", false},
      {"program-flat_mesh-0123456789abcdef.bin", "ui", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::filesystem::path dir = scratch / std::to_string(n++);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / c.file) << "bytes";
    EXPECT_EQ(glsl::hasCachedBinary(dir, c.program), c.found) << c.file << " for " << c.program;
  }
  EXPECT_FALSE(glsl::hasCachedBinary(scratch / "none", "ui"));
  EXPECT_FALSE(glsl::hasCachedBinary({}, "ui"));
}

}  // namespace
