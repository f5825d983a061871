// The ball: stars credited to the active round (once per star), the finish winning, raising the
// unlock counter and saving, the end of the ground, destruction and the colour material.
#include <climits>
#include <string>
#include <vector>

#include "round/ball_player.hpp"
#include "round/color_changer.hpp"
#include "round/manager.hpp"
#include "round/player_controller.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

using progress::g_table;

// Builds the scene as JSON text. The effect argument is pasted in raw, so a name has to bring its
// own quotes and "null" leaves the field unset; with renderer false the Ball has no renderer at
// all. Star1 to Star3 carry no Star script while Pickup does, which separates crediting a star
// from removing its object.
std::string ballScene(const std::string& effect = "\"Effect\"", bool renderer = true) {
  return std::string(R"({"objects":[{"name":"Ball","tag":"Player",)") +
         (renderer ? R"("renderer":{"mesh":"sphere","material":"start"},)" : "") +
         R"("scripts":[{"type":"BallPlayer","fields":{"destroyedEffect":)" + effect + "," + slotFields() + R"(}}]},
    {"name":"Effect","active":false},
    {"name":"Star1","tag":"Star1"},{"name":"Pickup","tag":"Star1","scripts":[{"type":"Star"}]},{"name":"Star2","tag":"Star2"},{"name":"Star3","tag":"Star3"},
    {"name":"Finish","tag":"Finish"},{"name":"End","tag":"GroundEnd"},{"name":"Gate","tag":"star1"},
    {"name":"Thing","tag":"Red","scripts":[{"type":"Star"}]}]})";
}

class BallPlayerTest : public RoundFixture {
 protected:
  void SetUp() override {
    RoundFixture::SetUp();
    load(ballScene());
    frames();
  }
  // Sums the stars of every round in the table, so a total of 1 beside a round that holds 1 proves
  // that no other round was credited.
  int totalCount() {
    int n = 0;
    for (const auto& r : g_table.rounds) n += r.stars;
    return n;
  }
};

TEST_F(BallPlayerTest, AStarCreditsOnlyTheActiveRoundAndOnlyOnce) {
  for (int i = 0; i < progress::kRounds; ++i)
    for (int k = 1; k <= 3; ++k) {
      // Clears the flags and the active round of the previous pass; otherwise two rounds would be
      // active and both would be credited.
      progress::resetForTests();
      // Starting from 40 tells adding one from setting the count to one: the total has to read 41.
      g_table.starsNumber = 40;
      progress::RoundRecord& r = g_table.rounds[i];
      r.active = true;
      const std::string star = "Star" + std::to_string(k);
      enter("Ball", star);
      frames();
      EXPECT_EQ(r.stars, 1) << "round " << i + 1 << " " << star;
      EXPECT_EQ(r.starBool[k - 1], 1);
      EXPECT_EQ(r.starBool[0] + r.starBool[1] + r.starBool[2], 1);
      EXPECT_EQ(totalCount(), 1);
      EXPECT_EQ(g_table.starsNumber, 41);
      // A star whose flag is already 1 is not counted again, even if its object was still there.
      enter(star, "Ball");
      // The pair is named in the other order this time, and the counts must stay at 1 and 41.
      frames();
      EXPECT_EQ(r.stars, 1);
      EXPECT_EQ(g_table.starsNumber, 41);
    }
}

// Only a flag of 1 means the star was taken: any other stored value (a store edited by hand, an
// older save) credits the star and leaves the flag at 1.
TEST_F(BallPlayerTest, AStoredFlagOtherThanOneDoesNotBlockTheStar) {
  // 2 and -1 would pass for "taken" in a plain truth test; 0 is the ordinary case beside them.
  for (int flag : {2, -1, 0}) {
    progress::resetForTests();
    Manager::level1Round1 = true;
    Manager::level1Round1StarBool2 = flag;
    enter("Ball", "Star2");
    frames();
    EXPECT_EQ(Manager::StarsLevel1Round1, 1) << "stored flag " << flag;
    EXPECT_EQ(g_table.starsNumber, 1) << "stored flag " << flag;
    EXPECT_EQ(Manager::level1Round1StarBool2, 1) << "stored flag " << flag;
  }
}

// Without an active round there is nobody to credit, so the total stays 3 and the unlock counter
// 0, but the finish flag is still raised and the full set of keys is still written.
TEST_F(BallPlayerTest, StarsAndTheFinishWithNoActiveRound) {
  g_table.starsNumber = 3;
  enter("Ball", "Star2");
  enter("Ball", "Finish");
  frames();
  EXPECT_EQ(totalCount(), 0);
  EXPECT_EQ(g_table.starsNumber, 3);
  EXPECT_TRUE(Manager::finish);
  EXPECT_EQ(g_table.defineLevel, 0);
  for (const auto& r : g_table.rounds) EXPECT_FALSE(r.win);
  EXPECT_EQ(store.size(), static_cast<size_t>(progress::kStoredKeys));  // saved all the same
  EXPECT_EQ(store.get("starnumber", -1), 3);
}

// The total goes up once per active round, so a single star adds 2 here. At the finish the counter
// takes the furthest round: 2-6 is number 10 + 6 = 16, above both 1-4 and the stored 5.
TEST_F(BallPlayerTest, TwoActiveRoundsShareAStarAndBothWin) {
  Manager::level1Round4 = true;
  Manager::level2Round6 = true;
  g_table.defineLevel = 5;
  enter("Ball", "Star3");
  frames();
  EXPECT_EQ(Manager::StarsLevel1Round4, 1);
  EXPECT_EQ(Manager::StarsLevel2Round6, 1);
  EXPECT_EQ(g_table.starsNumber, 2);
  enter("Ball", "Finish");
  frames();
  EXPECT_TRUE(Manager::level1Round4Win);
  EXPECT_TRUE(Manager::level2Round6Win);
  EXPECT_EQ(g_table.defineLevel, 16);
}

TEST_F(BallPlayerTest, TheFinishRaisesTheUnlockCounterAndSavesEverything) {
  const struct {
    // A finished round counts as (level - 1) * 10 + round, and the counter becomes the larger of
    // that and its old value. From 7, round 3-1 gives 21 and round 1-3 leaves 7; from -4, round
    // 1-1 gives 1.
    int counter, level, round, expect;
  } cases[] = {{7, 1, 3, 7}, {7, 1, 8, 8}, {7, 3, 1, 21}, {7, 1, 7, 7}, {6, 1, 7, 7}, {29, 3, 10, 30}, {-4, 1, 1, 1}};
  for (const auto& c : cases) {
    progress::resetForTests();
    g_table.defineLevel = c.counter;
    g_table.starsNumber = 11;
    progress::record(c.level, c.round).active = true;
    progress::record(c.level, c.round).stars = 2;
    progress::record(c.level, c.round).starBool[2] = 1;
    enter("Finish", "Ball");
    frames();
    const std::string round = "Level" + std::to_string(c.level) + "Round" + std::to_string(c.round);
    EXPECT_EQ(g_table.defineLevel, c.expect) << round << " from " << c.counter;
    EXPECT_TRUE(progress::record(c.level, c.round).win);
    EXPECT_TRUE(Manager::finish);
    // The fallback -99 matches none of the expected counters, so a key that was never saved fails
    // the check.
    EXPECT_EQ(store.get("Level", -99), c.expect);
    EXPECT_EQ(store.get("starnumber", -1), 11);
    EXPECT_EQ(store.get("Stars" + round, -1), 2);
    // substr(5) drops the capitalised "Level", so for round 1-3 the key read is
    // "level1Round3StarBool3".
    EXPECT_EQ(store.get("level" + round.substr(5) + "StarBool3", -1), 1);
  }
  // Entering again repeats the branch and saves again.
  g_table.starsNumber = 12;
  // The last case's round is still active and already won; the new total of 12 reaching the store
  // shows that a second entry is saved too.
  enter("Finish", "Ball");
  frames();
  EXPECT_EQ(store.get("starnumber", -1), 12);
}

TEST_F(BallPlayerTest, TheEndOfTheGroundDestroysTheBallAtOnce) {
  // Both flags are set beforehand so that the checks below can tell a cleared flag from an
  // untouched one.
  PlayerController::boolGun = true;
  Manager::finish = true;
  enter("End", "Ball");
  frames();
  EXPECT_FALSE(alive("Ball"));
  EXPECT_TRUE(shown("Effect"));
  EXPECT_TRUE(Manager::gameOverBool);
  EXPECT_FALSE(PlayerController::boolGun);
  // The end of the ground removes the ball directly, without going through the destroyed flag.
  EXPECT_FALSE(BallPlayer::destroyed);
  EXPECT_TRUE(Manager::finish);  // nothing here reads or clears it
}

TEST_F(BallPlayerTest, AMarkedBallShowsItsEffectAndIsRemovedInItsNextStep) {
  BallPlayer::destroyed = true;
  // The reference is taken while the ball exists, so the check after the step asks about this very
  // object and not about whatever has its name.
  ObjectRef ball = at("Ball");
  engine->frame(kStep);
  EXPECT_FALSE(scene().alive(ball));
  EXPECT_TRUE(shown("Effect"));
  // The next ball starts with the flag cleared.
  load(ballScene());
  frames();
  EXPECT_FALSE(BallPlayer::destroyed);
  EXPECT_TRUE(alive("Ball"));
}

// Records, in its own per-frame step, the material its target has at that moment.
struct MaterialWatch : ScriptBase<MaterialWatch> {
  ObjectRef target;
  std::vector<std::string> seen;
  void Update() override {
    // A removed target and one without a renderer are both recorded as "(gone)".
    const Object* o = scene().get(target);
    seen.push_back(o && o->renderer ? o->renderer->material : "(gone)");
  }
};

// The colour step runs in the frame the ball is removed as well: a later script of that frame sees
// the new colour on it.
TEST_F(BallPlayerTest, TheColourStepStillRunsInTheFrameTheBallIsRemoved) {
  // The type has to be registered before load, since the scene text names it.
  STARLANE_SCRIPT(registry, MaterialWatch).STARLANE_FIELD(MaterialWatch, target);
  std::string text = ballScene();
  const std::string watch = R"({"name":"Watch","scripts":[{"type":"MaterialWatch","fields":{"target":"Ball"}}]},)";
  // Placed between Ball and Effect, so the watcher comes after the ball in the scene and looks
  // once the ball's step is done.
  text.insert(text.find("{\"name\":\"Effect\""), watch);
  load(text);
  frames();
  MaterialWatch& w = static_cast<MaterialWatch&>(*obj("Watch").scripts[0]);
  // Drops what was recorded while the scene settled, leaving just the frame under test.
  w.seen.clear();
  ColorChanger::colorName = "red";
  BallPlayer::destroyed = true;
  frames();
  EXPECT_FALSE(alive("Ball"));
  // "start" here would mean that the colour step was skipped, and "(gone)" that the ball vanished
  // before the later scripts had run.
  EXPECT_EQ(w.seen, std::vector<std::string>{"red"});
}

TEST_F(BallPlayerTest, TheMaterialFollowsThePaletteNameEveryFrame) {
  for (const char* name : {"yellow", "orange", "red", "blue", "pink", "green", "purple", "black", "white"}) {
    ColorChanger::colorName = name;
    // A material that is no palette name shows whether the step wrote: it has to be replaced each
    // time, even when the colour name has not changed.
    obj("Ball").renderer->material = "scratched";
    frames();
    EXPECT_EQ(obj("Ball").renderer->material, name);
    obj("Ball").renderer->material = "scratched";
    frames();
    EXPECT_EQ(obj("Ball").renderer->material, name) << "set again while the name matches";
  }
  // Names must match exactly: a capital, a leading space, an empty or an unknown name leaves the
  // material alone.
  for (const char* name : {"Yellow", "", "cyan", " red"}) {
    ColorChanger::colorName = name;
    obj("Ball").renderer->material = "kept";
    frames();
    EXPECT_EQ(obj("Ball").renderer->material, "kept") << "'" << name << "'";
  }
  // No name at all is a separate case from the empty string, and it also leaves the material as it
  // was.
  ColorChanger::colorName.reset();
  frames();
  EXPECT_EQ(obj("Ball").renderer->material, "kept");
}

TEST_F(BallPlayerTest, AStarGoesOnlyForThePlayerAndOtherTagsDoNothing) {
  // Neither of these two is tagged Player, so the Star script on Pickup must not remove it.
  enter("Thing", "Pickup");
  enter("Ball", "Gate");  // "star1" is not "Star1"
  frames();
  EXPECT_TRUE(alive("Pickup"));
  EXPECT_EQ(g_table.starsNumber, 0);
  enter("Pickup", "Ball");
  frames();
  EXPECT_FALSE(alive("Pickup"));
}

// Winning does not switch the ball's triggers off: a star is still credited afterwards, and the
// ground's end sets game over while the finish flag stays up.
TEST_F(BallPlayerTest, AfterTheFinishStarsStillCountAndTheGroundStillEndsTheRound) {
  Manager::level1Round1 = true;
  enter("Ball", "Finish");
  frames();
  enter("Ball", "Star1");
  frames();
  EXPECT_EQ(Manager::StarsLevel1Round1, 1);
  enter("Ball", "End");
  frames();
  EXPECT_TRUE(Manager::gameOverBool);
  EXPECT_TRUE(Manager::finish);
  EXPECT_FALSE(alive("Ball"));
}

// A loaded count at the top of the 32-bit range stays there instead of wrapping negative (which
// would be saved and lock levels 2 and 3 again); the star is still taken and flagged.
TEST_F(BallPlayerTest, AStarOnACountAtTheTopOfItsRangeSaturates) {
  const struct {
    // The total and the round's own count saturate separately: with {INT_MAX, 2} the total stays
    // put while the round goes to 3. The last case checks that INT_MAX itself can still be
    // reached.
    int total, count;
  } cases[] = {{INT_MAX, 2}, {5, INT_MAX}, {INT_MAX, INT_MAX}, {INT_MAX - 1, INT_MAX - 1}};
  for (const auto& c : cases) {
    load(ballScene("\"Effect\""));
    frames();
    Manager::level1Round1 = true;
    // The previous case left this flag at 1, which would block the star.
    Manager::level1Round1StarBool2 = 0;
    g_table.starsNumber = c.total;
    Manager::StarsLevel1Round1 = c.count;
    enter("Ball", "Star2");
    frames();
    // The top value is compared without adding, because INT_MAX + 1 would overflow a signed int.
    EXPECT_EQ(g_table.starsNumber, c.total == INT_MAX ? INT_MAX : c.total + 1) << c.total << " " << c.count;
    EXPECT_EQ(Manager::StarsLevel1Round1, c.count == INT_MAX ? INT_MAX : c.count + 1) << c.total << " " << c.count;
    EXPECT_EQ(Manager::level1Round1StarBool2, 1);
  }
}

TEST_F(BallPlayerTest, WithoutAnEffectTheBallStaysAndTheStepsStopEarly) {
  load(ballScene("null"));
  frames();
  ColorChanger::colorName = "red";
  BallPlayer::destroyed = true;
  frames(2);
  EXPECT_TRUE(alive("Ball"));
  // The missing effect ends the step before the colour is applied, unlike a normal removal, where
  // the colour still changes.
  EXPECT_EQ(obj("Ball").renderer->material, "start");
  // Lowered so that what follows tests the ground's end alone. That path stops early as well: no
  // game over, and boolGun keeps its value.
  BallPlayer::destroyed = false;
  PlayerController::boolGun = true;
  enter("Ball", "End");
  frames();
  EXPECT_TRUE(alive("Ball"));
  EXPECT_FALSE(Manager::gameOverBool);
  EXPECT_TRUE(PlayerController::boolGun);
  EXPECT_TRUE(log.contains("field 'destroyedEffect' is not set"));
}

// The failure in Update is logged and stays there: the trigger handling of the same script still
// credits the star.
TEST_F(BallPlayerTest, WithoutARendererOnlyTheColourStepFails) {
  load(ballScene("\"Effect\"", false));
  frames();
  ColorChanger::colorName = "red";
  frames();
  EXPECT_TRUE(log.contains("BallPlayer.Update"));
  Manager::level1Round1 = true;
  enter("Ball", "Star1");
  frames();
  EXPECT_EQ(Manager::StarsLevel1Round1, 1);
}

}  // namespace
}  // namespace round_test
