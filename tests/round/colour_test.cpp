// Colour gates, gun gates, colour walls and sweepers: only the player counts, names compare
// exactly, and unset names equal only each other.
#include <optional>
#include <string>

#include "round/ball_player.hpp"
#include "round/color_changer.hpp"
#include "round/color_gun_changer.hpp"
#include "round/manager.hpp"
#include "round/player_controller.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

// The tests share this scene: each one reports contacts through enter, leave or collide, steps a
// frame, and then reads static state that the scripts share. ColorChanger::colorName holds the
// ball's colour, gunColorName and boolGun belong to the gun, and gameOverBool with
// BallPlayer::destroyed tells a loss. Ball has the Player tag but no script, so a wall's mark on
// it can be read without anything acting on it. Rolling carries BallPlayer and goes through the
// whole removal.
const char* kScene = R"({"objects":[
  {"name":"Ball","tag":"Player"},{"name":"Block","tag":"Red"},
  {"name":"RedGate","scripts":[{"type":"ColorChanger","fields":{"selectedColor":"red"}}]},
  {"name":"PinkGate","scripts":[{"type":"ColorChanger","fields":{"selectedColor":"pink"}}]},
  {"name":"BlueGun","scripts":[{"type":"ColorGunChanger","fields":{"selectedColor":"blue"}}]},
  {"name":"OddGun","scripts":[{"type":"ColorGunChanger","fields":{"selectedColor":"cyan"}}]},
  {"name":"RedWall","scripts":[{"type":"Destroyer","fields":{"colorName":"red"}}]},
  {"name":"CapWall","scripts":[{"type":"Destroyer","fields":{"colorName":"Red"}}]},
  {"name":"BareWall","scripts":[{"type":"Destroyer"}]},
  {"name":"Sweeper","scripts":[{"type":"DestroyerObjects"}]},
  {"name":"Effect","active":false},
  {"name":"Rolling","tag":"Player","scripts":[{"type":"BallPlayer","fields":{"destroyedEffect":"Effect"}}]}]})";

class ColourTest : public RoundFixture {
 protected:
  void SetUp() override {
    RoundFixture::SetUp();
    load(kScene);
    frames();
  }
  // Both flags are needed: a wall sets the two together, but a sweeper ends the round and leaves
  // destroyed false.
  bool lost() const { return Manager::gameOverBool || BallPlayer::destroyed; }
};

TEST_F(ColourTest, GatesRecolourOnlyThePlayerAndStayInUse) {
  enter("Block", "RedGate");
  frames();
  // No Manager is in this scene to give a starting colour, so the name is still unset rather than
  // white.
  EXPECT_FALSE(ColorChanger::colorName.has_value());
  enter("RedGate", "Ball");
  frames();
  EXPECT_EQ(ColorChanger::colorName, "red");
  leave("Ball", "RedGate");
  frames();
  EXPECT_EQ(ColorChanger::colorName, "red");
  // Two gates in one frame: the handler that runs last wins.
  enter("PinkGate", "Ball");
  enter("RedGate", "Ball");
  frames();
  EXPECT_EQ(ColorChanger::colorName, "red");
  EXPECT_FALSE(PlayerController::boolGun);
}

TEST_F(ColourTest, GunGatesArmTheGunInTheirColourAnyName) {
  enter("Block", "BlueGun");
  frames();
  EXPECT_FALSE(PlayerController::boolGun);
  enter("Ball", "BlueGun");
  frames();
  EXPECT_EQ(ColorGunChanger::gunColorName, "blue");
  EXPECT_TRUE(PlayerController::boolGun);
  // Disarmed by hand, or the value left by BlueGun would satisfy the last check even if OddGun
  // armed nothing.
  PlayerController::boolGun = false;
  enter("Ball", "OddGun");
  frames();
  EXPECT_EQ(ColorGunChanger::gunColorName, "cyan");
  EXPECT_TRUE(PlayerController::boolGun);
  EXPECT_FALSE(ColorChanger::colorName.has_value());
}

TEST_F(ColourTest, WallsDestroyABallOfAnyOtherColour) {
  // CapWall differs from the red ball by case alone and still destroys it. BareWall has no
  // colorName, so it spares only the ball whose colour is unset.
  const struct {
    std::optional<std::string> ball;
    const char* wall;
    bool destroys;
  } cases[] = {
      {"red", "RedWall", false},       {"blue", "RedWall", true},         {"red", "CapWall", true},
      {std::nullopt, "RedWall", true}, {std::nullopt, "BareWall", false}, {"red", "BareWall", true},
      {"", "BareWall", true},
  };
  for (const auto& c : cases) {
    // Only the shared state is reset between cases; the scene is loaded once, which works because
    // Ball survives each wall.
    progress::resetForTests();
    ColorChanger::colorName = c.ball;
    // Armed before each contact, so that a destroying wall is seen to disarm it and a matching one
    // to leave it alone.
    PlayerController::boolGun = true;
    collide(c.wall, "Ball");
    frames();
    const std::string what = c.ball.value_or("<unset>") + " ball on " + c.wall;
    EXPECT_EQ(Manager::gameOverBool, c.destroys) << what;
    EXPECT_EQ(BallPlayer::destroyed, c.destroys) << what;
    EXPECT_EQ(PlayerController::boolGun, !c.destroys) << what;
    EXPECT_TRUE(alive("Ball")) << "the wall removes nothing itself";
  }
  progress::resetForTests();
  // Blue on a red wall would lose the round if the block were taken for the player.
  ColorChanger::colorName = "blue";
  collide("RedWall", "Block");  // only the player counts
  frames();
  EXPECT_FALSE(lost());
}

TEST_F(ColourTest, ASweeperRemovesWhateverHitsItAndTheBallAsTheEndOfTheGroundDoes) {
  collide("Sweeper", "Block");
  frames();
  EXPECT_FALSE(alive("Block"));
  EXPECT_FALSE(lost());
  // The ball: effect, removal, game over and the gun disarmed, all in the contact itself, and
  // the destroyed flag left as the end of the ground leaves it.
  PlayerController::boolGun = true;
  const ObjectRef effect = at("Effect");
  // The pair is given the other way round than for the block above.
  collide("Rolling", "Sweeper");
  frames();
  EXPECT_TRUE(Manager::gameOverBool);
  EXPECT_FALSE(PlayerController::boolGun);
  EXPECT_FALSE(BallPlayer::destroyed);
  EXPECT_FALSE(alive("Rolling"));
  EXPECT_TRUE(scene().activeInHierarchy(effect));
  EXPECT_TRUE(alive("Sweeper"));
}

TEST_F(ColourTest, APlayerWithoutBallScriptMeetingASweeperStillEndsTheRound) {
  // Ball has no BallPlayer to run its removal, so the game over has to come about without that
  // script.
  collide("Ball", "Sweeper");
  frames();
  EXPECT_FALSE(alive("Ball"));
  EXPECT_TRUE(Manager::gameOverBool);
  EXPECT_FALSE(PlayerController::boolGun);
}

}  // namespace
}  // namespace round_test
