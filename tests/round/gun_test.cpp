// The gun and its rounds: one round per frame while "Fire" is held, the gun colour on gun and
// rounds, hits that remove only the gun colour's tag, and the 4-second lifetime.
#include <string>
#include <vector>

#include "round/color_gun_changer.hpp"
#include "round/gun_script.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

// Each test fires from a scene built here and inspects the rounds that result. The spawnPoint
// argument goes into the JSON as raw text, so it must bring its own quotes or be the bare word
// null. Tests switch the fixture's fire flag around frames() to decide how many rounds are made,
// and rounds() finds them again in the scene. The gun colour is written straight into
// ColorGunChanger::gunColorName, which the gun and its rounds both follow, so no gate is needed.
std::string gunScene(const std::string& spawnPoint = "\"Gun/Muzzle\"") {
  return R"({"objects":[{"name":"Gun","renderer":{"mesh":"box","material":"start"},
    "scripts":[{"type":"GunScript","fields":{"ammo":{"template":"ammo"},"spawnPoint":)" +
         spawnPoint + "," + slotFields() + R"(}}],
    "children":[{"name":"Muzzle","position":[0,0,1]}]},
    {"name":"Red","tag":"Red"},{"name":"LowerRed","tag":"red"},{"name":"Blue","tag":"Blue"},{"name":"Ball","tag":"Player"}]})";
}

class GunTest : public RoundFixture {
 protected:
  bool fire = false;
  void SetUp() override {
    RoundFixture::SetUp();
    // The flag is read on every call, so a test holds or releases the button just by assigning
    // fire.
    input.fill = [this](Engine&, InputState& s) { s.deviceFire = fire; };
    load(gunScene());
  }
  std::vector<ObjectRef> rounds() {
    std::vector<ObjectRef> out;
    // Scene order matters to callers: the pose test takes made[i] to be the round fired in frame
    // i.
    for (ObjectRef r : scene().order())
      if (scene().get(r)->name == "Ammo" && scene().activeInHierarchy(r)) out.push_back(r);
    return out;
  }
};

TEST_F(GunTest, HoldingFireMakesOneRoundPerFrameAtTheMuzzlePoseOfThatFrame) {
  // Tiny but not zero, because a zero time scale is a pause and no round would be made at all.
  engine->setTimeScale(1e-6f);  // rounds stay (all but) where they were made
  fire = true;
  for (int i = 0; i < 5; ++i) {
    obj("Gun").transform.position = {static_cast<float>(i), 0, 0};
    obj("Gun").transform.rotation = glm::angleAxis(glm::radians(10.0f * i), glm::vec3(0, 1, 0));
    frames();
  }
  fire = false;
  frames(3);
  const auto made = rounds();
  ASSERT_EQ(made.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    const glm::quat rot = glm::angleAxis(glm::radians(10.0f * i), glm::vec3(0, 1, 0));
    // The muzzle is a child one unit ahead of the gun, so it turns with it: for i = 1, at 10
    // degrees, it lies near (1.17, 0, 0.98).
    const glm::vec3 muzzle = glm::vec3(i, 0, 0) + rot * glm::vec3(0, 0, 1);
    const WorldPose w = scene().world(made[i]);
    EXPECT_NEAR(glm::distance(w.position, muzzle), 0.0f, 1e-4f) << i;
    // A quaternion and its negative are the same rotation, hence the absolute value of the dot
    // product.
    EXPECT_NEAR(glm::abs(glm::dot(w.rotation, rot)), 1.0f, 1e-5f) << i;
    EXPECT_FALSE(scene().get(made[i])->transform.parent.isSet());
  }
  // Calling the handler directly makes a round at once, with neither the button held nor a frame
  // stepped.
  engine->callMethod(script<GunScript>("Gun"), "FireButton", std::nullopt);
  EXPECT_EQ(rounds().size(), 6u);
}

TEST_F(GunTest, FireHeldWhilePausedMakesNothingAndFiresAgainOnResume) {
  fire = true;  // Space or the controller's A, held all along
  frames(2);
  ASSERT_EQ(rounds().size(), 2u);
  engine->setTimeScale(0.0f);
  frames(600);
  EXPECT_EQ(rounds().size(), 2u) << "rounds piled up at the muzzle while paused";
  // The device still reports fire here; it is the engine's input that answers no while paused, and
  // it answers yes again on resume without a new press.
  EXPECT_FALSE(engine->input().buttonHeld("Fire"));
  engine->setTimeScale(1.0f);
  frames();
  EXPECT_EQ(rounds().size(), 3u);
  EXPECT_TRUE(engine->input().buttonHeld("Fire"));
}

TEST_F(GunTest, GunAndRoundsWearTheGunColourEveryFrame) {
  ColorGunChanger::gunColorName = "orange";
  fire = true;
  frames();
  fire = false;
  frames();
  const ObjectRef round = rounds().at(0);
  EXPECT_EQ(obj("Gun").renderer->material, "orange");
  EXPECT_EQ(scene().get(round)->renderer->material, "orange");
  ColorGunChanger::gunColorName = "pink";  // a later gun gate recolours rounds in flight
  frames();
  EXPECT_EQ(scene().get(round)->renderer->material, "pink");
  for (const char* odd : {"Pink", "cyan"}) {
    ColorGunChanger::gunColorName = odd;
    frames();
    EXPECT_EQ(scene().get(round)->renderer->material, "pink") << odd;
    EXPECT_EQ(obj("Gun").renderer->material, "pink") << odd;
  }
}

TEST_F(GunTest, AHitRemovesTheRoundAndOnlyATargetOfTheGunColoursTag) {
  // Gun colours are lower case and the tags they match are capitalised: red removes the tag Red
  // but not the tag red, and a gun colour of Red matches neither. The round itself goes in every
  // case.
  const struct {
    std::optional<std::string> gun;
    const char* hit;
    bool removed;
  } cases[] = {
      {"red", "Red", true},   {"red", "LowerRed", false},   {"red", "Blue", false}, {"red", "Ball", false},
      {"blue", "Blue", true}, {std::nullopt, "Red", false}, {"Red", "Red", false},
  };
  for (const auto& c : cases) {
    // Loaded afresh for each case, since a hit may have removed the target.
    load(gunScene());
    ColorGunChanger::gunColorName = c.gun;
    fire = true;
    frames();
    fire = false;
    const ObjectRef round = rounds().at(0);
    queue(PhysicsEvent::Type::CollisionEnter, at(c.hit), round);
    frames();
    const std::string what = c.gun.value_or("<unset>") + " round on " + c.hit;
    EXPECT_FALSE(scene().alive(round)) << what;
    EXPECT_EQ(!alive(c.hit), c.removed) << what;
  }
}

TEST_F(GunTest, ARoundThatMeetsNothingGoesFourSecondsAfterItStarts) {
  fire = true;
  frames();
  fire = false;
  const ObjectRef round = rounds().at(0);
  frames(1);  // its start step
  // Four seconds are 240 frames. With the start step this makes 238, so the round still lives; the
  // three frames further on bring 241 and it is gone.
  frames(60 * 4 - 3);
  EXPECT_TRUE(scene().alive(round));
  const float z = scene().world(round).position.z;
  EXPECT_GT(z, 100.0f);  // the template brings its own forward motion
  frames(3);
  EXPECT_FALSE(scene().alive(round));
}

TEST_F(GunTest, NoMuzzleStopsFiringFramesBeforeThePaint) {
  // With fire held, the unset muzzle ends the gun's step before the paint. Once fire is released,
  // the step no longer needs the muzzle and the gun turns red.
  load(gunScene("null"));
  ColorGunChanger::gunColorName = "red";
  fire = true;
  frames(2);
  EXPECT_TRUE(rounds().empty());
  EXPECT_EQ(obj("Gun").renderer->material, "start");
  EXPECT_TRUE(log.contains("field 'spawnPoint' is not set"));
  fire = false;
  frames();
  EXPECT_EQ(obj("Gun").renderer->material, "red");
}

TEST_F(GunTest, AHiddenGunDoesNotFire) {
  scene().setActive(at("Gun"), false);
  fire = true;
  frames(5);
  EXPECT_TRUE(rounds().empty());
}

}  // namespace
}  // namespace round_test
