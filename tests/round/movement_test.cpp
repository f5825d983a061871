// Ball drive and camera: forward drive plus both input layers, own axes, frozen time, and the
// one-way gun display.
#include <string>

#include "round/player_controller.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

// A ball, its gun and icon, a camera, and an on-screen joystick in the middle of the screen.
const char* kScene = R"({"objects":[
  {"name":"Ball","tag":"Player","scripts":[{"type":"PlayerController","fields":{"playerSpeed":7,"forceSpeed":8,"gun":"Gun","gunIcon":"Icon"}}]},
  {"name":"Gun","active":false},{"name":"Icon","active":false},
  {"name":"Camera","scripts":[{"type":"CameraMovement","fields":{"forceSpeed":8}}]},
  {"name":"Stick","ui":{"size":[200,200],"joystick":true}}]})";

struct Axes {
  float devH = 0, devV = 0, joyH = 0, joyV = 0;
};

class MovementTest : public RoundFixture {
 protected:
  Axes axes;
  void SetUp() override {
    RoundFixture::SetUp();
    load(kScene);
    input.fill = [this](Engine& e, InputState& s) {
      s.deviceHorizontal = axes.devH;
      s.deviceVertical = axes.devV;
      // The joystick reads a pointer held on its widget, at the deflection asked for.
      s.pointers.clear();
      if (axes.joyH != 0 || axes.joyV != 0) {
        const glm::vec2 centre = e.screenSize() * 0.5f;
        const float radius = 200.0f * ui::canvasScale(e.screenSize()) * 0.5f;
        s.pointers.push_back({1, centre + glm::vec2(axes.joyH, -axes.joyV) * radius, true});
      }
    };
  }
  PlayerController& controller() { return script<PlayerController>("Ball"); }
};

TEST_F(MovementTest, DriveAddsForwardSpeedAndBothInputLayers) {
  const struct {
    int playerSpeed, forceSpeed;
    Axes in;
    glm::vec3 perSecond;
  } cases[] = {
      {7, 8, {}, {0, 0, 8}},
      {7, 8, {1, 0, 1, 0}, {14, 0, 8}},  // device and joystick steering add up
      {8, 8, {0, -1, 0, 0}, {0, 0, 0}},  // full back on one "Vertical" holds the ball
      {8, 8, {0, 0, 0, -1}, {0, 0, 0}},
      {7, 8, {0, 1, 0, 1}, {0, 0, 22}},
      {7, 0, {-0.5f, 0, 0, 0}, {-3.5f, 0, 0}},
      {-7, -8, {1, 0, 0, 0}, {-7, 0, -8}},  // negative speeds drive the other way
  };
  for (const auto& c : cases) {
    load(kScene);
    controller().playerSpeed = c.playerSpeed;
    controller().forceSpeed = c.forceSpeed;
    axes = c.in;
    frames(30);
    const glm::vec3 moved = pos("Ball");
    const glm::vec3 expect = c.perSecond * 0.5f;
    EXPECT_NEAR(moved.x, expect.x, 1e-3f) << c.playerSpeed << " " << c.forceSpeed;
    EXPECT_NEAR(moved.z, expect.z, 1e-3f) << c.playerSpeed << " " << c.forceSpeed;
    EXPECT_EQ(moved.y, 0.0f);
  }
}

TEST_F(MovementTest, TheDriveFollowsTheBallsOwnRotation) {
  obj("Ball").transform.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  axes.devH = 1;
  frames(60);
  // Forward is now +x and right is -z.
  EXPECT_NEAR(pos("Ball").x, 8.0f, 1e-3f);
  EXPECT_NEAR(pos("Ball").z, -7.0f, 1e-3f);
}

TEST_F(MovementTest, TheCameraAdvancesAndIgnoresSteering) {
  axes = {1, 1, -1, 0};
  frames(60);
  EXPECT_NEAR(pos("Camera").z, 8.0f, 1e-3f);
  EXPECT_EQ(pos("Camera").x, 0.0f);
}

TEST_F(MovementTest, FrozenTimeHoldsBallAndCameraWhateverTheInput) {
  engine->setTimeScale(0.0f);
  axes = {1, 1, 1, 1};
  PlayerController::boolGun = true;
  frames(30);
  EXPECT_EQ(pos("Ball"), glm::vec3(0.0f));
  EXPECT_EQ(pos("Camera"), glm::vec3(0.0f));
  EXPECT_TRUE(shown("Gun"));  // showing the gun does not wait for time
}

TEST_F(MovementTest, AnArmedGunIsShownAndNeverHiddenAgain) {
  frames();
  EXPECT_FALSE(shown("Gun"));
  PlayerController::boolGun = true;
  frames();
  EXPECT_TRUE(shown("Gun"));
  EXPECT_TRUE(shown("Icon"));
  PlayerController::boolGun = false;
  frames(5);
  EXPECT_TRUE(shown("Gun"));
  EXPECT_TRUE(shown("Icon"));
}

TEST_F(MovementTest, AMissingGunEndsTheStepAfterTheMoves) {
  frames();
  controller().gun = {};
  PlayerController::boolGun = true;
  frames(60);
  EXPECT_NEAR(pos("Ball").z, 8.0f + 8.0f / 60, 1e-3f);
  EXPECT_FALSE(shown("Icon"));
  EXPECT_TRUE(log.contains("PlayerController.Update on 'Ball': field 'gun' is not set"));
  EXPECT_EQ(log.errorCount(), 1u);
}

}  // namespace
}  // namespace round_test
