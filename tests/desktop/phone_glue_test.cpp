// The pieces a phone build relies on, exercised on the desktop: log lines through SDL_Log (plain
// on standard error here), the low-memory warning handled by the running loop, and the window icon
// read from the assets.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/game.hpp"
#include "app/window/desktop_loop.hpp"
#include "backends/desktop/window_icon.hpp"
#include "backends/sdl_core/sdl_log.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

// The text is a copy, because SDL lends the message pointer only for the duration of the callback.
struct Captured {
  SDL_LogPriority priority;
  std::string text;
};
// Lives at namespace scope because SDL takes a plain function pointer, which cannot hold a
// lambda's captures. A test clears it before logging.
std::vector<Captured> captured;
void capture(void*, int, SDL_LogPriority priority, const char* message) { captured.push_back({priority, message}); }

TEST(SdlLog, LogLinesGoThroughSdlLogWithTheirPriorityAndReachStderrUnchanged) {
  routeLogsThroughSdl();
  Log log;
  testing::internal::CaptureStderr();
  log.warn("the store is read-only");
  log.info("round 1-1 loaded");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "warning: the store is read-only\nround 1-1 loaded\n");

  // The output function in place is remembered here, so the swap below can be undone for later
  // tests in the same process.
  SDL_LogOutputFunction before = nullptr;
  void* beforeData = nullptr;
  SDL_LogGetOutputFunction(&before, &beforeData);
  SDL_LogSetOutputFunction(&capture, nullptr);
  captured.clear();
  // Well past SDL_MAX_LOG_MESSAGE, which is 4096 in SDL 2, so a line passed on in one bounded
  // piece would show up as cut or split.
  const std::string longLine(10000, 'x');
  log.error("a scene cannot be read");
  log.warn("w");
  log.info(longLine);
  // Both the output function and the static log sink are put back before the checks, since a
  // failed ASSERT returns at once and would leave them set for other tests.
  SDL_LogSetOutputFunction(before, beforeData);
  Log::setSink(nullptr);

  ASSERT_EQ(captured.size(), 3u);
  EXPECT_EQ(captured[0].priority, SDL_LOG_PRIORITY_ERROR);
  EXPECT_EQ(captured[0].text, "error: a scene cannot be read");
  EXPECT_EQ(captured[1].priority, SDL_LOG_PRIORITY_WARN);
  EXPECT_EQ(captured[1].text, "warning: w");
  EXPECT_EQ(captured[2].priority, SDL_LOG_PRIORITY_INFO);
  EXPECT_EQ(captured[2].text, longLine) << "a long line was cut to " << captured[2].text.size();
}

// A file that cannot be opened gives an empty string rather than an error, so callers must check
// for that.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WindowIcon, TheShippedIconDecodesAndBadImagesAreRefused) {
  const std::string png = slurp(fs::path(STARLANE_TEST_ASSETS) / "icons" / "starlane.png");
  ASSERT_FALSE(png.empty()) << "the build drew no icon (rsvg-convert missing?)";
  IconImage icon;
  std::string error;
  ASSERT_TRUE(decodeIcon(png, icon, error)) << error;
  EXPECT_EQ(icon.width, 128);
  EXPECT_EQ(icon.height, 128);
  EXPECT_EQ(icon.rgba[3], 0) << "the corner outside the rounded square is transparent";
  // Four bytes a pixel, row by row, alpha last: row 64, column 64 of a 128-wide image is pixel
  // 8256, whose alpha is byte 33027.
  EXPECT_EQ(icon.rgba[(64 * 128 + 64) * 4 + 3], 255) << "the middle is opaque";

  std::string huge = png;  // the same file claiming 2000x2000 px in its header
  // PNG stores the width in bytes 16 to 19 and the height in bytes 20 to 23, both big-endian;
  // 0x07d0 is 2000.
  const unsigned char side[4] = {0, 0, 0x07, 0xd0};
  huge.replace(16, 4, reinterpret_cast<const char*>(side), 4);
  huge.replace(20, 4, reinterpret_cast<const char*>(side), 4);
  for (const std::string& bad : {std::string(), std::string("<svg/>"), png.substr(0, 40), huge}) {
    // Emptied for each case, so a message left by the previous image cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(decodeIcon(bad, icon, error)) << bad.size();
    EXPECT_FALSE(error.empty());
  }
  // Refusal alone is not enough for the oversized image: the message must name the claimed size.
  error.clear();
  decodeIcon(huge, icon, error);
  EXPECT_NE(error.find("2000x2000"), std::string::npos) << error;
}

struct Glue : ::testing::Test {
  testsupport::TempDir dir{"starlane-glue"};
  void SetUp() override {
    // Skipping here keeps the test body from running, but TearDown still runs.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(Glue, TheWindowGetsItsIconAndAMissingOneIsAWarningNamingTheFile) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("icon", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  Log log;
  log.setEcho(false);
  setWindowIconFromAssets(window, FileAssetReader(STARLANE_TEST_ASSETS), log);
  // The streamed text is evaluated only when the check fails, and then there is at least one entry
  // to index.
  EXPECT_EQ(log.entries().size(), 0u) << log.entries()[0].text;
  setWindowIconFromAssets(window, FileAssetReader(dir.path), log);
  EXPECT_TRUE(log.contains("the window has no icon: cannot read '" + (dir.path / "icons/starlane.png").string()))
      << (log.entries().empty() ? "" : log.entries()[0].text);
  SDL_DestroyWindow(window);
  SDL_Quit();
}

TEST_F(Glue, ALowMemoryWarningReleasesCachesAndTheRoundGoesOn) {
  RunOptions o;
  o.assetRoot = STARLANE_TEST_ASSETS;
  o.dataDir = dir.path;
  o.frames = 40;
  o.roundLevel = 1;
  o.roundNumber = 1;
  o.autoplay = true;
  Game game(o);
  std::string error;
  ASSERT_TRUE(game.start(error)) << error;
  DesktopHooks hooks;
  bool before = true;
  hooks.beforeFrame = [&](long f) {
    if (f == 10) {
      // Sampled just before the event is pushed, to prove that the message found after the run
      // came from this warning and not from start-up.
      before = !game.log().contains("memory is low");
      SDL_Event e{};
      e.type = SDL_APP_LOWMEMORY;
      SDL_PushEvent(&e);
    }
  };
  EXPECT_EQ(runDesktop(game, hooks), 0);
  EXPECT_TRUE(before);
  EXPECT_TRUE(game.log().contains("memory is low: caches released"));
  // Every window frame ran (the loop may run an extra fixed step), still in the round.
  EXPECT_GE(game.engine().frameCount(), 40u);
  // The build index would differ if the warning had thrown the player out to another scene.
  EXPECT_EQ(game.engine().scene().buildIndex, 1);
}

}  // namespace
