// Whole plays of the test round on the Bullet backend with steering input: a clean run through
// every mechanism to the finish and its save, a run into a wall of another colour, and a fall.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "backends/bullet/bullet_physics.hpp"
#include "backends/sqlite/sqlite_store.hpp"
#include "round/ball_player.hpp"
#include "round/color_changer.hpp"
#include "round/color_gun_changer.hpp"
#include "round/manager.hpp"
#include "round/player_controller.hpp"
#include "round_fixture.hpp"
#include "support/temp_dir.hpp"

namespace round_test {
namespace {

using progress::g_table;

// Steers toward a sideways target along the ball's own right axis, like a player with a stick.
struct Steering {
  std::function<float(float z)> targetX;
  std::function<bool(float z)> fire = [](float) { return false; };
};

class RoundPlay : public RoundFixture {
 protected:
  BulletPhysics bullet;
  Steering steering;
  // What the run saw, sampled every frame.
  bool rodePlatform = false;
  float headingAfterPlatform = 0.0f;
  ObjectRef ball;

  void SetUp() override {
    RoundFixture::SetUp();
    engine->setPhysics(&bullet);
    engine->setAssetRoot(assets());
    // The test round at build index 1, whatever the rounds of the shipped build list become.
    engine->setBuildList({"scenes/menu.json", "scenes/test_round.json"});
    // As the round's menu button leaves it.
    Manager::finish = false;
    Manager::level1Round1 = true;
    engine->loadSceneNow(1);
    ball = at("Ball");
    input.fill = [this](Engine& e, InputState& s) {
      s.deviceHorizontal = s.deviceVertical = 0.0f;
      s.deviceFire = false;
      if (e.timeScale() == 0.0f && e.frameCount() > 1) s.namedPresses.push_back("HUD/GoButton");
      const Object* b = scene().get(ball);
      if (!b || !steering.targetX) return;
      const WorldPose w = scene().world(ball);
      if (b->transform.parent.isSet()) return;  // riding: hands off the stick
      const float alongX = (w.rotation * glm::vec3(1, 0, 0)).x;
      s.deviceHorizontal =
          std::clamp(1.5f * (steering.targetX(w.position.z + 1.0f) - w.position.x) * alongX, -1.0f, 1.0f);
      s.deviceFire = steering.fire(w.position.z);
    };
  }

  // The route of the scene file, interpolated as an autopilot reads it.
  void followRoute() {
    ASSERT_TRUE(routeOf(scene()));
    const Route route = *routeOf(scene());
    steering.targetX = [route](float z) {
      if (z <= route.front().z) return route.front().x;
      for (size_t i = 1; i < route.size(); ++i)
        if (z < route[i].z) {
          const float t = (z - route[i - 1].z) / (route[i].z - route[i - 1].z);
          return route[i - 1].x + (route[i].x - route[i - 1].x) * t;
        }
      return route.back().x;
    };
    steering.fire = [route](float z) {
      bool f = false;
      for (const Waypoint& w : route)
        if (z >= w.z) f = w.fire;
      return f;
    };
  }

  // Runs until the ball is gone, the round is won and settled, or `seconds` of play pass.
  void play(float seconds) {
    bool wasRiding = false;
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      frames();
      const Object* b = scene().get(ball);
      if (!b) return;
      const bool riding = b->transform.parent.isSet();
      rodePlatform = rodePlatform || riding;
      if (wasRiding && !riding) {
        const glm::vec3 f = scene().world(ball).rotation * glm::vec3(0, 0, 1);
        headingAfterPlatform = glm::degrees(std::atan2(f.x, f.z));
      }
      wasRiding = riding;
      if (Manager::finish && scene().world(ball).position.z > 178.0f) return;
    }
  }
};

TEST_F(RoundPlay, ACleanRunTakesEveryMechanismToTheFinishAndItsSave) {
  const testsupport::TempDir dir("starlane-round-play");
  const std::filesystem::path file = dir / "progress.db";
  {
    auto sqlite = SqliteStore::open(file, log);
    engine->setStore(sqlite.get());
    g_table.starsNumber = 10;  // stars of other rounds won before
    followRoute();
    play(40.0f);
    engine->setStore(&store);
  }
  ASSERT_TRUE(scene().alive(ball)) << "the ball was lost";
  EXPECT_TRUE(Manager::finish);
  EXPECT_FALSE(Manager::gameOverBool);
  EXPECT_EQ(ColorChanger::colorName, "red");         // through the colour gate and its wall
  EXPECT_EQ(ColorGunChanger::gunColorName, "blue");  // armed at the gun gate
  EXPECT_TRUE(PlayerController::boolGun);
  EXPECT_TRUE(shown("Ball/Gun"));
  EXPECT_FALSE(alive("Target")) << "the blue target was shot";
  EXPECT_TRUE(alive("GreenPost1"));
  EXPECT_TRUE(rodePlatform);
  EXPECT_NEAR(headingAfterPlatform, 0.0f, 4.0f) << "the turning platform returns the ball in line";
  EXPECT_EQ(Manager::StarsLevel1Round1, 3);
  EXPECT_EQ(Manager::level1Round1StarBool1 + Manager::level1Round1StarBool2 + Manager::level1Round1StarBool3, 3);
  EXPECT_TRUE(Manager::level1Round1Win);
  EXPECT_TRUE(shown("HUD/FinishMenu"));
  EXPECT_TRUE(shown("HUD/FinishMenu/Panel/Stars/FinishStar3"));
  // What the device keeps after the process is gone.
  auto reopened = SqliteStore::open(file, log);
  EXPECT_EQ(reopened->get("StarsLevel1Round1", -1), 3);
  for (const char* k : {"level1Round1StarBool1", "level1Round1StarBool2", "level1Round1StarBool3"})
    EXPECT_EQ(reopened->get(k, -1), 1) << k;
  EXPECT_EQ(reopened->get("starnumber", -1), 13);
  EXPECT_EQ(reopened->get("Level", -1), 1);
}

TEST_F(RoundPlay, AWallOfAnotherColourEndsTheRoundAndTheBallGoesNextFrame) {
  // Through the red gate, then into the blue lane of the mixed row.
  steering.targetX = [](float z) { return z < 30.0f ? 0.0f : 3.0f; };
  bool marked = false;
  float lastZ = 0.0f;
  for (int i = 0; i < 60 * 10 && scene().alive(ball); ++i) {
    lastZ = scene().world(ball).position.z;
    frames();
    if (BallPlayer::destroyed && !marked) {
      // The contact came in the physics step; the ball's own step after it removed the ball.
      marked = true;
      EXPECT_TRUE(Manager::gameOverBool);
      EXPECT_FALSE(scene().alive(ball));
      EXPECT_NEAR(lastZ, 41.0f, 0.6f) << "lost at the blue blocks";
    }
  }
  EXPECT_TRUE(marked);
  EXPECT_FALSE(scene().alive(ball));
  EXPECT_TRUE(shown("CameraRig/Effect"));
  frames();
  EXPECT_TRUE(shown("HUD/GameOverMenu"));
  EXPECT_FALSE(Manager::finish);
  EXPECT_EQ(store.size(), 0u) << "losing saves nothing";
}

TEST_F(RoundPlay, LeavingTheGroundEndsTheRound) {
  steering.targetX = [](float z) { return z < 6.0f ? 0.0f : 9.0f; };
  play(10.0f);
  EXPECT_FALSE(scene().alive(ball));
  EXPECT_TRUE(Manager::gameOverBool);
  EXPECT_FALSE(BallPlayer::destroyed);
  EXPECT_TRUE(shown("CameraRig/Effect"));
  EXPECT_EQ(Manager::StarsLevel1Round1, 0);
}

}  // namespace
}  // namespace round_test
