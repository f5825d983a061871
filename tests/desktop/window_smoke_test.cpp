// The real program in a window on the X display: a screenshot run, a window size, and the errors
// a player sees when the window or the file cannot be made.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int code = -1;
  std::string output;
};

Outcome runProgram(const std::string& args, const std::string& envPrefix = "") {
  const std::string cmd = envPrefix + " '" STARLANE_BINARY "' " + args + " 2>&1";
  Outcome r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 512> buf{};
  while (fgets(buf.data(), buf.size(), p)) r.output += buf.data();
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Width and height from a PNG's header; zeros when the file is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 24> h{};
  in.read(reinterpret_cast<char*>(h.data()), h.size());
  static constexpr unsigned char kSig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!in || !std::equal(std::begin(kSig), std::end(kSig), h.begin())) return {0, 0};
  auto be = [&](int at) {
    return (uint32_t(h[at]) << 24) | (uint32_t(h[at + 1]) << 16) | (uint32_t(h[at + 2]) << 8) | h[at + 3];
  };
  return {be(16), be(20)};
}

// Pixels of a PNG, RGBA; empty when it cannot be read.
std::vector<unsigned char> pngPixels(const fs::path& file, int& w, int& h) {
  int channels = 0;
  std::unique_ptr<unsigned char, void (*)(void*)> px(stbi_load(file.string().c_str(), &w, &h, &channels, 4),
                                                     &stbi_image_free);
  if (!px) return {};
  return {px.get(), px.get() + size_t(w) * size_t(h) * 4};
}

struct Window : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run the suite under xvfb-run)";
    dir = fs::temp_directory_path() / ("starlane_window_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
};

TEST_F(Window, ScreenshotRunWritesAPngOfTheWindowAndExitsZero) {
  struct Case {
    const char* size;
    uint32_t w, h;
  } cases[] = {{"", 540, 960}, {"--size 300x500", 300, 500}};
  for (const Case& c : cases) {
    const fs::path shot = dir / "shot.png";
    fs::remove(shot);
    const Outcome r = runProgram(std::string("--frames 3 --screenshot '") + shot.string() + "' --data-dir '" +
                                 (dir / "data").string() + "' " + c.size);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(pngSize(shot), std::make_pair(c.w, c.h)) << c.size << "\n" << r.output;
  }
  EXPECT_TRUE(fs::exists(dir / "data" / "progress.db"));
}

TEST_F(Window, ARoundLooksTheSameOnTheDisplayAndOffScreen) {
  // SDL draws off screen, through EGL, where the display cannot be reached (as it does for a moment
  // on a busy machine), and phones draw through EGL too: there the window's depth and stencil
  // buffers are only what was asked before the window was made. Round 1-1's blocks stand on their
  // shadows, which a coarser depth buffer draws over the blocks' lowest rows.
  struct Run {
    const char* env;
    fs::path shot;
    std::vector<unsigned char> px;
    int w = 0, h = 0;
  } runs[] = {{"", dir / "display.png", {}, 0, 0}, {"SDL_VIDEODRIVER=offscreen", dir / "offscreen.png", {}, 0, 0}};
  for (Run& r : runs) {
    const Outcome o = runProgram("--round 1-1 --frames 20 --dpi 420 --screenshot '" + r.shot.string() +
                                     "' --data-dir '" + (dir / "data").string() + "'",
                                 std::string("env ") + r.env);
    ASSERT_EQ(o.code, 0) << r.env << "\n" << o.output;
    r.px = pngPixels(r.shot, r.w, r.h);
    ASSERT_FALSE(r.px.empty()) << r.shot;
    fs::remove_all(dir / "data");
  }
  ASSERT_EQ(runs[0].w, runs[1].w);
  ASSERT_EQ(runs[0].h, runs[1].h);
  int differ = 0;
  for (size_t i = 0; i < runs[0].px.size(); i += 4)
    differ += !std::equal(&runs[0].px[i], &runs[0].px[i] + 3, &runs[1].px[i]);
  EXPECT_EQ(differ, 0) << "pixels that differ off screen";
}

TEST_F(Window, AScreenshotThatCannotBeWrittenFailsNamingTheFile) {
  const std::string bad = (dir / "missing" / "folder" / "x.png").string();
  const Outcome r = runProgram("--frames 1 --screenshot '" + bad + "' --data-dir '" + dir.string() + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find(bad), std::string::npos) << r.output;
}

TEST_F(Window, WithoutADisplayAWindowedRunFailsAndSuggestsHeadless) {
  // The X driver asked for by name, and an endless run left to pick a driver: both must stop at
  // once (the time-out only keeps a fault from hanging the suite).
  const char* envs[] = {"SDL_VIDEODRIVER=x11", ""};
  for (const char* env : envs) {
    const std::string frames = *env ? "--frames 1 " : "";
    const Outcome r = runProgram(frames + "--data-dir '" + dir.string() + "'",
                                 std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + env + " timeout 20");
    EXPECT_EQ(r.code, 1) << env;
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
  }
}

// The game loads while its window opens: a start that fails is still told first, with its own
// exit code, whether or not the window could open.
TEST_F(Window, AFailedStartIsToldBeforeTheWindowsOwnTrouble) {
  const std::string data = "--frames 1 --data-dir '" + dir.string() + "' ";
  const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 timeout 20";
  struct Case {
    std::string args, env;
    int code;
    std::string mentions;
  } cases[] = {
      {data + "--scene 99", "", 2, "--scene 99"},
      {data + "--scene 99", noDisplay, 2, "--scene 99"},
      {data + "--assets '" + (dir / "none").string() + "'", "", 1, (dir / "none").string()},
  };
  for (const Case& c : cases) {
    const Outcome r = runProgram(c.args, c.env);
    EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("--headless"), std::string::npos) << "the window's message instead: " << r.output;
  }
}

}  // namespace
