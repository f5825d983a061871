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
    // The test round at build index 1, whatever the rounds of the shipped build list become.
    engine->setBuildList({"scenes/menu.json", "scenes/test_round.json"});
    engine->loadSceneNow(1);
  }
};

TEST_F(TestRoundScene, TheShippedBuildListHasTheMenuThenThirtyRounds) {
  const auto list = readBuildList(assets());
  ASSERT_EQ(list.size(), 31u);
  EXPECT_EQ(list[0], "scenes/menu.json");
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
        if (f.kind == FieldKind::Material) {
          EXPECT_TRUE(static_cast<MaterialRef*>(f.address(*s))->isSet()) << s->type->name << "." << f.name;
        }
      }
  }
  EXPECT_GT(checked, 15);
  Manager& m = script<Manager>("HUD");
  const char* tags[] = {"Star1", "Star2", "Star3"};
  const ObjectRef stars[] = {m.objectStar1, m.objectStar2, m.objectStar3};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(scene().get(stars[k])->tag, tags[k]);
  EXPECT_EQ(obj("Ball").tag, "Player");
  EXPECT_TRUE(scene().get(script<GunScript>("Ball/Gun").ammo)->isTemplate);
  ASSERT_TRUE(routeOf(scene()));
  EXPECT_FALSE(routeOf(scene())->empty());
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

TEST_F(TestRoundScene, OverridesReachNamedDescendantsOfATemplate) {
  load(R"({"objects":[{"template":"hud","name":"HUD",
     "overrides":{"FinishMenu/Panel/Restart":{"ui":{"button":{"arg":17}}},"GoButton/Label":{"ui":{"text":{"text":"Start"}}}}}]})");
  EXPECT_EQ(obj("HUD/FinishMenu/Panel/Restart").ui->buttonArg, 17);
  EXPECT_EQ(obj("HUD/FinishMenu/Panel/Restart").ui->buttonHandler, "RestartButton");  // the rest kept
  EXPECT_EQ(obj("HUD/PauseMenu/Panel/Restart").ui->buttonArg, 1);
  EXPECT_EQ(obj("HUD/GoButton/Label").ui->text, "Start");
  for (const char* bad : {R"({"Nope/Restart":{"active":false}})", R"({"GoButton":3})", "[1]"}) {
    try {
      load(std::string(R"({"objects":[{"template":"hud","name":"HUD","overrides":)") + bad + "}]}");
      ADD_FAILURE() << "accepted " << bad;
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find("/overrides"), std::string::npos) << e.what();
    }
  }
}

TEST_F(TestRoundScene, OpensFrozenThenBallAndCameraAdvanceTogether) {
  frames();
  // The first frame's time was taken before the start step froze it.
  const float z0 = pos("Ball").z;
  frames(10);
  EXPECT_EQ(engine->timeScale(), 0.0f);
  EXPECT_EQ(pos("Ball").z, z0);
  EXPECT_TRUE(shown("HUD/GoButton"));
  ASSERT_TRUE(engine->pressButton("HUD/GoButton"));
  frames(61);  // the press frame itself still has a frame time of 0
  EXPECT_NEAR(pos("Ball").z - z0, 8.0f, 1e-3f);
  EXPECT_NEAR(pos("CameraRig").z - z0, 8.0f, 1e-3f);
  EXPECT_TRUE(shown("HUD/PauseButton"));
  EXPECT_EQ(obj("Ball").renderer->material, "white");
  EXPECT_EQ(log.errorCount(), 0u) << (log.entries().empty() ? "" : log.entries().back().text);
}

// A lost play keeps what it credited: the restart button of the game-over menu reloads the round
// for the same active record, frozen again, with the star taken shown and its object hidden.
TEST_F(TestRoundScene, ARestartAfterALostPlayReopensTheSameRoundRecord) {
  Manager::level1Round1 = true;
  frames();
  ASSERT_TRUE(engine->pressButton("HUD/GoButton"));
  frames();
  enter("Ball", "Star1");
  enter("Ball", "BlueGunGate");
  frames();
  ASSERT_TRUE(shown("Ball/Gun"));
  enter("Ball", "GroundEnd");
  frames(2);
  ASSERT_TRUE(shown("HUD/GameOverMenu"));
  ASSERT_TRUE(engine->pressButton("HUD/GameOverMenu/Panel/Restart"));
  frames();  // the press requests the scene; it replaces this one at the end of the frame
  frames();  // the new scene's first frame
  EXPECT_FALSE(Manager::gameOverBool);
  EXPECT_FALSE(PlayerController::boolGun);
  EXPECT_FALSE(shown("Ball/Gun"));
  EXPECT_TRUE(Manager::level1Round1);
  EXPECT_EQ(Manager::StarsLevel1Round1, 1);
  EXPECT_EQ(engine->timeScale(), 0.0f);
  EXPECT_TRUE(shown("HUD/GoButton"));
  EXPECT_FALSE(shown("HUD/GameOverMenu"));
  EXPECT_FALSE(shown("HUD/FinishMenu"));
  EXPECT_TRUE(shown("HUD/StarIcons/IconStar1"));
  EXPECT_FALSE(shown("HUD/StarIcons/IconStar2"));
  EXPECT_FALSE(shown("Star1"));
  EXPECT_TRUE(shown("Star2"));
  EXPECT_TRUE(shown("Star3"));
  EXPECT_EQ(store.size(), 0u) << "losing and restarting save nothing";
}

TEST_F(TestRoundScene, FrozenTimeStopsAllMotionWhileTheHudAndButtonsWork) {
  frames(3);
  const glm::quat star = scene().world(at("Star1")).rotation;
  const glm::quat platform = scene().world(at("TurningPlatform")).rotation;
  const glm::vec3 ball = pos("Ball");
  frames(120);
  int released = 0;
  for (ObjectRef r : scene().order()) {
    const Object* o = scene().get(r);
    if (o->name != "MovingBlock" || !scene().activeInHierarchy(r)) continue;
    ++released;
    EXPECT_NEAR(scene().world(r).position.x, 7.0f, 1e-4f) << "a released block waits too";
  }
  EXPECT_EQ(released, 1);
  EXPECT_EQ(scene().world(at("Star1")).rotation, star);
  EXPECT_EQ(scene().world(at("TurningPlatform")).rotation, platform);
  EXPECT_EQ(pos("Ball"), ball);
  progress::g_table.starsNumber = 42;
  engine->pressButton("HUD/GoButton");
  frames();
  EXPECT_EQ(obj("HUD/StarTotal/Label").ui->text, "42");
  engine->pressButton("HUD/PauseButton");
  frames();
  EXPECT_TRUE(shown("HUD/PauseMenu"));
  EXPECT_EQ(engine->timeScale(), 0.0f);
  engine->pressButton("HUD/PauseMenu/Panel/Resume");
  frames();
  EXPECT_EQ(engine->timeScale(), 1.0f);
  EXPECT_FALSE(shown("HUD/PauseMenu"));
}

}  // namespace
}  // namespace round_test
