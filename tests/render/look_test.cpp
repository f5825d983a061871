// The course's look drawn and read back: the scene's sky and scenery colours, contact shadows under
// blocks (one even shade under a wall of them), and stars that never show their thin edge.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backends/gl/gl_renderer.hpp"
#include "platform/engine.hpp"
#include "render/gl_scene_fixture.hpp"

namespace {

constexpr int kW = 270, kH = 480;

struct LookFixture : GlSceneFixture {
  std::vector<uint8_t> px;
  void draw() {
    renderer->render(engine->renderFrame(), scene());
    int w = 0, h = 0;
    px = renderer->readPixels(w, h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
  }
  glm::ivec3 at(int x, int y) const {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return {p[0], p[1], p[2]};
  }
  int brightness(int x, int y) const {
    const glm::ivec3 c = at(x, y);
    return c.r + c.g + c.b;
  }
  int count(bool (*pred)(glm::ivec3)) const {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += pred(at(x, y));
    return n;
  }
};

TEST_F(LookFixture, TheScenesLookColoursTheSkyItsFloorAndItsScenery) {
  build::camera(scene(), {0, 2, 0}, 20.0f);
  build::prop(scene(), "Pillar", Mesh::Box, "pillar", {0, 0, 8}, {1.5f, 3, 1.5f});
  SceneLook& look = scene().look;
  look.zenith = {0.9f, 0.1f, 0.1f};
  look.horizon = look.fog = {0.8f, 0.2f, 0.2f};
  look.hasFloor = true;
  look.floorY = -2.0f;
  look.materials.push_back({"valley", {0.1f, 0.8f, 0.1f}});
  look.materials.push_back({"pillar", {0.1f, 0.1f, 0.9f}});
  draw();
  const glm::ivec3 sky = at(kW / 2, 2), floor = at(10, kH - 10), pillar = at(kW / 2, kH / 2 + 20);
  EXPECT_GT(sky.r, sky.g + 80) << "the scene's red sky";
  EXPECT_GT(floor.g, floor.r + 60) << "the floor in the scene's valley green";
  EXPECT_GT(pillar.b, pillar.r + 60) << "the pillar in the scene's blue";
  // Another scene, another light: the default look is a blue sky with no floor.
  scene().look = SceneLook{};
  draw();
  EXPECT_GT(at(kW / 2, 2).b, at(kW / 2, 2).r + 60);
  EXPECT_LT(std::abs(at(10, kH - 10).g - at(10, kH - 10).b), 60) << "no green floor";
}

TEST_F(LookFixture, BlocksCastContactShadowsAndAWallOfThemCastsOneEvenShadow) {
  engine->preferences().colourAssist = false;  // the black blocks are to be black all over
  build::camera(scene(), {0, 7, -5}, 45.0f);
  build::prop(scene(), "Ground", Mesh::Box, "white", {0, -0.5f, 5}, {30, 1, 30});
  auto shaded = [&] { return count([](glm::ivec3 c) { return c.r + c.g + c.b < 600 && c.r + c.g + c.b > 150; }); };
  draw();
  const int bare = shaded();
  std::vector<ObjectRef> wall;
  for (int i = 0; i < 5; ++i)
    wall.push_back(build::prop(scene(), "Block", Mesh::Box, "black", {-2.0f + float(i), 0.5f, 4}));
  draw();
  // Black blocks are darker than 150 together; what is left in that band is the shadow.
  const int onGround = shaded() - bare;
  EXPECT_GT(onGround, 400);

  // Along a line just in front of the wall the shadow is one even shade: blocks side by side do
  // not darken where their shadows would overlap.
  int lineY = -1;
  for (int y = kH - 1; y > 0 && lineY < 0; --y)
    if (brightness(kW / 2, y) < 150) lineY = y + 4;  // the wall's lower edge, then a little nearer
  ASSERT_GT(lineY, 0);
  int lo = 1000, hi = 0;
  for (int x = kW / 2 - 40; x <= kW / 2 + 40; ++x) {
    lo = std::min(lo, brightness(x, lineY));
    hi = std::max(hi, brightness(x, lineY));
  }
  EXPECT_LT(hi, 3 * 235) << "in shade in front of the wall";
  EXPECT_LE(hi - lo, 12) << "an even shade along the wall";

  // Lifted well off the ground, the shadow is gone.
  for (ObjectRef b : wall) scene().get(b)->transform.position.y = 6.0f;
  draw();
  EXPECT_LT(shaded() - bare, onGround / 4);
}

TEST_F(LookFixture, AStarShowsItsFaceWhicheverWayItHasTurned) {
  build::camera(scene(), {0, 0, 0});
  ObjectRef star = build::prop(scene(), "Star", Mesh::Star, "gold", {0, 0, 4}, glm::vec3(1.2f));
  auto goldMask = [&] {
    std::vector<bool> m(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const glm::ivec3 c = at(x, y);
        m[size_t(y) * kW + x] = c.r > 150 && c.g > 100 && c.b < 110;
      }
    return m;
  };
  draw();
  const std::vector<bool> facing = goldMask();
  ASSERT_GT(std::count(facing.begin(), facing.end(), true), 500);
  // The same five-pointed outline, not a thin edge: most of the picture it makes turned is the
  // picture it makes facing the camera.
  for (float yaw : {45.0f, 90.0f, 135.0f, 270.0f}) {
    scene().get(star)->transform.rotation = glm::angleAxis(glm::radians(yaw), glm::vec3(0, 1, 0));
    draw();
    const std::vector<bool> turned = goldMask();
    int both = 0, either = 0;
    for (size_t i = 0; i < turned.size(); ++i) both += turned[i] && facing[i], either += turned[i] || facing[i];
    EXPECT_GT(float(both) / float(either), 0.75f) << "turned " << yaw << " degrees";
  }
}

TEST_F(LookFixture, ATakenStarsSparkleShowsAndIsGoneWithinItsLife) {
  build::camera(scene(), {0, 0, -6});
  ObjectRef sparkle = build::prop(scene(), "Sparkle", Mesh::Sparkle, "gold", {0, 0, 0});
  scene().setActive(sparkle, false);
  engine->setRenderer(renderer.get());
  engine->frame(0.5f);  // hidden time does not count
  scene().setActive(sparkle, true);
  auto gold = [&] {
    int w, h;
    px = renderer->readPixels(w, h);
    return count([](glm::ivec3 c) { return c.r > 150 && c.g > 100 && c.b < 120; });
  };
  for (int i = 0; i < 6; ++i) engine->frame(1 / 60.f);
  EXPECT_GT(gold(), 60) << "little stars out at once";
  for (int i = 0; i < 30; ++i) engine->frame(1 / 60.f);
  EXPECT_GT(gold(), 0) << "still out half way";
  for (int i = 0; i < 8; ++i) engine->frame(1 / 60.f);  // 0.73 s: past the sparkle's 0.7 s
  EXPECT_EQ(gold(), 0);
}

// A steady view's sky is drawn once into a picture that later frames copy; whatever the picture was
// drawn for changing (the look, the camera's turn or height) must draw it again. Each frame is
// checked against a renderer that finds the whole sky along its rays every frame.
TEST_F(LookFixture, TheSkysPictureFollowsAChangedLookTurnOrHeight) {
  std::unique_ptr<GlRenderer> whole;
  ASSERT_TRUE(startRenderer(whole));
  whole->setWholeSky(true);
  const ObjectRef cam = build::camera(scene(), {0, 2, 0}, 10.0f);
  build::prop(scene(), "Pillar", Mesh::Box, "pillar", {0, 0, 8}, {1.5f, 3, 1.5f});
  SceneLook& look = scene().look;
  look.hasFloor = true;
  look.floorY = -20.0f;
  Transform& t = scene().get(cam)->transform;
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"first view", [] {}},
      {"the camera runs on", [&] { t.position.z += 5.0f; }},
      {"a new sky colour",
       [&] {
         look.zenith = {0.9f, 0.1f, 0.1f};
       }},
      {"a new fog colour",
       [&] {
         look.fog = {0.1f, 0.9f, 0.1f};
       }},
      {"the camera turns", [&] { t.rotation = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0)); }},
      {"the camera rises", [&] { t.position.y += 6.0f; }},
      {"no floor", [&] { look.hasFloor = false; }},
  };
  for (const auto& [what, change] : steps) {
    change();
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(std::string(what) + ", frame " + std::to_string(frame));
      const std::vector<uint8_t> want = renderAndRead(whole.get());
      draw();
      EXPECT_LE(worstChannelDifference(px, want), 2);
    }
  }
}

// The sky's colour follows each ray's height over the horizon only, so the picture drawn for a
// tilted, rolled camera serves it whichever way it turns about the world's up axis: those frames
// copy the picture drawn at the first heading and still match the sky found along their rays.
TEST_F(LookFixture, TheSkysPictureServesEveryHeadingOfATiltedCamera) {
  std::unique_ptr<GlRenderer> whole;
  ASSERT_TRUE(startRenderer(whole));
  whole->setWholeSky(true);
  const ObjectRef cam = build::camera(scene(), {0, 6, 0});
  SceneLook& look = scene().look;
  look.hasFloor = true;
  look.floorY = -20.0f;
  const glm::quat tilt = glm::angleAxis(glm::radians(-12.0f), glm::vec3(0, 0, 1)) *
                         glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0));
  Transform& t = scene().get(cam)->transform;
  t.rotation = tilt;
  for (int frame = 0; frame < 2; ++frame) renderAndRead();
  ASSERT_TRUE(renderer->skyCopied()) << "a steady view copies its sky";
  const long drawn = renderer->skyPicturesDrawn();
  for (float heading : {35.0f, 90.0f, 180.0f, -100.0f}) {
    SCOPED_TRACE("heading " + std::to_string(heading));
    t.rotation = glm::angleAxis(glm::radians(heading), glm::vec3(0, 1, 0)) * tilt;
    const std::vector<uint8_t> want = renderAndRead(whole.get());
    draw();
    EXPECT_TRUE(renderer->skyCopied());
    EXPECT_LE(worstChannelDifference(px, want), 2);
  }
  EXPECT_EQ(renderer->skyPicturesDrawn(), drawn) << "the picture drawn at the first heading served them all";
}

}  // namespace
