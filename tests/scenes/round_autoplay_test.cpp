// Each of the 30 rounds, launched as its menu button does and played by the autopilot along the
// round's route, reaches the finish with all three stars, and the saved progress says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/store/store_opener.hpp"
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
    const scenetest::Played p = scenetest::playToEnd(game, kHeadlessFrameCap, [&](Engine& engine) {
      const Scene& scene = engine.scene();
      const ObjectRef ball = scene.findPath("Ball");
      const ObjectRef rig = scene.findPath("CameraRig");
      if (!scene.alive(ball) || !scene.alive(rig)) return;
      const WorldPose pose = scene.world(ball);
      worstLag = std::max(worstLag, scene.world(rig).position.z - pose.position.z);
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
  }
  progress::resetForTests();
  Log log;
  log.setEcho(false);
  auto opened = openProgressStore(dir.path, log);
  ASSERT_TRUE(opened.store);
  const SettingsStore& store = *opened.store;
  EXPECT_EQ(store.get(key("StarsLevel%dRound%d", level, round), -1), 3);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(store.get(key("level%dRound%dStarBool%d", level, round, k), -1), 1) << "star " << k;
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
