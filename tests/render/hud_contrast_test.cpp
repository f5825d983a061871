// The round's HUD reads against whatever is behind it: every text and icon against what is directly
// under it, and every control (Pause, Fire, GO, the joystick) against the course, at least 3:1 in
// WCAG contrast, measured from rendered pixels of a round in play with the gun shown.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/game.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "progress/progress_table.hpp"
#include "render/gl_context.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int kW = 540, kH = 960;

double luminance(const uint8_t* p) {
  const auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(p[0] / 255.0) + 0.7152 * lin(p[1] / 255.0) + 0.0722 * lin(p[2] / 255.0);
}

TEST(HudContrast, EveryHudTextIconAndControlStandsOutThreeToOne) {
  HiddenGlWindow window;
  if (!window.open(kW, kH)) GTEST_SKIP() << "no GL context: " << window.error;
  GlRenderer renderer(STARLANE_TEST_ASSETS);
  std::string error;
  ASSERT_TRUE(renderer.init(error)) << error;
  ASSERT_TRUE(renderer.finishStart(error)) << error;
  renderer.setViewport(kW, kH);
  testsupport::TempDir scratch("starlane-hud-contrast");
  progress::resetForTests();
  RunOptions o;
  o.assetRoot = STARLANE_TEST_ASSETS;
  o.dataDir = scratch / "data";
  o.headless = true;
  o.width = kW;
  o.height = kH;
  o.roundLevel = 2;
  o.roundNumber = 1;
  Game game(o);
  ASSERT_TRUE(game.start(error)) << error;
  Engine& engine = game.engine();
  engine.setScreenSize({float(kW), float(kH)});
  game.frame(o.fixedStep);
  Scene& scene = engine.scene();
  const auto draw = [&] {
    renderer.render(engine.renderFrame(), scene);
    int w = 0, h = 0;
    return renderer.readPixels(w, h);
  };

  // Before GO (the GO button and its caption), then in play with the gun shown in each colour
  // that is hardest to ring: a light one and a dark one.
  struct Part {
    const char* path;
    enum What { Text, Icon, Control } what;
  };
  const Part beforeGo[] = {
      {"HUD/GoButton", Part::Control}, {"HUD/GoButton/Label", Part::Text}, {"HUD/GoButton/Keys", Part::Text}};
  const Part inPlay[] = {
      {"HUD/StarTotal/Icon", Part::Icon},  {"HUD/StarTotal/Label", Part::Text}, {"HUD/StarIcons/Slot1", Part::Icon},
      {"HUD/StarIcons/Slot2", Part::Icon}, {"HUD/StarIcons/Slot3", Part::Icon}, {"HUD/RoundLabel/Label", Part::Text},
      {"HUD/PauseButton", Part::Icon},     {"HUD/PauseButton", Part::Control},  {"HUD/GunIcon/Icon", Part::Icon},
      {"HUD/GunIcon/Fire", Part::Control}, {"HUD/Joystick", Part::Control}};
  std::string report;
  const auto measure = [&](const Part& part, const std::string& label) {
    const ObjectRef ref = scene.findPath(part.path);
    ASSERT_TRUE(ref.isSet()) << part.path;
    UiElement& e = *scene.get(ref)->ui;
    const std::vector<uint8_t> shown = draw();
    // Take away only what is measured: the text, the icon, or the control's own shape (and what
    // it draws over it).
    const UiElement kept = e;
    if (part.what == Part::Text) e.hasText = false;
    if (part.what == Part::Icon) e.icon.clear();
    if (part.what == Part::Control) e.hasImage = false, e.joystick = false, e.hasText = false;
    const std::vector<uint8_t> under = draw();
    e = kept;
    std::vector<double> ratios;
    for (size_t i = 0; i < shown.size(); i += 4) {
      int d = 0;
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(shown[i + c]) - int(under[i + c])));
      if (d <= 8) continue;
      const double a = luminance(&shown[i]) + 0.05, b = luminance(&under[i]) + 0.05;
      ratios.push_back(std::max(a, b) / std::min(a, b));
    }
    ASSERT_GT(ratios.size(), 30u) << part.path << " draws nothing";
    // The part's clearest tenth: its ink, not the smoothed rim round it.
    std::sort(ratios.begin(), ratios.end());
    const double contrast = ratios[ratios.size() * 9 / 10];
    char line[160];
    std::snprintf(line, sizeof line, "  %-26s %-7s %5.1f:1  %s\n", part.path,
                  part.what == Part::Text   ? "text"
                  : part.what == Part::Icon ? "icon"
                                            : "control",
                  contrast, label.c_str());
    report += line;
    EXPECT_GE(contrast, 3.0) << part.path << " " << label;
  };
  for (const Part& p : beforeGo) measure(p, "before GO");
  ASSERT_TRUE(engine.pressButton("HUD/GoButton"));
  for (int f = 0; f < 90; ++f) game.frame(o.fixedStep);
  scene.setActive(scene.findPath("HUD/GunIcon"), true);
  for (const char* gun : {"yellow", "blue"}) {
    scene.get(scene.findPath("HUD/GunIcon/Fire"))->ui->material = gun;
    for (const Part& p : inPlay) measure(p, std::string("in play, ") + gun + " gun");
  }
  std::printf("HUD contrast against what is behind each part:\n%s", report.c_str());
  progress::resetForTests();
}

}  // namespace
