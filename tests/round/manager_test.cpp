// The round manager: opening frozen, the per-frame display over all 30 rounds, the time-scale
// buttons, leaving, and where a missing reference stops each step.
#include <string>

#include "round/color_changer.hpp"
#include "round/color_gun_changer.hpp"
#include "round/manager.hpp"
#include "round/player_controller.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

using progress::g_table;

// Each test sets up the shared progress state, loads a scene built around one Manager, steps
// frames and compares what is shown. The pairs here give a Manager field and the object it refers
// to, and managerScene can leave one out to show where a step stops. The first frame also runs the
// start step, which freezes time and resets the colours, the gun and the game-over flag, so a test
// that wants the game over sets it after that frame. Buttons are pressed by name, or their
// handlers called directly.
const char* const kRefs[][2] = {
    {"starNumbers", "Total"}, {"finishManu", "Finish"},    {"pauseManu", "Pause"}, {"gameOverManu", "Over"},
    {"goButton", "Go"},       {"pauseButton", "PauseBtn"}, {"iconStar1", "I1"},    {"iconStar2", "I2"},
    {"iconStar3", "I3"},      {"objectStar1", "S1"},       {"objectStar2", "S2"},  {"objectStar3", "S3"},
    {"finishStar1", "F1"},    {"finishStar2", "F2"},       {"finishStar3", "F3"},
};

// A manager with every reference set except `omit`, and the scene's initial visibility.
std::string managerScene(const std::string& omit = "") {
  std::string fields;
  // The omitted name is a field, not an object: the object stays in the scene and only the
  // reference to it is missing. The comma depends on whether fields is still empty, so leaving out
  // the very first entry does not produce a leading comma.
  for (const auto& r : kRefs)
    if (omit != r[0]) fields += std::string(fields.empty() ? "" : ",") + "\"" + r[0] + "\":\"" + r[1] + "\"";
  // The object list stays open here; each object added below brings its own leading comma, and the
  // return closes the list.
  std::string s = R"({"objects":[{"name":"M","scripts":[{"type":"Manager","fields":{)" + fields + R"(}}]},
    {"name":"Total","ui":{"text":{"text":"?"}}},
    {"name":"Finish","active":false},{"name":"Pause","active":false},{"name":"Over","active":false},
    {"name":"Go","active":false,"ui":{"button":{"target":"M","handler":"GOButton"}}},
    {"name":"PauseBtn","active":false,"ui":{"button":{"target":"M","handler":"PauseButton"}}},
    {"name":"Resume","ui":{"button":{"target":"M","handler":"ResumeButton"}}})";
  // Icons start hidden and the star objects below start visible, so any change a test sees is the
  // manager's doing.
  for (const char* n : {"I1", "I2", "I3", "F1", "F2", "F3"})
    s += std::string(R"(,{"name":")") + n + R"(","active":false})";
  for (const char* n : {"S1", "S2", "S3"}) s += std::string(R"(,{"name":")") + n + R"("})";
  return s + "]}";
}

class ManagerTest : public RoundFixture {
 protected:
  // Looked up on each call, because loading another scene replaces the script.
  Manager& manager() { return script<Manager>("M"); }
  int iconsShown() {
    int n = 0;
    for (const char* i : {"I1", "I2", "I3"}) n += shown(i);
    return n;
  }
  int finishIconsShown() {
    int n = 0;
    for (const char* i : {"F1", "F2", "F3"}) n += shown(i);
    return n;
  }
  // One character per star object, h for hidden and a dash for shown: h-h means that the first and
  // third are hidden.
  std::string starsHidden() {
    std::string s;
    for (const char* o : {"S1", "S2", "S3"}) s += shown(o) ? "-" : "h";
    return s;
  }
};

TEST_F(ManagerTest, StartOpensFrozenWithColoursGunAndGameOverReset) {
  // Each value is set to something other than what the start step should leave, so a reset that
  // did not happen would show. The finish and round flags are there for the opposite reason, to
  // show that they are kept.
  ColorChanger::colorName = "red";
  ColorGunChanger::gunColorName = "blue";
  Manager::gameOverBool = true;
  PlayerController::boolGun = true;
  Manager::finish = true;
  Manager::level2Round4 = true;
  load(managerScene());
  frames();
  EXPECT_TRUE(shown("Go"));
  EXPECT_EQ(engine->timeScale(), 0.0f);
  EXPECT_EQ(ColorChanger::colorName, "white");
  EXPECT_EQ(ColorGunChanger::gunColorName, "white");
  EXPECT_FALSE(Manager::gameOverBool);
  EXPECT_FALSE(PlayerController::boolGun);
  // Left as the launch and the scene data had them.
  EXPECT_TRUE(Manager::finish);
  EXPECT_TRUE(Manager::level2Round4);
  EXPECT_FALSE(shown("PauseBtn"));
  EXPECT_FALSE(shown("Pause"));
}

TEST_F(ManagerTest, StarIconsFollowTheActiveRoundsCountInOrder) {
  // Counts outside 0 to 3 are included because the icons go by thresholds: a negative count lights
  // none, and 4 or 5 still light all three.
  const struct {
    int count;
    int icons;
  } cases[] = {{-3, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 3}};
  for (const auto& c : cases) {
    progress::resetForTests();
    Manager::level1Round7 = true;
    Manager::StarsLevel1Round7 = c.count;
    Manager::level1Round7StarBool3 = 1;  // only star 3 taken: the icons still fill from the first
    load(managerScene());
    frames();
    EXPECT_EQ(iconsShown(), c.icons) << "count " << c.count;
    EXPECT_EQ(finishIconsShown(), c.icons) << "count " << c.count;
    if (c.icons > 0) {
      // The number of icons alone would not say which ones are lit, so the highest one expected is
      // checked too.
      EXPECT_TRUE(shown("I" + std::to_string(c.icons)));
    }
  }
}

TEST_F(ManagerTest, EveryRoundReadsItsOwnRecord) {
  for (int i = 0; i < progress::kRounds; ++i) {
    for (int k = 0; k < 3; ++k) {
      progress::resetForTests();
      progress::RoundRecord& r = g_table.rounds[i];
      r.active = true;
      // Star k is flagged while the count is k + 1, so for k = 1 two icons are lit but only the
      // middle star is hidden, giving -h-.
      r.stars = k + 1;
      r.starBool[k] = 1;
      // The neighbouring round holds more, but is not active.
      progress::RoundRecord& other = g_table.rounds[(i + 1) % progress::kRounds];
      // The index wraps round, so the neighbour of the thirtieth round is the first.
      other.stars = 3;
      other.starBool[0] = other.starBool[1] = other.starBool[2] = 1;
      load(managerScene());
      frames();
      EXPECT_EQ(iconsShown(), k + 1) << "round " << i + 1 << " star " << k + 1;
      std::string expect = "---";
      expect[k] = 'h';
      EXPECT_EQ(starsHidden(), expect) << "round " << i + 1;
    }
  }
}

TEST_F(ManagerTest, OnlyAFlagOfExactlyOneHidesItsStar) {
  Manager::level3Round10 = true;
  Manager::level3Round10StarBool1 = 2;
  Manager::level3Round10StarBool2 = -1;
  Manager::level3Round10StarBool3 = 1;
  load(managerScene());
  frames();
  EXPECT_EQ(starsHidden(), "--h");
  EXPECT_EQ(engine->timeScale(), 0.0f);  // already hidden in the first, frozen frame
}

TEST_F(ManagerTest, WithNoActiveRoundOnlyTotalAndMenusWork) {
  // The round has stars and a flag but is never made active, so neither may show.
  Manager::StarsLevel1Round1 = 3;
  Manager::level1Round1StarBool1 = 1;
  g_table.starsNumber = 17;
  load(managerScene());
  // This may be set before the first frame, because the start step leaves finish alone.
  Manager::finish = true;
  frames();
  Manager::gameOverBool = true;  // set during play, after the start step
  frames();
  EXPECT_EQ(iconsShown(), 0);
  EXPECT_EQ(starsHidden(), "---");
  EXPECT_EQ(obj("Total").ui->text, "17");
  EXPECT_TRUE(shown("Finish"));
  EXPECT_TRUE(shown("Over"));
}

TEST_F(ManagerTest, TwoActiveRoundsCombineTheirTests) {
  Manager::level1Round2 = true;
  Manager::StarsLevel1Round2 = 1;
  Manager::level1Round2StarBool3 = 1;
  Manager::level2Round5 = true;
  Manager::StarsLevel2Round5 = 2;
  Manager::level2Round5StarBool1 = 1;
  load(managerScene());
  frames();
  EXPECT_TRUE(shown("I1"));
  // The counts are not added: 1 and 2 would make 3 and light the third icon. Each active round
  // makes its own tests, so the larger count decides the icons, while the hidden stars of both
  // rounds add up to h-h.
  EXPECT_TRUE(shown("I2"));
  EXPECT_FALSE(shown("I3"));
  EXPECT_EQ(starsHidden(), "h-h");
}

TEST_F(ManagerTest, TotalTextAndMenusFollowTheTableEveryFrame) {
  load(managerScene());
  frames();
  // The total is printed as it stands, with no clamping of negative or very large values.
  for (int total : {0, 7, -12, 2147483647}) {
    g_table.starsNumber = total;
    frames();
    EXPECT_EQ(obj("Total").ui->text, std::to_string(total));
  }
  Manager::finish = true;
  frames();
  EXPECT_TRUE(shown("Finish"));
  // The finish menu follows its flag both ways, unlike the game-over menu below.
  Manager::finish = false;
  frames();
  EXPECT_FALSE(shown("Finish"));
  Manager::gameOverBool = true;
  frames();
  Manager::gameOverBool = false;  // once shown, the game-over menu stays
  frames();
  EXPECT_TRUE(shown("Over"));
}

TEST_F(ManagerTest, GoPauseAndResumeSetTheTimeScale) {
  load(managerScene());
  frames();
  ASSERT_TRUE(engine->pressButton("Go"));
  frames();
  EXPECT_EQ(engine->timeScale(), 1.0f);
  EXPECT_FALSE(shown("Go"));
  EXPECT_TRUE(shown("PauseBtn"));
  engine->pressButton("PauseBtn");
  // Pressed twice on purpose: the button sets the pause and does not toggle it, so a second press
  // must not start time again.
  engine->pressButton("PauseBtn");
  frames();
  EXPECT_TRUE(shown("Pause"));
  EXPECT_TRUE(shown("PauseBtn"));
  EXPECT_EQ(engine->timeScale(), 0.0f);
  engine->pressButton("Resume");
  frames();
  EXPECT_FALSE(shown("Pause"));
  EXPECT_EQ(engine->timeScale(), 1.0f);
  // Finishing or losing does not freeze time.
  Manager::finish = Manager::gameOverBool = true;
  frames();
  EXPECT_EQ(engine->timeScale(), 1.0f);
}

TEST_F(ManagerTest, RestartKeepsTheActiveRoundAndExitClearsAllThirty) {
  load(managerScene());
  frames();
  // All thirty are set, more than a round in play needs, so that exit is seen to clear every one
  // and restart to clear none.
  for (progress::RoundRecord& r : g_table.rounds) r.active = true;
  g_table.rounds[4].stars = 2;
  g_table.rounds[4].win = true;
  g_table.starsNumber = 9;
  Manager::gameOverBool = true;
  Manager::finish = true;
  engine->setTimeScale(1.0f);
  // The argument is the scene to load. No frame is stepped after the call, so the scene is still
  // pending and no start step has had a chance to change the flags checked below.
  engine->callMethod(manager(), "RestartButton", 3);
  EXPECT_EQ(engine->pendingScene(), 3);
  EXPECT_FALSE(Manager::finish);
  for (const progress::RoundRecord& r : g_table.rounds) EXPECT_TRUE(r.active);

  // Set again because restart has just cleared it; exit must do so on its own.
  Manager::finish = true;
  engine->callMethod(manager(), "ExitButton", 0);
  EXPECT_EQ(engine->pendingScene(), 0);
  EXPECT_FALSE(Manager::finish);
  for (const progress::RoundRecord& r : g_table.rounds) EXPECT_FALSE(r.active);
  EXPECT_EQ(g_table.rounds[4].stars, 2);
  EXPECT_TRUE(g_table.rounds[4].win);
  EXPECT_EQ(g_table.starsNumber, 9);
  // Leaving touches neither the game-over flag nor the time scale. It is the start step of a scene
  // with a manager that resets the one and freezes the other.
  EXPECT_TRUE(Manager::gameOverBool);
  EXPECT_EQ(engine->timeScale(), 1.0f);
}

TEST_F(ManagerTest, MissingReferencesStopEachStepWhereTheyAreMet) {
  {  // No go button: the start step ends before freezing time or touching the flags.
    load(managerScene("goButton"));
    Manager::gameOverBool = true;
    frames();
    EXPECT_EQ(engine->timeScale(), 1.0f);
    EXPECT_TRUE(Manager::gameOverBool);
    EXPECT_FALSE(ColorChanger::colorName.has_value());
    EXPECT_TRUE(log.contains("field 'goButton' is not set"));
  }
  {  // No label: every frame stops after the game-over test.
    progress::resetForTests();
    // The flag is set, yet its menu stays hidden, since the label is written before the menus are
    // followed and the step ends there.
    Manager::finish = true;
    load(managerScene("starNumbers"));
    frames();
    EXPECT_FALSE(shown("Finish"));
  }
  {  // No finish menu: no icon is shown and no star hidden.
    progress::resetForTests();
    Manager::level1Round1 = true;
    Manager::StarsLevel1Round1 = 3;
    Manager::level1Round1StarBool1 = 1;
    load(managerScene("finishManu"));
    frames();
    EXPECT_EQ(iconsShown(), 0);
    EXPECT_EQ(starsHidden(), "---");
    // The scene's own text is a question mark, so the 0 shows that the label was written before
    // the missing finish menu ended the step.
    EXPECT_EQ(obj("Total").ui->text, "0");
  }
  {  // A missing icon stops the step only when its test holds.
    progress::resetForTests();
    Manager::level1Round1 = true;
    Manager::StarsLevel1Round1 = 1;
    Manager::level1Round1StarBool1 = 1;
    load(managerScene("iconStar2"));
    frames();
    // With a count of 1 the test for the second icon fails, its missing reference is never used
    // and the step goes on to hide the first star.
    EXPECT_EQ(starsHidden(), "h--");
    // Now that test holds, and the step ends at the missing icon: the first icon was handled
    // before it, while the second finish icon and the second star are never reached.
    Manager::StarsLevel1Round1 = 2;
    Manager::level1Round1StarBool2 = 1;
    frames();
    EXPECT_TRUE(shown("I1"));
    EXPECT_FALSE(shown("F2"));
    EXPECT_EQ(starsHidden(), "h--");
  }
  {  // The go button: without itself time stays frozen; without the pause button time runs.
    for (const char* omit : {"goButton", "pauseButton"}) {
      progress::resetForTests();
      load(managerScene(omit));
      frames();
      // Frozen by hand, because without the go button the start step ended before freezing time.
      engine->setTimeScale(0.0f);
      engine->callMethod(manager(), "GOButton", std::nullopt);
      // The handler uses the go button before it starts time and the pause button after, so only
      // the missing go button leaves time at zero.
      EXPECT_EQ(engine->timeScale(), std::string(omit) == "goButton" ? 0.0f : 1.0f) << omit;
      EXPECT_FALSE(shown("PauseBtn")) << omit;
    }
  }
  {  // No pause menu: pause and resume leave the time scale alone.
    progress::resetForTests();
    load(managerScene("pauseManu"));
    frames();
    // Set to the opposite of what the handler would leave, here and before the resume below, so an
    // unchanged scale proves that the missing menu stopped the handler first.
    engine->setTimeScale(1.0f);
    engine->callMethod(manager(), "PauseButton", std::nullopt);
    EXPECT_EQ(engine->timeScale(), 1.0f);
    engine->setTimeScale(0.0f);
    engine->callMethod(manager(), "ResumeButton", std::nullopt);
    EXPECT_EQ(engine->timeScale(), 0.0f);
  }
}

TEST_F(ManagerTest, ARemovedStarObjectLetsTheStepRunToItsEnd) {
  Manager::level1Round3 = true;
  Manager::StarsLevel1Round3 = 1;
  load(managerScene());
  frames();
  engine->destroy(at("S2"), 0);
  // The star object is removed in this frame, before its flag is set, so the manager then meets a
  // reference that is set but whose object is gone.
  frames();
  Manager::level1Round3StarBool2 = 1;
  Manager::level1Round3StarBool3 = 1;
  frames(2);
  // The third star comes after the removed one, so its being hidden shows that the step carried
  // on, unlike with a reference that was never set.
  EXPECT_FALSE(shown("S3"));
  EXPECT_EQ(log.errorCount(), 0u);
}

}  // namespace
}  // namespace round_test
