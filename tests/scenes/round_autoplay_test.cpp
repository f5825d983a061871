// Each of the 30 rounds, launched as its menu button does and played by the autopilot along the
// round's route, reaches the finish with all three stars, and the saved progress says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "backends/sqlite/store_opener.hpp"
#include "round_play.hpp"

namespace {

struct RoundId {
  int level;
  int round;
};

std::string key(const char* fmt, int level, int round, int k = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, level, round, k);
  return buf;
}

// Portrait phones from 9:16 to 9:21 and a 3:4 tablet.
constexpr float kAspects[] = {9.0f / 16.0f, 9.0f / 19.5f, 9.0f / 21.0f, 3.0f / 4.0f};

// How far the ball reaches toward the picture's edges at `aspect`, in normalised device units
// (1 is the edge), from the scene's camera the way the renderer projects it; the whole ball,
// not only its centre. Lowest is the lowest point of the ball on the screen.
struct Reach {
  float side = 0.0f;
  float top = -1.0f;
  float lowest = 1.0f;
  bool behind = false;
};
Reach reachOnScreen(const Scene& scene, const glm::vec3& ball, float aspect) {
  Reach r;
  for (ObjectRef ref : scene.order()) {
    const Object* o = scene.get(ref);
    if (!o || !o->camera || !scene.activeInHierarchy(ref)) continue;
    const WorldPose cw = scene.world(ref);
    const glm::vec3 fwd = glm::normalize(cw.rotation * glm::vec3(0, 0, 1));
    const glm::vec3 up = glm::normalize(cw.rotation * glm::vec3(0, 1, 0));
    const glm::mat4 viewProj =
        glm::perspectiveLH_NO(glm::radians(o->camera->fovY), aspect, o->camera->nearPlane, o->camera->farPlane) *
        glm::lookAtLH(cw.position, cw.position + fwd, up);
    for (const glm::vec3 d :
         {glm::vec3(-0.5f, 0, 0), glm::vec3(0.5f, 0, 0), glm::vec3(0, 0.5f, 0), glm::vec3(0, -0.5f, 0)}) {
      const glm::vec4 c = viewProj * glm::vec4(ball + d, 1.0f);
      if (c.w <= 0.0f) {
        r.behind = true;
        continue;
      }
      r.side = std::max(r.side, std::abs(c.x / c.w));
      r.top = std::max(r.top, c.y / c.w);
      r.lowest = std::min(r.lowest, c.y / c.w);
    }
    break;
  }
  return r;
}

class RoundAutoplay : public ::testing::TestWithParam<RoundId> {};

TEST_P(RoundAutoplay, FinishesWithThreeStarsAndSavesThem) {
  const auto [level, round] = GetParam();
  const int n = 10 * (level - 1) + round;
  progress::resetForTests();
  scenetest::ScratchDir dir;
  {
    Game game(scenetest::roundOptions(level, round, dir.path));
    game.log().setEcho(false);
    std::string error;
    ASSERT_TRUE(game.start(error)) << error;
    // Shoving blocks holds the ball back while the camera rig drives on: it must stay close
    // enough to be in the chase camera's view, and timed hazards are laid out for it on time.
    // A turning platform must let the ball go heading straight down the course again, or its
    // shots drift into the neighbouring lane.
    float worstLag = 0.0f;
    float worstDrift = 0.0f;
    Reach worst[std::size(kAspects)];
    const scenetest::Played p = scenetest::playToEnd(game, kHeadlessFrameCap, [&](Engine& engine) {
      const Scene& scene = engine.scene();
      const ObjectRef ball = scene.findPath("Ball");
      const ObjectRef rig = scene.findPath("CameraRig");
      if (!scene.alive(ball) || !scene.alive(rig)) return;
      const WorldPose pose = scene.world(ball);
      worstLag = std::max(worstLag, scene.world(rig).position.z - pose.position.z);
      for (size_t i = 0; i < std::size(kAspects); ++i) {
        const Reach r = reachOnScreen(scene, pose.position, kAspects[i]);
        worst[i].side = std::max(worst[i].side, r.side);
        worst[i].top = std::max(worst[i].top, r.top);
        worst[i].lowest = std::min(worst[i].lowest, r.lowest);
        worst[i].behind = worst[i].behind || r.behind;
      }
      if (!scene.alive(scene.get(ball)->transform.parent))
        worstDrift = std::max(worstDrift, std::abs((pose.rotation * glm::vec3(0.0f, 0.0f, 1.0f)).x));
    });
    EXPECT_EQ(p.result, RoundResult::Finish) << "after " << p.seconds << " s";
    EXPECT_FALSE(progress::table().gameOverBool);
    EXPECT_EQ(progress::record(level, round).stars, 3);
    EXPECT_EQ(p.errors, 0u) << p.firstError;
    EXPECT_GE(p.seconds, 30.0);
    EXPECT_LE(p.seconds, 90.0);
    EXPECT_LT(worstLag, 3.0f) << "units behind the camera rig";
    EXPECT_LT(worstDrift, 0.02f) << "sideways part of the ball's heading off the platforms";
    for (size_t i = 0; i < std::size(kAspects); ++i) {
      // The whole ball inside the picture in every frame; its lowest point stays above the
      // on-screen controls (their top is a little above 0.45 of the way up a 9:16 screen, lower
      // on taller ones) and its highest below the head-up display.
      EXPECT_FALSE(worst[i].behind) << "aspect " << kAspects[i];
      EXPECT_LT(worst[i].side, 1.0f) << "aspect " << kAspects[i];
      EXPECT_GT(worst[i].lowest, -0.42f) << "aspect " << kAspects[i];
      EXPECT_LT(worst[i].top, 0.6f) << "aspect " << kAspects[i];
      std::printf("round %d-%d at %.3f: ball reaches %.2f of the half-width, %.2f to %.2f up\n", level, round,
                  kAspects[i], worst[i].side, worst[i].lowest, worst[i].top);
    }
  }
  progress::resetForTests();
  Log log;
  log.setEcho(false);
  auto opened = openProgressStore(dir.path, log);
  ASSERT_TRUE(opened.store);
  const SettingsStore& store = *opened.store;
  EXPECT_EQ(store.get(key("StarsLevel%dRound%d", level, round), -1), 3);
  for (int k = 1; k <= 3; ++k)
    EXPECT_EQ(store.get(key("level%dRound%dStarBool%d", level, round, k), -1), 1) << "star " << k;
  EXPECT_GE(store.get("Level", -1), n);
  EXPECT_EQ(store.get("starnumber", -1), 3);
}

std::vector<RoundId> allRounds() {
  std::vector<RoundId> out;
  for (int level = 1; level <= 3; ++level)
    for (int round = 1; round <= 10; ++round) out.push_back({level, round});
  return out;
}

INSTANTIATE_TEST_SUITE_P(All, RoundAutoplay, ::testing::ValuesIn(allRounds()),
                         [](const ::testing::TestParamInfo<RoundId>& i) {
                           return "Round" + std::to_string(i.param.level) + "_" + std::to_string(i.param.round);
                         });

}  // namespace
