// Hints of the first round: a hint zone shows its hint while the ball is inside it, and in round
// 1-1 on Bullet each hint is up exactly over the stretch of course it speaks of.
#include "backends/bullet/bullet_physics.hpp"
#include "round/manager.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

constexpr const char* kZone = R"({"objects":[
  {"name":"Zone","scripts":[{"type":"HintZone","fields":{"hint":"Hint"}}]},
  {"name":"Hint","active":false},
  {"name":"Ball","tag":"Player"},
  {"name":"Block","tag":"Red"}]})";

class HintZoneTest : public RoundFixture {};

TEST_F(HintZoneTest, OnlyTheBallShowsAndHidesTheHint) {
  load(kZone);
  frames();
  enter("Zone", "Block");
  frames();
  EXPECT_FALSE(shown("Hint")) << "a block is not the player";
  enter("Zone", "Ball");
  frames();
  EXPECT_TRUE(shown("Hint"));
  leave("Zone", "Block");
  frames();
  EXPECT_TRUE(shown("Hint"));
  leave("Zone", "Ball");
  frames();
  EXPECT_FALSE(shown("Hint"));
}

TEST_F(HintZoneTest, RoundOneShowsEachHintOverItsStretch) {
  BulletPhysics bullet;
  engine->setPhysics(&bullet);
  engine->setAssetRoot(assets());
  engine->loadBuildList();
  progress::record(1, 1).active = true;
  engine->loadSceneNow(1);
  const ObjectRef ball = at("Ball");
  input.fill = [](Engine& e, InputState& s) {
    if (e.timeScale() == 0.0f && e.frameCount() == 3) s.namedPresses.push_back("HUD/GoButton");
  };
  frames(2);
  EXPECT_TRUE(shown("Hints/Steer")) << "the steering hint waits with the go button";
  EXPECT_FALSE(shown("Hints/Stars"));
  EXPECT_FALSE(shown("Hints/Colour"));
  bool starsSeen = false;
  // The straight start up to the first stones: the ball needs no steering there.
  for (int i = 0; i < 60 * 3; ++i) {
    frames();
    const float z = scene().world(ball).position.z;
    if (z < 17.0f) {
      EXPECT_TRUE(shown("Hints/Steer")) << "at z " << z;
    }
    if (z > 19.5f) {
      EXPECT_FALSE(shown("Hints/Steer")) << "at z " << z;
    }
    if (z < 11.0f) {
      EXPECT_FALSE(shown("Hints/Stars")) << "at z " << z;
    }
    if (z > 13.0f && z < 25.0f) {
      EXPECT_TRUE(shown("Hints/Stars")) << "at z " << z;
      starsSeen = true;
    }
  }
  EXPECT_TRUE(starsSeen);
}

}  // namespace
}  // namespace round_test
