// A whole campaign from an empty store through the real menu: each round is launched by a press
// on its button (so a shown lock icon takes the press), played by the autopilot, and left by the
// finish menu's exit. After each finish the menu shows the next lock opened, and the level locks
// go at 23 and 46 stars.
#include <gtest/gtest.h>

#include "platform/ui/ui_layout.hpp"
#include "round_play.hpp"

namespace {

std::string roundPath(int level, int round) {
  return "Canvas/Level" + std::to_string(level) + "Panel/Round" + std::to_string(round);
}

class Campaign : public ::testing::Test {
 protected:
  scenetest::ScratchDir dir;
  std::unique_ptr<Game> game;

  void SetUp() override {
    progress::resetForTests();
    RunOptions o = scenetest::roundOptions(1, 1, dir.path);
    o.roundLevel.reset();
    o.roundNumber.reset();
    game = std::make_unique<Game>(o);
    game->log().setEcho(false);
    std::string error;
    ASSERT_TRUE(game->start(error)) << error;
    frame();
  }
  void TearDown() override { progress::resetForTests(); }

  Engine& engine() { return game->engine(); }
  Scene& scene() { return engine().scene(); }
  void frame() { game->frame(game->options().fixedStep); }
  bool shown(const std::string& path) {
    const ObjectRef r = scene().findPath(path);
    EXPECT_TRUE(r.isSet()) << path;
    const Object* o = scene().get(r);
    return o && o->activeSelf;
  }
  bool roundLockShown(int level, int round) { return round > 1 && shown(roundPath(level, round) + "/LockedIcon"); }
  void openPanel(int level) {
    ASSERT_TRUE(engine().pressButton("Canvas/MainMenu/Level" + std::to_string(level) + "Entry"));
    frame();
  }
  // A press where the player's finger would land: the centre of the round's button.
  bool pressRound(int level, int round) {
    std::vector<ui::Item> items;
    ui::layout(scene(), engine().screenSize(), items);
    const ObjectRef target = scene().findPath(roundPath(level, round));
    for (const auto& it : items)
      if (it.ref == target) {
        engine().pressAt(it.rect.center());
        frame();
        return scene().name != "menu";
      }
    ADD_FAILURE() << "round button not laid out: " << roundPath(level, round);
    return false;
  }
};

TEST_F(Campaign, LocksOpenOneByOneAndTheLevelLocksAtTwentyThreeAndFortySix) {
  ASSERT_EQ(scene().name, "menu");
  for (int level = 1; level <= 3; ++level)
    for (int round = 1; round <= 10; ++round) {
      SCOPED_TRACE("round " + std::to_string(level) + "-" + std::to_string(round));
      const int stars = progress::table().starsNumber;
      EXPECT_EQ(stars, 3 * (10 * (level - 1) + round - 1));
      EXPECT_EQ(shown("Canvas/MainMenu/Level2Entry/LockedIcon"), stars < 23);
      EXPECT_EQ(shown("Canvas/MainMenu/Level3Entry/LockedIcon"), stars < 46);
      openPanel(level);
      EXPECT_FALSE(roundLockShown(level, round));
      if (round < 10) {
        ASSERT_TRUE(roundLockShown(level, round + 1));
        EXPECT_FALSE(pressRound(level, round + 1)) << "a locked round launched";
      }
      ASSERT_TRUE(pressRound(level, round));
      const scenetest::Played p = scenetest::playToEnd(*game);
      ASSERT_EQ(p.result, RoundResult::Finish);
      ASSERT_TRUE(engine().pressButton("HUD/FinishMenu/Panel/Exit"));
      frame();
      frame();
      ASSERT_EQ(scene().name, "menu");
    }
  EXPECT_EQ(progress::table().starsNumber, 90);
}

}  // namespace
