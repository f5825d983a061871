// A lost round is explained on screen: the destruction effect plays where the ball was, and the
// game-over menu, active from the frame the flag is set, eases in over about half a second.
#include <algorithm>
#include <cmath>

#include "backends/bullet/bullet_physics.hpp"
#include "platform/ui/ui_layout.hpp"
#include "round/ball_player.hpp"
#include "round/manager.hpp"
#include "round/show_transition.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

using progress::g_table;

// A ball carrying its effect, the end of the ground, and a camera rig elsewhere.
constexpr const char* kBall = R"({"objects":[
  {"name":"Rig","position":[0,0,0]},
  {"name":"Ball","tag":"Player","position":[0,0.5,0],"renderer":{"mesh":"sphere","material":"white"},
   "scripts":[{"type":"BallPlayer","fields":{"destroyedEffect":"Ball/Effect"}}],
   "children":[{"template":"effect","name":"Effect"}]},
  {"name":"End","tag":"GroundEnd","collider":{"shape":"box","trigger":true}}]})";

class DeathView : public RoundFixture {};

TEST_F(DeathView, TheEffectStaysWhereTheBallWasLost) {
  struct Case {
    const char* how;
    bool byWall;  // a wall marks the ball destroyed; the end of the ground removes it at once
  };
  for (const Case c : {Case{"end of the ground", false}, Case{"wall of another colour", true}}) {
    SCOPED_TRACE(c.how);
    progress::resetForTests();
    load(kBall);
    frames();
    const glm::vec3 where{2.5f, -3.0f, 41.0f};
    obj("Ball").transform.position = where;
    if (c.byWall) BallPlayer::destroyed = true;
    else enter("Ball", "End");
    frames();
    ASSERT_FALSE(alive("Ball"));
    ASSERT_TRUE(alive("Effect")) << "the effect went with the ball";
    EXPECT_TRUE(shown("Effect"));
    EXPECT_FALSE(obj("Effect").transform.parent.isSet());
    const glm::vec3 p = pos("Effect");
    EXPECT_NEAR(p.x, where.x, 1e-4f);
    EXPECT_NEAR(p.y, where.y, 1e-4f);
    EXPECT_NEAR(p.z, where.z, 1e-4f);
    // The effect stays put while the view moves on.
    frames(30);
    EXPECT_NEAR(pos("Effect").z, where.z, 1e-4f);
  }
}

// The HUD of the round scenes on its own; the manager keeps time frozen (no go press), so the menu
// must come in on real time.
class GameOverMenuIn : public RoundFixture {
 protected:
  const glm::vec2 screen{540.0f, 960.0f};
  void SetUp() override {
    RoundFixture::SetUp();
    engine->setScreenSize(screen);
    load(R"({"objects":[{"template":"hud","name":"HUD"}]})");
    frames();
  }
  ui::RectPx rectOf(const std::string& path) {
    std::vector<ui::Item> items;
    ui::layout(scene(), screen, items);
    for (const auto& it : items)
      if (it.ref == at(path)) return it.rect;
    ADD_FAILURE() << path << " is not laid out";
    return {};
  }
  float backdropAlpha() { return obj("HUD/GameOverMenu").ui->color.a; }
};

TEST_F(GameOverMenuIn, ActiveFromTheFlagsFrameThenEasesInOverHalfASecond) {
  ASSERT_EQ(engine->timeScale(), 0.0f);
  g_table.gameOverBool = true;
  frames();
  // Shown and taking every press at once, but not yet covering the view.
  ASSERT_TRUE(scene().activeInHierarchy(at("HUD/GameOverMenu")));
  EXPECT_EQ(ui::hitTest(scene(), screen, screen * 0.5f), at("HUD/GameOverMenu"));
  EXPECT_LT(backdropAlpha(), 0.01f);
  EXPECT_GE(rectOf("HUD/GameOverMenu/Panel").min.y, screen.y) << "the panel starts below the screen";

  frames(14);  // a quarter of a second in
  const ui::RectPx mid = rectOf("HUD/GameOverMenu/Panel");
  EXPECT_GT(backdropAlpha(), 0.1f);
  EXPECT_LT(backdropAlpha(), 0.7f);
  EXPECT_LT(mid.min.y, screen.y);
  EXPECT_GT(mid.max.y, screen.y) << "half way, the panel is still coming up";

  frames(18);  // just past half a second
  const ui::RectPx rest = rectOf("HUD/GameOverMenu/Panel");
  EXPECT_NEAR(backdropAlpha(), 0.8f, 1e-4f);
  EXPECT_NEAR(rest.center().y, screen.y * 0.5f, 0.5f);
  EXPECT_GE(rest.min.y, 0.0f);
  EXPECT_LE(rest.max.y, screen.y);
  frames(60);
  EXPECT_NEAR(rectOf("HUD/GameOverMenu/Panel").center().y, rest.center().y, 1e-3f) << "and stays at rest";
}

// The whole chain on Bullet in a real round: steered off the middle, the ball meets a wall of
// another colour; the burst is where the ball was, the menu is active in that very frame.
class DeathInRound : public RoundFixture {
 protected:
  BulletPhysics bullet;
};

TEST_F(DeathInRound, BurstAtTheBallAndTheMenuInTheSameFrame) {
  engine->setPhysics(&bullet);
  engine->setAssetRoot(assets());
  engine->loadBuildList();
  progress::record(1, 3).active = true;
  engine->loadSceneNow(3);
  const ObjectRef ball = at("Ball");
  input.fill = [](Engine& e, InputState& s) {
    s.deviceHorizontal = e.frameCount() > 2 && e.frameCount() < 60 ? 0.3f : 0.0f;
    if (e.timeScale() == 0.0f && e.frameCount() == 2) s.namedPresses.push_back("HUD/GoButton");
  };
  glm::vec3 last{0.0f};
  bool lost = false;
  for (int i = 0; i < 60 * 30 && !lost; ++i) {
    if (scene().alive(ball)) last = scene().world(ball).position;
    frames();
    lost = g_table.gameOverBool;
  }
  ASSERT_TRUE(lost) << "the ball was never lost";
  EXPECT_TRUE(scene().activeInHierarchy(at("HUD/GameOverMenu"))) << "the menu waited a frame";
  if (scene().alive(ball)) frames();  // a wall's mark removes the ball in its next step
  ASSERT_FALSE(scene().alive(ball));
  ASSERT_GT(std::fabs(last.x), 1.0f) << "the ball was meant to be lost off the middle of the lane";
  const glm::vec3 burst = pos("Effect");
  EXPECT_TRUE(shown("Effect"));
  EXPECT_NEAR(burst.x, last.x, 0.5f);
  EXPECT_NEAR(burst.z, last.z, 0.5f);
}

}  // namespace
}  // namespace round_test
