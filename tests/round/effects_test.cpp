// What makes a round's moments felt: a taken star's sparkle stays where the star was for its life
// only, the camera shakes a little on a loss and settles, a HUD star pops in, and none of it moves
// under reduced motion; a screen reached from another comes in from dark.
#include <cmath>

#include "round/camera_shake.hpp"
#include "round/manager.hpp"
#include "round/pop_in.hpp"
#include "round/screen_fade.hpp"
#include "round/star.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

// Each test builds a small scene for one effect, triggers it by a contact, the game-over flag, an
// activation or a second load, and then follows positions, sizes and colours from frame to frame.
// Frame counts stand for time at 60 frames a second. Where reduced motion matters, the same scene
// runs twice with the preference set before loading, and both passes must end in the same resting
// state.
class EffectsTest : public RoundFixture {};

TEST_F(EffectsTest, ATakenStarLeavesItsSparkleWhereItWasForItsLifeOnly) {
  load(R"({"objects":[{"template":"star","number":2,"position":[2,0.9,30]},{"name":"Ball","tag":"Player"}]})");
  frames();
  // Until the star is taken the sparkle is its hidden child, hence this path; afterwards it is
  // looked up by its bare name.
  ASSERT_FALSE(shown("Star2/Sparkle"));
  enter("Star2", "Ball");
  frames();
  EXPECT_FALSE(alive("Star2"));
  // Let go of the star, it stays in the world where the star was, at the size it had there.
  ASSERT_TRUE(alive("Sparkle"));
  EXPECT_TRUE(shown("Sparkle"));
  EXPECT_NEAR(glm::distance(pos("Sparkle"), glm::vec3(2, 0.9f, 30)), 0.0f, 1e-4f);
  EXPECT_NEAR(scene().world(at("Sparkle")).scale.x, 1.0f, 1e-4f);
  // This stops a few frames short of the effect's life and the next ten frames pass its end, so
  // the test does not depend on the exact frame of removal.
  frames(int(Star::kEffectLife * 60) - 5);
  EXPECT_TRUE(alive("Sparkle"));
  frames(10);
  EXPECT_FALSE(alive("Sparkle")) << "gone once its life is over";
}

TEST_F(EffectsTest, TheCameraShakesOnALossDyingAwayAndNotAtAllUnderReducedMotion) {
  for (const bool reduced : {false, true}) {
    // Clears the game-over flag left by the first pass; otherwise the second would begin with the
    // round already lost.
    progress::resetForTests();
    engine->preferences().reducedMotion = reduced;
    load(R"({"objects":[{"name":"Camera","position":[0,10,-16],
              "scripts":[{"type":"CameraShake","fields":{"amplitude":0.3,"duration":0.6}}]}]})");
    frames(5);
    const CameraShake& shake = script<CameraShake>("Camera");
    EXPECT_EQ(shake.offset(), glm::vec3(0.0f)) << "still while the round is on";
    Manager::gameOverBool = true;
    float early = 0, late = 0;
    // 36 frames are the full 0.6 seconds of the shake: the first 12 go into early, the other 24
    // into late.
    for (int f = 0; f < 36; ++f) {
      frames();
      const float m = glm::length(shake.offset());
      (f < 12 ? early : late) = std::max(f < 12 ? early : late, m);
      EXPECT_NEAR(glm::distance(pos("Camera"), glm::vec3(0, 10, -16)), m, 1e-4f)
          << "the camera is where the shake puts it";
      EXPECT_LE(m, 0.3f + 1e-4f);
    }
    if (reduced) {
      // Both are maxima of lengths and cannot be negative, so a zero sum means that each is zero.
      EXPECT_EQ(early + late, 0.0f) << "no shake under reduced motion";
    } else {
      EXPECT_GT(early, 0.12f) << "felt at the loss";
      EXPECT_LT(late, early * 0.5f) << "dying away";
    }
    frames(10);
    EXPECT_EQ(shake.offset(), glm::vec3(0.0f)) << "settled, reduced " << reduced;
    // Compared exactly: the shake has to give back the resting position itself, with no drift left
    // over.
    EXPECT_EQ(pos("Camera"), glm::vec3(0, 10, -16));
  }
}

TEST_F(EffectsTest, AHudStarPopsInAndSettlesToItsSize) {
  for (const bool reduced : {false, true}) {
    engine->preferences().reducedMotion = reduced;
    load(R"({"objects":[{"name":"Icon","active":false,"ui":{"size":[100,100]},
              "scripts":[{"type":"PopIn","fields":{"scale":1.4,"duration":0.35}}]}]})");
    // The icon spends these frames hidden, so the pop has to begin with its activation and not
    // with the load.
    frames(3);
    scene().setActive(at("Icon"), true);
    frames();
    const float first = obj("Icon").ui->rect.size.x;
    // Half a second, well past the 0.35 of the pop.
    frames(30);
    EXPECT_EQ(obj("Icon").ui->rect.size, glm::vec2(100.0f)) << "settled, reduced " << reduced;
    // The full pop is 1.4 times 100, or 140; the bound of 132 allows for easing already done in
    // the first visible frame.
    if (reduced) EXPECT_EQ(first, 100.0f);
    else EXPECT_GE(first, 132.0f) << "larger as it appears";
  }
}

TEST_F(EffectsTest, UnderReducedMotionAMenuStandsInPlaceAtOnceAndOnlyItsBackdropFades) {
  for (const bool reduced : {false, true}) {
    engine->preferences().reducedMotion = reduced;
    load(R"({"objects":[{"name":"Menu","active":false,"ui":{"image":{"color":"#00000000"}},
              "scripts":[{"type":"ShowTransition","fields":{"duration":0.5,"panel":"./Panel","panelAnchorY":0.5,
                                                            "backdropAlpha":0.8}}],
              "children":[{"name":"Panel","ui":{"anchor":[0.5,-0.5],"size":[100,100]}}]}]})");
    frames();
    scene().setActive(at("Menu"), true);
    frames();
    // The panel's anchor travels from -0.5 in the scene to panelAnchorY, 0.5, so a value below
    // zero one frame in means it has barely set off.
    const float y = obj("Menu/Panel").ui->rect.anchorMin.y;
    EXPECT_LT(obj("Menu").ui->color.a, 0.2f) << "the backdrop fades in either way";
    if (reduced) EXPECT_FLOAT_EQ(y, 0.5f);
    else EXPECT_LT(y, 0.0f) << "the panel slides in";
    frames(40);
    EXPECT_FLOAT_EQ(obj("Menu/Panel").ui->rect.anchorMin.y, 0.5f);
    EXPECT_FLOAT_EQ(obj("Menu").ui->color.a, 0.8f);
  }
}

TEST_F(EffectsTest, AScreenReachedFromAnotherComesInFromDarkButTheFirstIsShownAtOnce) {
  const char* withFade = R"({"objects":[{"name":"Fade","ui":{"anchorMin":[0,0],"anchorMax":[1,1],
      "image":{"color":"#0b1020"}},"scripts":[{"type":"ScreenFade","fields":{"duration":0.25}}]}]})";
  load(withFade);
  frames();
  EXPECT_FALSE(shown("Fade")) << "the first screen of a run is not held back";
  // The very same scene again, so only having come from another screen can make the difference.
  load(withFade);
  frames();
  ASSERT_TRUE(shown("Fade"));
  const float first = obj("Fade").ui->color.a;
  EXPECT_GT(first, 0.8f) << "dark as the new screen opens";
  frames(5);
  EXPECT_LT(obj("Fade").ui->color.a, first) << "clearing";
  EXPECT_FALSE(obj("Fade").ui->raycast) << "takes no presses while it clears";
  // With the frames above this makes 18, or 0.3 seconds, against a fade of 0.25.
  frames(12);
  EXPECT_FALSE(shown("Fade")) << "gone after its quarter second, so it costs nothing later";
}

}  // namespace
}  // namespace round_test
