// What a player would see, drawn by the real renderer: the menu as the game opens, and the first
// round a second after GO with Bullet physics moving the ball. The frames are read back and must
// be real pictures (many colours, no colour filling the screen) with the ball's colour where the
// ball is. STARLANE_RENDER_SHOTS=<folder> keeps them as PNGs to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <map>

#include "app/game.hpp"
#include "backends/gl/gl_renderer.hpp"
#include "platform/render/palette.hpp"
#include "progress/progress_table.hpp"
#include "render/gl_context.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int kW = 540, kH = 960;

struct Frame {
  std::vector<uint8_t> px;
  glm::ivec3 at(int x, int y) const {
    const uint8_t* p = &px[(size_t(y) * kW + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

// A pixel that is the material's colour under some light: a scale of it, within a margin. The
// scale range keeps shadowed greys from passing for a white or black ball.
bool litAs(glm::ivec3 p, glm::vec3 colour) {
  const glm::vec3 c = colour * 255.0f, q(p);
  const float k = glm::dot(q, c) / std::max(1.0f, glm::dot(c, c));
  if (k < 0.6f || k > 1.4f) return false;
  const glm::vec3 d = glm::abs(q - k * c);
  return std::max({d.x, d.y, d.z}) <= 32.0f;
}

class Smoke : public ::testing::Test {
 protected:
  HiddenGlWindow window;
  std::unique_ptr<GlRenderer> renderer;
  testsupport::TempDir data{"starlane-smoke"};
  std::unique_ptr<Game> game;

  void SetUp() override {
    progress::resetForTests();
    if (!window.open(kW, kH)) GTEST_SKIP() << "no GL context: " << window.error;
    renderer = std::make_unique<GlRenderer>(STARLANE_TEST_ASSETS);
    std::string error;
    ASSERT_TRUE(renderer->init(error)) << error;
    renderer->setViewport(kW, kH);
  }
  void TearDown() override {
    if (game) game->engine().setRenderer(nullptr);
    game.reset();
    progress::resetForTests();
  }

  void start(std::optional<int> level, std::optional<int> round) {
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
    ASSERT_TRUE(game->start(error)) << error;
    game->engine().setRenderer(renderer.get());
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) game->frame(game->options().fixedStep);
  }
  Frame read(const char* name) {
    Frame f;
    int w = 0, h = 0;
    f.px = renderer->readPixels(w, h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    if (const char* dir = std::getenv("STARLANE_RENDER_SHOTS")) {
      std::string error;
      renderer->writePng(std::filesystem::path(dir) / (std::string("smoke_") + name + ".png"), error);
    }
    return f;
  }
  void expectAPicture(const Frame& f) {
    ASSERT_EQ(f.px.size(), size_t(kW) * kH * 4);
    std::map<uint32_t, int> counts;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const glm::ivec3 p = f.at(x, y);
        ++counts[uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | uint32_t(p.b)];
      }
    int most = 0;
    for (const auto& [c, n] : counts) most = std::max(most, n);
    EXPECT_GE(counts.size(), 64u) << "too few colours for a real frame";
    EXPECT_LT(most, kW * kH * 6 / 10) << "one colour fills most of the frame";
  }
};

TEST_F(Smoke, TheMenuDrawsAPicture) {
  start(std::nullopt, std::nullopt);
  frames(3);
  ASSERT_EQ(game->engine().scene().buildIndex, 0);
  expectAPicture(read("menu"));
  EXPECT_EQ(game->log().errorCount(), 0u);
}

TEST_F(Smoke, TheFirstRoundDrawsTheRollingBallInItsColour) {
  start(1, 1);
  Engine& engine = game->engine();
  frames(2);
  ASSERT_TRUE(engine.pressButton("HUD/GoButton"));
  const glm::vec3 startPos = engine.scene().world(engine.scene().findPath("Ball")).position;
  frames(60);
  ASSERT_EQ(engine.scene().buildIndex, 1);
  const Frame f = read("round_1_1");
  expectAPicture(f);
  EXPECT_EQ(game->log().errorCount(), 0u);

  const Scene& scene = engine.scene();
  const ObjectRef ball = scene.findPath("Ball");
  ASSERT_TRUE(ball.isSet() && scene.activeInHierarchy(ball)) << "the ball is gone after a second of play";
  const Object& b = *scene.get(ball);
  ASSERT_TRUE(b.renderer.has_value());
  const auto material = palette::find(b.renderer->material);
  ASSERT_TRUE(material.has_value()) << b.renderer->material;
  const WorldPose pose = scene.world(ball);
  EXPECT_GT(glm::distance(pose.position, startPos), 0.5f) << "the ball did not move after GO";

  // Where the renderer puts the ball: its camera looks along +z, left-handed.
  ObjectRef cam;
  for (ObjectRef r : scene.order())
    if (scene.get(r)->camera && scene.activeInHierarchy(r)) {
      cam = r;
      break;
    }
  ASSERT_TRUE(cam.isSet()) << "the round has no camera";
  const WorldPose cw = scene.world(cam);
  const CameraComp& cc = *scene.get(cam)->camera;
  const glm::vec3 fwd = cw.rotation * glm::vec3(0, 0, 1), up = cw.rotation * glm::vec3(0, 1, 0);
  const glm::mat4 viewProj = glm::perspectiveLH_NO(glm::radians(cc.fovY), float(kW) / kH, cc.nearPlane, cc.farPlane) *
                             glm::lookAtLH(cw.position, cw.position + fwd, up);
  auto toScreen = [&](glm::vec3 w) {
    const glm::vec4 c = viewProj * glm::vec4(w, 1.0f);
    return glm::vec2((c.x / c.w * 0.5f + 0.5f) * kW, (0.5f - c.y / c.w * 0.5f) * kH);
  };
  const glm::vec2 centre = toScreen(pose.position);
  const float radius =
      glm::distance(centre, toScreen(pose.position + cw.rotation * glm::vec3(0.5f * pose.scale.x, 0, 0)));
  ASSERT_TRUE(centre.x > 0 && centre.x < kW && centre.y > 0 && centre.y < kH) << "the ball is off screen";

  int inColour = 0, inBox = 0;
  const int reach = int(std::max(4.0f, radius * 1.2f));
  for (int y = std::max(0, int(centre.y) - reach); y < std::min(kH, int(centre.y) + reach); ++y)
    for (int x = std::max(0, int(centre.x) - reach); x < std::min(kW, int(centre.x) + reach); ++x, ++inBox)
      inColour += litAs(f.at(x, y), material->color);
  // The ball fills about pi/4 of the box around it; a third of that in its lit colour is plenty.
  EXPECT_GE(inColour, std::max(6, inBox / 10))
      << "the ball's colour '" << b.renderer->material << "' is missing around (" << centre.x << "," << centre.y
      << "), radius " << radius << " px";
}

}  // namespace
