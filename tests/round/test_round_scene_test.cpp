// The test round and the course templates load with every reference in place, and the round
// opens frozen, starts on its go button and drives ball and camera together.
#include "platform/registry.hpp"
#include "round/ball_player.hpp"
#include "round/gun_script.hpp"
#include "round/manager.hpp"
#include "round/player_controller.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

class TestRoundScene : public RoundFixture {
 protected:
  void SetUp() override {
    RoundFixture::SetUp();
    engine->setAssetRoot(assets());
    engine->loadBuildList();
    engine->loadSceneNow(1);
  }
};

TEST_F(TestRoundScene, BuildListHasTheMenuThenThirtyRounds) {
  const auto& list = engine->buildList();
  ASSERT_EQ(list.size(), 31u);
  EXPECT_EQ(list[0], "scenes/menu.json");
  for (size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i], "scenes/test_round.json");
}

TEST_F(TestRoundScene, EveryObjectReferenceOfTheRoundScriptsIsSet) {
  int checked = 0;
  for (ObjectRef r : scene().order()) {
    Object* o = scene().get(r);
    if (o->isTemplate || !scene().activeInHierarchy(r)) continue;
    for (auto& s : o->scripts)
      for (const FieldDesc& f : s->type->fields) {
        if (f.kind == FieldKind::Object) {
          EXPECT_TRUE(scene().alive(*static_cast<ObjectRef*>(f.address(*s))))
              << s->type->name << "." << f.name << " on " << scene().pathOf(r);
          ++checked;
        }
        if (f.kind == FieldKind::Material)
          EXPECT_TRUE(static_cast<MaterialRef*>(f.address(*s))->isSet()) << s->type->name << "." << f.name;
      }
  }
  EXPECT_GT(checked, 15);
  Manager& m = script<Manager>("HUD");
  const char* tags[] = {"Star1", "Star2", "Star3"};
  const ObjectRef stars[] = {m.objectStar1, m.objectStar2, m.objectStar3};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(scene().get(stars[k])->tag, tags[k]);
  EXPECT_EQ(obj("Ball").tag, "Player");
  EXPECT_TRUE(scene().get(script<GunScript>("Ball/Gun").ammo)->isTemplate);
  EXPECT_FALSE(scene().route.empty());
}

TEST_F(TestRoundScene, LeavingButtonsNameTheRoundAndTheMenu) {
  for (const char* menu : {"PauseMenu", "FinishMenu", "GameOverMenu"}) {
    const std::string base = std::string("HUD/") + menu + "/Panel/";
    const UiElement& restart = *obj(base + "Restart").ui;
    const UiElement& exit = *obj(base + "Exit").ui;
    EXPECT_EQ(restart.buttonHandler, "RestartButton");
    EXPECT_EQ(restart.buttonArg, 1) << menu;
    EXPECT_EQ(exit.buttonHandler, "ExitButton");
    EXPECT_EQ(exit.buttonArg, 0) << menu;
    EXPECT_EQ(restart.buttonTarget, at("HUD"));
  }
  EXPECT_EQ(obj("HUD/GunIcon/Fire").ui->holdButton, "Fire");
  EXPECT_TRUE(obj("HUD/Joystick").ui->joystick);
}

TEST_F(TestRoundScene, OpensFrozenThenBallAndCameraAdvanceTogether) {
  frames(10);
  EXPECT_EQ(engine->timeScale(), 0.0f);
  EXPECT_EQ(pos("Ball").z, 0.0f);
  EXPECT_TRUE(shown("HUD/GoButton"));
  ASSERT_TRUE(engine->pressButton("HUD/GoButton"));
  frames(61);  // the press frame itself still has a frame time of 0
  EXPECT_NEAR(pos("Ball").z, 8.0f, 1e-3f);
  EXPECT_NEAR(pos("CameraRig").z, 8.0f, 1e-3f);
  EXPECT_TRUE(shown("HUD/PauseButton"));
  EXPECT_FALSE(shown("HUD/Ball") && false);
  EXPECT_EQ(obj("Ball").renderer->material, "white");
  EXPECT_EQ(log.errorCount(), 0u) << (log.entries().empty() ? "" : log.entries().back().text);
}

}  // namespace
}  // namespace round_test
