// The OpenGL renderer drawn into a hidden window and read back: where things land on screen, what
// is drawn and what is not, the UI pass over the 3D pass, and the screenshot file.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backends/gl/gl_renderer.hpp"
#include "platform/engine.hpp"
#include "platform/ui/ui_layout.hpp"
#include "render/gl_scene_fixture.hpp"

namespace {

constexpr int kW = 270, kH = 480;

struct Rgb {
  int r, g, b;
};

struct GlFixture : GlSceneFixture {
  std::vector<uint8_t> px;
  void draw() {
    px = renderAndRead();
    ASSERT_EQ(px.size(), size_t(kW) * kH * 4);
    // STARLANE_RENDER_SHOTS=<folder> keeps each test's last frame as a PNG to look at.
    if (const char* dir = std::getenv("STARLANE_RENDER_SHOTS")) {
      std::string error;
      const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
      renderer->writePng(std::filesystem::path(dir) / (std::string(info->name()) + ".png"), error);
    }
  }
  Rgb at(int x, int y) const {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return {p[0], p[1], p[2]};
  }
  Rgb at(glm::vec2 p) const { return at(int(p.x), int(p.y)); }
  // How many pixels in a box are close to a colour.
  int countNear(glm::ivec2 min, glm::ivec2 max, Rgb c, int tol = 40) const {
    int n = 0;
    for (int y = std::max(0, min.y); y < std::min(kH, max.y); ++y)
      for (int x = std::max(0, min.x); x < std::min(kW, max.x); ++x) {
        Rgb p = at(x, y);
        n += std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
      }
    return n;
  }
  ui::RectPx rectOf(ObjectRef ref) {
    std::vector<ui::Item> items;
    ui::layout(scene(), {float(kW), float(kH)}, items);
    for (const ui::Item& i : items)
      if (i.ref == ref) return i.rect;
    ADD_FAILURE() << "no layout for the element";
    return {};
  }
};

bool reddish(Rgb p) { return p.r > 140 && p.g < 90 && p.b < 90; }

TEST_F(GlFixture, ARedBallInFrontOfTheCameraIsRedAtTheCentreOverASky) {
  build::camera(scene(), {0, 0, 0});
  build::prop(scene(), "Ball", Mesh::Sphere, "red", {0, 0, 5}, glm::vec3(2.0f));
  draw();
  EXPECT_TRUE(reddish(at(kW / 2, kH / 2)));
  EXPECT_TRUE(reddish(at(kW / 2 + 15, kH / 2 - 15)));
  // The corners are sky: bluish, lighter towards the horizon than at the top.
  const Rgb top = at(3, 3), mid = at(3, kH / 2 - 20);
  EXPECT_GT(top.b, top.r);
  EXPECT_GT(mid.r + mid.g + mid.b, top.r + top.g + top.b);
}

TEST_F(GlFixture, WorldDirectionsLandOnTheMatchingSideOfTheScreen) {
  build::camera(scene(), {0, 0, 0});
  ObjectRef ball = build::prop(scene(), "Ball", Mesh::Sphere, "red", {0, 0, 8});
  const struct {
    glm::vec3 pos;
    glm::vec2 expect;  // fraction of the screen
  } cases[] = {{{1.2f, 0, 8}, {0.73f, 0.5f}},
               {{-1.2f, 0, 8}, {0.27f, 0.5f}},
               {{0, 2, 8}, {0.5f, 0.28f}},
               {{0, -2, 8}, {0.5f, 0.72f}}};
  for (const auto& c : cases) {
    scene().get(ball)->transform.position = c.pos;
    draw();
    int sx = 0, sy = 0, n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (reddish(at(x, y))) sx += x, sy += y, ++n;
    ASSERT_GT(n, 20) << c.pos.x << "," << c.pos.y;
    EXPECT_NEAR(float(sx) / n / kW, c.expect.x, 0.06f) << c.pos.x << "," << c.pos.y;
    EXPECT_NEAR(float(sy) / n / kH, c.expect.y, 0.06f) << c.pos.x << "," << c.pos.y;
  }
}

TEST_F(GlFixture, ObjectsInactiveInTheHierarchyAreNotDrawn) {
  build::camera(scene(), {0, 0, 0});
  ObjectRef group = scene().create("Group");
  build::prop(scene(), "Ball", Mesh::Sphere, "red", {0, 0, 5}, glm::vec3(2.0f), group);
  scene().setActive(group, false);
  draw();
  EXPECT_FALSE(reddish(at(kW / 2, kH / 2)));
  scene().setActive(group, true);
  draw();
  EXPECT_TRUE(reddish(at(kW / 2, kH / 2)));
}

// Software GL skips the colour clear, relying on the sky to fill whatever geometry leaves: nothing of
// an earlier frame may show through, with a camera or without one.
TEST_F(GlFixture, NothingOfAnEarlierFrameShowsWhereOnlySkyIsLeft) {
  engine->preferences().colourAssist = false;  // the wall is to fill the screen in its plain colour
  ObjectRef cam = build::camera(scene(), {0, 0, 0});
  ObjectRef wall = build::prop(scene(), "Wall", Mesh::Box, "red", {0, 0, 3}, {20, 20, 1});
  draw();
  ASSERT_EQ(countNear({0, 0}, {kW, kH}, {200, 40, 40}, 70), kW * kH) << "the wall should fill the screen";
  scene().setActive(wall, false);
  draw();
  EXPECT_EQ(countNear({0, 0}, {kW, kH}, {200, 40, 40}, 70), 0);
  const Rgb top = at(kW / 2, 3);
  EXPECT_GT(top.b, top.r);
  scene().setActive(wall, true);
  draw();
  scene().setActive(cam, false);
  scene().setActive(wall, false);
  draw();
  EXPECT_EQ(countNear({0, 0}, {kW, kH}, {200, 40, 40}, 70), 0) << "without a camera";
}

TEST_F(GlFixture, AnUnknownMaterialIsDrawnMagenta) {
  build::camera(scene(), {0, 0, 0});
  build::prop(scene(), "Box", Mesh::Box, "no such material", {0, 0, 4}, glm::vec3(2.0f));
  build::prop(scene(), "Empty", Mesh::Star, "", {1, 0, 4});
  draw();
  const Rgb c = at(kW / 2, kH / 2);
  EXPECT_GT(c.r, 120);
  EXPECT_GT(c.b, 120);
  EXPECT_LT(c.g, 60);
}

TEST_F(GlFixture, NearerTranslucentPanesBlendOverFartherOnes) {
  build::camera(scene(), {0, 0, 0});
  // Scene order puts the near pane first; drawing order must not follow it.
  const ObjectRef near = build::prop(scene(), "Near", Mesh::Box, "red", {0, 0, 3}, {6, 6, 0.1f});
  const ObjectRef far = build::prop(scene(), "Far", Mesh::Box, "blue", {0, 0, 5}, {9, 9, 0.1f});
  for (ObjectRef pane : {near, far}) scene().get(pane)->renderer->alpha = 0.45f;
  build::prop(scene(), "Backdrop", Mesh::Box, "black", {0, 0, 8}, {20, 20, 0.1f});
  draw();
  const Rgb c = at(kW / 2, kH / 2);
  EXPECT_GT(c.r, c.b + 10);  // drawn the other way round blue would win by about 40
}

TEST_F(GlFixture, WhatAnOpaqueWallHidesIsNotSentButWhatATranslucentPaneLetsShowIs) {
  engine->preferences().colourAssist = false;  // the block is to be red all over
  build::camera(scene(), {0, 0, 0});
  const ObjectRef wall = build::prop(scene(), "Wall", Mesh::Box, "white", {0, 0, 5.5f}, {8, 12, 1});
  build::prop(scene(), "Block", Mesh::Box, "red", {0, 0, 9});
  draw();
  EXPECT_EQ(renderer->hiddenDropped(), 1);
  EXPECT_FALSE(reddish(at(kW / 2, kH / 2)));
  // A gate's pane is see-through: it hides nothing, and the block shows through it.
  scene().get(wall)->renderer->alpha = 0.5f;
  draw();
  EXPECT_EQ(renderer->hiddenDropped(), 0);
  const Rgb c = at(kW / 2, kH / 2);
  EXPECT_GT(c.r, c.g + 40) << "the red block behind the pane";
}

TEST_F(GlFixture, ADynamicBallCastsASoftShadowOnTheGroundBelowIt) {
  build::camera(scene(), {0, 6, -4}, 50.0f);
  build::prop(scene(), "Ground", Mesh::Box, "white", {0, -0.5f, 4}, {20, 1, 20});
  ObjectRef ball = build::prop(scene(), "Ball", Mesh::Sphere, "red", {0, 1.5f, 4}, glm::vec3(1.0f));
  // Ground pixels in shade: clearly darker than the lit white ground and not the ball.
  auto shaded = [&] {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Rgb p = at(x, y);
        n += !reddish(p) && p.r + p.g + p.b < 640;
      }
    return n;
  };
  draw();
  const int without = shaded();
  scene().get(ball)->body = BodyComp{BodyType::Dynamic};
  draw();
  EXPECT_GT(shaded(), without + 300);
  // Far above the ground the shadow fades out.
  scene().get(ball)->transform.position.y = 9.0f;
  draw();
  EXPECT_LT(shaded(), without + 50);
}

TEST_F(GlFixture, ABurstFliesOutWhenShownAndIsGoneAfterItsLife) {
  build::camera(scene(), {0, 0, -6});
  ObjectRef burst = build::prop(scene(), "Burst", Mesh::Burst, "red", {0, 0, 0});
  scene().setActive(burst, false);
  engine->setRenderer(renderer.get());
  engine->frame(0.5f);  // time passes while it is hidden; the burst must not start then
  scene().setActive(burst, true);
  engine->frame(1 / 60.f);
  for (int i = 0; i < 12; ++i) engine->frame(1 / 60.f);
  int w, h;
  px = renderer->readPixels(w, h);
  const int early = countNear({0, 0}, {kW, kH}, {200, 40, 40}, 70);
  EXPECT_GT(early, 30);
  // Pieces have flown away from the centre.
  const int outer = countNear({0, 0}, {kW, kH}, {200, 40, 40}, 70) -
                    countNear({kW / 2 - 20, kH / 2 - 20}, {kW / 2 + 20, kH / 2 + 20}, {200, 40, 40}, 70);
  EXPECT_GT(outer, 10);
  for (int i = 0; i < 120; ++i) engine->frame(1 / 60.f);
  px = renderer->readPixels(w, h);
  EXPECT_EQ(countNear({0, 0}, {kW, kH}, {200, 40, 40}, 70), 0);
  // Shown again, it plays again.
  scene().setActive(burst, false);
  engine->frame(1 / 60.f);
  scene().setActive(burst, true);
  for (int i = 0; i < 10; ++i) engine->frame(1 / 60.f);
  px = renderer->readPixels(w, h);
  EXPECT_GT(countNear({0, 0}, {kW, kH}, {200, 40, 40}, 70), 30);
}

TEST_F(GlFixture, ASpinningBallShowsItsRollWhenItMoves) {
  // Camera and ball move together, so only the rolling pattern can change the picture.
  ObjectRef cam = build::camera(scene(), {0, 1, -3}, 10.0f);
  ObjectRef ball = build::prop(scene(), "Ball", Mesh::Sphere, "white", {0, 0.5f, 0});
  auto frameAt = [&](float z) {
    scene().get(cam)->transform.position.z = z - 3;
    scene().get(ball)->transform.position.z = z;
    draw();
    return px;
  };
  auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int n = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
      n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 30;
    return n;
  };
  const auto still0 = frameAt(0), still1 = frameAt(0.7f);
  EXPECT_LT(differing(still0, still1), 20);
  scene().get(ball)->renderer->spin = true;
  const auto roll0 = frameAt(0), roll1 = frameAt(0.7f);
  EXPECT_GT(differing(roll0, roll1), 150);
}

TEST_F(GlFixture, AUiRectangleIsDrawnWhereTheLayoutPutsIt) {
  build::camera(scene(), {0, 0, 0});
  ObjectRef btn = build::panel(scene(), "Button", {0.25f, 0.8f}, {300, 160}, {0.1f, 0.9f, 0.2f, 1.0f});
  scene().get(btn)->ui->hasButton = true;
  draw();
  const ui::RectPx r = rectOf(btn);
  ASSERT_LT(r.center().y, kH / 2.0f);  // near the top: a flipped read-back would miss it
  const Rgb green{26, 230, 51};
  const glm::ivec2 a(r.min), b(r.max);
  EXPECT_GT(countNear(a + 2, b - 2, green, 10), (b.x - a.x - 4) * (b.y - a.y - 4) * 95 / 100);
  EXPECT_EQ(countNear(a - 8, glm::ivec2(b.x + 8, a.y - 2), green, 30), 0);
  EXPECT_EQ(countNear(glm::ivec2(b.x + 2, a.y), glm::ivec2(b.x + 8, b.y), green, 30), 0);

  // Pressed, it darkens.
  scene().get(btn)->ui->pressed = true;
  draw();
  const Rgb c = at(r.center());
  EXPECT_LT(c.g, 210);
  EXPECT_GT(c.g, 100);
}

TEST_F(GlFixture, ChildrenDrawOverParentsAndRoundedCornersAreCut) {
  ObjectRef parent = build::panel(scene(), "Panel", {0.5f, 0.5f}, {800, 800}, {0.9f, 0.1f, 0.1f, 1.0f}, 200.0f);
  build::panel(scene(), "Child", {0.5f, 0.5f}, {200, 200}, {0.1f, 0.1f, 0.9f, 1.0f}, 0.0f, parent);
  draw();
  const ui::RectPx r = rectOf(parent);
  EXPECT_GT(at(r.center()).b, 200);
  EXPECT_LT(at(r.center()).r, 60);
  EXPECT_GT(at(glm::vec2(r.center().x, r.min.y + 8)).r, 200);  // edge middle: inside
  EXPECT_LT(at(r.min + 3.0f).r, 150);                          // the corner is rounded away
}

TEST_F(GlFixture, TextInksInsideItsRectangleAndAnOverlongLabelShrinksToFit) {
  // Black panels with white labels; any white ink outside a panel would be text spilling out.
  ObjectRef fits = build::panel(scene(), "Fits", {0.5f, 0.75f}, {600, 200}, {0, 0, 0, 1});
  ObjectRef tight = build::panel(scene(), "Tight", {0.5f, 0.35f}, {600, 120}, {0, 0, 0, 1});
  for (ObjectRef p : {fits, tight}) {
    UiElement& e = *scene().get(p)->ui;
    e.hasText = true;
    e.textColor = {1, 1, 1, 1};
    e.fontSize = 72;
    e.text = p == fits ? "Go 42" : "Much too long here";
  }
  draw();
  for (ObjectRef p : {fits, tight}) {
    const ui::RectPx r = rectOf(p);
    const glm::ivec2 a(r.min), b(r.max);
    EXPECT_GT(countNear(a, b, {255, 255, 255}, 60), 40) << scene().get(p)->name;
    const int everywhere = countNear({0, int(r.min.y) - 20}, {kW, int(r.max.y) + 20}, {255, 255, 255}, 60);
    EXPECT_EQ(everywhere, countNear(a, b, {255, 255, 255}, 60))
        << scene().get(p)->name << ": ink outside the rectangle";
  }
}

TEST_F(GlFixture, IconsAndTheJoystickDraw) {
  ObjectRef star = build::panel(scene(), "Star", {0.3f, 0.5f}, {200, 200}, {0, 0, 0, 0});
  scene().get(star)->ui->icon = "star";
  scene().get(star)->ui->iconColor = {1.0f, 0.8f, 0.0f, 1.0f};
  ObjectRef odd = build::panel(scene(), "Odd", {0.7f, 0.5f}, {200, 200}, {0, 0, 0, 0});
  scene().get(odd)->ui->icon = "no-such-icon";
  ObjectRef stick = scene().create("Stick");
  UiElement j;
  j.rect.anchorMin = j.rect.anchorMax = {0.5f, 0.2f};
  j.rect.size = {400, 400};
  j.joystick = true;
  j.knob = {1.0f, 0.0f};
  scene().get(stick)->ui = j;
  draw();
  const ui::RectPx s = rectOf(star), o = rectOf(odd), k = rectOf(stick);
  EXPECT_GT(countNear(glm::ivec2(s.min), glm::ivec2(s.max), {255, 204, 0}, 30), 300);
  EXPECT_GT(countNear(glm::ivec2(o.min), glm::ivec2(o.max), {255, 0, 255}, 30), 50) << "unknown icons show";
  // The knob sits right of the centre when deflected right.
  const Rgb right = at(k.center() + glm::vec2(k.size().x * 0.3f, 0)),
            left = at(k.center() - glm::vec2(k.size().x * 0.3f, 0));
  EXPECT_GT(right.r + right.g + right.b, left.r + left.g + left.b + 120);
}

// The joystick's light ring and the dark veil inside it come from one quad: the ring must still
// show over the veil, and the veil darken what is behind it.
TEST_F(GlFixture, TheJoystickRingIsLightOverADarkerVeil) {
  ObjectRef stick = scene().create("Stick");
  UiElement j;
  j.rect.anchorMin = j.rect.anchorMax = {0.5f, 0.5f};
  j.rect.size = {800, 800};
  j.joystick = true;
  scene().get(stick)->ui = j;
  draw();
  const ui::RectPx k = rectOf(stick);
  const float rad = std::min(k.size().x, k.size().y) * 0.5f, ring = std::max(2.0f, rad * 0.06f);
  const glm::vec2 c = k.center();
  const auto sum = [](Rgb p) { return p.r + p.g + p.b; };
  const Rgb onRing = at(c + glm::vec2(rad - ring * 0.5f, 0)), veil = at(c + glm::vec2(rad * 0.7f, 0));
  const Rgb outside = at(c + glm::vec2(rad + 4.0f, 0));
  EXPECT_GT(onRing.r, 200);
  EXPECT_GT(onRing.b, 200);
  EXPECT_LT(sum(veil) + 30, sum(outside));
  EXPECT_GT(sum(veil), sum(outside) / 2) << "the veil is translucent";
}

TEST_F(GlFixture, WritePngWritesAPngAndNamesTheFileItCannotWrite) {
  build::prop(scene(), "Box", Mesh::Box, "red", {0, 0, 4});
  draw();
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "starlane_render_test.png";
  std::string error;
  ASSERT_TRUE(renderer->writePng(file, error)) << error;
  std::ifstream in(file, std::ios::binary);
  char sig[8] = {};
  in.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  EXPECT_GT(std::filesystem::file_size(file), 100u);
  std::filesystem::remove(file);
  EXPECT_FALSE(renderer->writePng("/nonexistent-dir/shot.png", error));
  EXPECT_NE(error.find("/nonexistent-dir/shot.png"), std::string::npos);
}

TEST(GlRendererInit, MissingFontsAreNamedInTheErrorWhetherReadAheadOrNot) {
  HiddenGlWindow window;
  if (!window.open(64, 64)) GTEST_SKIP() << "no GL context: " << window.error;
  for (bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "fonts read ahead on their thread" : "fonts read by init");
    GlRenderer r("/nonexistent-assets");
    if (ahead) r.prepare();
    std::string error;
    EXPECT_FALSE(r.init(error));
    EXPECT_NE(error.find("the renderer cannot start"), std::string::npos) << error;
    EXPECT_NE(error.find("DejaVuSans.ttf"), std::string::npos) << error;
  }
}

// The HUD is drawn once into a picture while it stays the same and copied from it after; anything
// it shows changing (a text, a colour, the knob, a press, an element hidden, colour assist) must
// show at once. Each frame is checked against a fresh renderer, whose first frame draws the UI.
TEST_F(GlFixture, TheUisPictureFollowsWhatTheUiShows) {
  build::camera(scene(), {0, 1, -5});
  build::prop(scene(), "Ground", Mesh::Box, "ground", {0, -0.5f, 5}, {10, 1, 20});
  const ObjectRef score = build::panel(scene(), "Score", {0.3f, 0.85f}, {400, 160}, {0.1f, 0.1f, 0.3f, 0.6f}, 40);
  UiElement& label = *scene().get(score)->ui;
  label.hasText = true;
  label.text = "12";
  const ObjectRef fire = build::panel(scene(), "Fire", {0.75f, 0.2f}, {300, 300}, {1, 1, 1, 1}, 150);
  scene().get(fire)->ui->material = "red";
  scene().get(fire)->ui->hasButton = true;
  const ObjectRef stick = build::panel(scene(), "Stick", {0.3f, 0.2f}, {360, 360}, {0, 0, 0, 0});
  scene().get(stick)->ui->joystick = true;
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"first frames", [] {}},
      {"a new text", [&] { scene().get(score)->ui->text = "13"; }},
      {"a new colour",
       [&] {
         scene().get(score)->ui->color = {0.8f, 0.2f, 0.1f, 0.9f};
       }},
      {"the knob moved",
       [&] {
         scene().get(stick)->ui->knob = {0.7f, -0.3f};
       }},
      {"a press", [&] { scene().get(fire)->ui->pressed = true; }},
      {"colour assist off", [&] { engine->preferences().colourAssist = false; }},
      {"an element hidden", [&] { scene().setActive(score, false); }},
  };
  for (const auto& [what, change] : steps) {
    change();
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(std::string(what) + ", frame " + std::to_string(frame));
      std::unique_ptr<GlRenderer> fresh;
      ASSERT_TRUE(startRenderer(fresh));
      const std::vector<uint8_t> want = renderAndRead(fresh.get());
      draw();
      EXPECT_LE(worstChannelDifference(px, want), 2);
    }
  }
}

// The picture is copied only where its shapes reach: a rounded pill's corners, the joystick's ring
// and a text, moved a pixel at a time across the copy's tiles, must show their soft edges whole.
// A renderer whose UI changes every frame draws it directly: it is the reference.
TEST_F(GlFixture, TheUisPictureIsCopiedWhereverItsShapesReach) {
  build::camera(scene(), {0, 1, -5});
  build::prop(scene(), "Ground", Mesh::Box, "ground", {0, -0.5f, 5}, {10, 1, 20});
  const ObjectRef pill = build::panel(scene(), "Pill", {0.4f, 0.8f}, {522, 138}, {0.95f, 0.9f, 0.2f, 0.7f}, 69);
  UiElement& label = *scene().get(pill)->ui;
  label.hasText = true;
  label.text = "3-8";
  label.fontSize = 60;
  const ObjectRef stick = build::panel(scene(), "Stick", {0.35f, 0.3f}, {362, 362}, {0, 0, 0, 0});
  scene().get(stick)->ui->joystick = true;
  std::unique_ptr<GlRenderer> direct;
  ASSERT_TRUE(startRenderer(direct));
  for (int step = 0; step < 8; ++step) {
    // Sub-pixel and whole-pixel steps in both directions, so that each edge crosses a tile's border.
    const glm::vec2 shift = glm::vec2(float(step) * 1.25f, float(step * 3 % 8) * 0.75f) / glm::vec2(kW, kH);
    scene().get(pill)->ui->rect.anchorMin = scene().get(pill)->ui->rect.anchorMax = glm::vec2(0.4f, 0.8f) + shift;
    scene().get(stick)->ui->rect.anchorMin = scene().get(stick)->ui->rect.anchorMax = glm::vec2(0.35f, 0.3f) - shift;
    const std::vector<uint8_t> want = renderAndRead(direct.get());
    // The first frame of a change is drawn directly, the second draws the picture, the third copies.
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE("step " + std::to_string(step) + ", frame " + std::to_string(frame));
      draw();
      EXPECT_LE(worstChannelDifference(px, want), 2);
    }
  }
}

// A knob dragged in every frame, the rest of the HUD still: the knob (and the icon over it) is drawn
// over the copy of the rest, which holds the stick's ring, a panel under the stick and a button
// beside it; then the whole stick moves too (a floating stick following the thumb) and is drawn over
// the copy whole. Every frame looks as when all is drawn directly (a fresh renderer's first frame).
// An element drawn after the stick over it (a dialog's veil) puts the whole UI back to being drawn
// directly, as it must to stay on top.
TEST_F(GlFixture, AKnobMovingEveryFrameIsDrawnOverTheCopyOfTheStillHud) {
  build::camera(scene(), {0, 1, -5});
  build::prop(scene(), "Ground", Mesh::Box, "ground", {0, -0.5f, 5}, {10, 1, 20});
  const ObjectRef under = build::panel(scene(), "Under", {0.3f, 0.22f}, {520, 300}, {0.1f, 0.1f, 0.3f, 0.6f}, 40);
  UiElement& label = *scene().get(under)->ui;
  label.hasText = true;
  label.text = "Steer";
  const ObjectRef stick = build::panel(scene(), "Stick", {0.3f, 0.2f}, {360, 360}, {1, 1, 1, 0.2f}, 180);
  scene().get(stick)->ui->joystick = true;
  scene().get(stick)->ui->icon = "circle";
  const ObjectRef fire = build::panel(scene(), "Fire", {0.75f, 0.2f}, {300, 300}, {1, 1, 1, 1}, 150);
  scene().get(fire)->ui->material = "red";
  const ObjectRef veil = build::panel(scene(), "Veil", {0.5f, 0.3f}, {1080, 700}, {0, 0, 0, 0.5f});
  scene().setActive(veil, false);
  for (int frame = 0; frame < 16; ++frame) {
    const bool veiled = frame >= 10, floating = frame >= 6;
    scene().setActive(veil, veiled);
    const float turn = 0.7f * float(frame);
    UiElement& j = *scene().get(stick)->ui;
    j.knob = glm::vec2(std::cos(turn), std::sin(turn)) * (0.3f + 0.05f * float(frame % 7));
    if (floating) j.drift = glm::vec2(float(frame - 5) * 7.5f, float(frame - 5) * -3.0f);
    SCOPED_TRACE("frame " + std::to_string(frame) + (floating ? ", floating" : "") + (veiled ? ", veiled" : ""));
    std::unique_ptr<GlRenderer> fresh;
    ASSERT_TRUE(startRenderer(fresh));
    const std::vector<uint8_t> want = renderAndRead(fresh.get());
    draw();
    EXPECT_LE(worstChannelDifference(px, want), 2);
    // Two changes make a part live, the next frame draws the picture without it.
    if (veiled) {
      EXPECT_EQ(renderer->uiDrawnOver(), 0);
    } else if ((frame >= 3 && frame < 6) || frame >= 8) {
      EXPECT_EQ(renderer->uiDrawnOver(), 1);
    }
  }
}

}  // namespace
