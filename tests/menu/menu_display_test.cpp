// The menu's per-frame progress display on the real menu scene: star total text, level locks by
// the star total, round locks by won flags and by the unlock counter, star icons by count, and the
// null-reference rule.
#include <gtest/gtest.h>

#include <set>

#include "menu/menu_fixture.hpp"

using menutest::lockPath;
using menutest::MenuScene;
using menutest::starPath;

namespace {

// The round numbers whose lock icons are hidden.
std::set<int> hiddenLocks(MenuScene& s, const std::function<bool(const std::string&)>& shown) {
  std::set<int> out;
  // Asks for all 27 locks, so a test comparing the whole set fails on a lock opened too many as
  // well as on one left closed. Numbers run through the levels: level 2 round 6 goes in as 16.
  for (int l = 1; l <= 3; ++l)
    for (int r = 2; r <= 10; ++r)
      if (!shown(lockPath(l, r))) out.insert(progress::roundNumber(l, r));
  return out;
}

// Both ends are included: range(2, 12) gives 2 to 10 and 12, leaving out 11.
std::set<int> range(int from, int to) {
  std::set<int> s;
  for (int n = from; n <= to; ++n)
    if (n % 10 != 1) s.insert(n);  // round 1 of a level has no lock
  return s;
}

class Display : public MenuScene {
 protected:
  // shown() is protected in MenuScene, so the free function above can reach it only through a
  // lambda made inside this class.
  std::set<int> hidden() {
    return hiddenLocks(*this, [this](const std::string& p) { return shown(p); });
  }
  std::string starText() { return scene().get(at("Canvas/StarTotal/StarText"))->ui->text; }
};

// The cases sit on both sides of each threshold: 22 stars keep level 2 locked and 23 open it, 45
// keep level 3 locked and 46 open it. The largest int and a negative total must display too.
TEST_F(Display, StarTotalTextAndLevelLocks) {
  struct Case {
    int stars;
    const char* text;
    bool level2Locked, level3Locked;
  } cases[] = {{0, "0", true, true},    {22, "22", true, true},   {23, "23", false, true},
               {45, "45", false, true}, {46, "46", false, false}, {2147483647, "2147483647", false, false},
               {-7, "-7", true, true}};
  for (const Case& c : cases) {
    // Set before open(), so the fresh scene's first frame already displays this total. The reload
    // matters: a lock once opened stays open, and the last case would otherwise inherit the open
    // locks of the one before.
    MainMenuManager::starsNumber = c.stars;
    open();
    EXPECT_EQ(starText(), c.text);
    EXPECT_EQ(shown(menutest::kLevel2Lock), c.level2Locked) << c.stars;
    EXPECT_EQ(shown(menutest::kLevel3Lock), c.level3Locked) << c.stars;
  }
}

// A counter of n from 1 to 30 opens rounds 2 to n + 1, across level borders. Counter 10 gives the
// same set as 9, because round 11 has no lock; 0, -1 and 31 open nothing.
TEST_F(Display, UnlockCounterAloneOpensEveryRoundUpToTheOneAfterIt) {
  struct Case {
    int counter;
    std::set<int> hidden;
  } cases[] = {
      {0, {}},
      {-1, {}},
      {31, {}},
      {1, {2}},
      {5, range(2, 6)},
      {9, range(2, 10)},
      {10, range(2, 10)},
      {11, range(2, 12)},
      {19, range(2, 20)},
      {20, range(2, 20)},
      {21, range(2, 22)},
      {27, range(2, 28)},
      {30, range(2, 30)},
  };
  for (const Case& c : cases) {
    MainMenuManager::defineLevel = c.counter;
    open();
    EXPECT_EQ(hidden(), c.hidden) << "counter " << c.counter;
  }
}

// Level 2 round 5 opens number 16 alone. A won round 10 opens nothing, not even in the next level.
TEST_F(Display, AWonRoundOpensOnlyTheNextRoundOfItsLevel) {
  struct Case {
    int level, round;
    std::set<int> hidden;
  } cases[] = {{2, 5, {16}}, {1, 1, {2}}, {3, 9, {30}}, {1, 10, {}}, {2, 10, {}}, {3, 10, {}}};
  for (const Case& c : cases) {
    open();
    progress::record(c.level, c.round).win = true;
    frame();
    EXPECT_EQ(hidden(), c.hidden) << c.level << "-" << c.round;
    // The table outlives the scene reload, so a flag left set would open its lock in the next case
    // too.
    progress::record(c.level, c.round).win = false;
  }
}

// Counts below 1 light nothing and counts above 3 light all three.
TEST_F(Display, StarIconsFollowTheRoundsCount) {
  struct Case {
    int count;
    bool s1, s2, s3;
  } cases[] = {{-1, false, false, false}, {0, false, false, false}, {1, true, false, false},
               {2, true, true, false},    {3, true, true, true},    {5, true, true, true}};
  for (const Case& c : cases) {
    open();
    progress::record(3, 10).stars = c.count;
    frame();
    EXPECT_EQ(shown(starPath(3, 10, 1)), c.s1) << c.count;
    EXPECT_EQ(shown(starPath(3, 10, 2)), c.s2) << c.count;
    EXPECT_EQ(shown(starPath(3, 10, 3)), c.s3) << c.count;
    EXPECT_FALSE(shown(starPath(3, 9, 1))) << "a neighbour lit up at count " << c.count;
    progress::record(3, 10).stars = 0;
  }
}

// Icons only ever change one way: 50 stars open level 3, and counter 4 opens rounds 2 to 5, so
// round 5 is the last one it reaches.
TEST_F(Display, AFallInTheTableOrAResetChangesNoIcon) {
  MainMenuManager::starsNumber = 50;
  MainMenuManager::defineLevel = 4;
  progress::record(1, 7).stars = 3;
  open();
  ASSERT_TRUE(shown(starPath(1, 7, 3)));
  ASSERT_FALSE(shown(lockPath(1, 5)));
  MainMenuManager::starsNumber = 0;
  MainMenuManager::defineLevel = 0;
  progress::record(1, 7).stars = 0;
  frame();
  EXPECT_TRUE(shown(starPath(1, 7, 3)));
  EXPECT_FALSE(shown(lockPath(1, 5)));
  EXPECT_FALSE(shown(menutest::kLevel3Lock));
  EXPECT_EQ(starText(), "0");  // the text alone follows the table
}

struct Probe : ScriptBase<Probe> {
  int updates = 0;
  void Update() override { ++updates; }
};

TEST_F(Display, AnUnsetStarTextStopsTheStepBeforeAnyIconAndOtherScriptsRunOn) {
  // The first display runs with an empty table, so every icon checked below starts in its locked
  // or unlit state.
  open();
  manager().starText = {};
  // A script after the controller in scene order.
  auto probe = std::make_unique<Probe>();
  // Stays valid after the move below, which hands over the pointer and leaves the object where it
  // is.
  Probe& p = *probe;
  p.engine = engine.get();
  p.gameObject = at("EraseConfirmSwitch");
  p.started = true;
  scene().get(p.gameObject)->scripts.push_back(std::move(probe));
  scene().changedStructure();
  // Values that would light the star and open both locks if the step got past the text.
  MainMenuManager::starsNumber = 50;
  progress::record(1, 1).stars = 3;
  MainMenuManager::defineLevel = 30;
  frame();
  frame();
  EXPECT_FALSE(shown(starPath(1, 1, 1)));
  EXPECT_TRUE(shown(menutest::kLevel2Lock));
  EXPECT_TRUE(shown(lockPath(1, 2)));
  EXPECT_TRUE(log.contains("NullReferenceException in MainMenuManager.Update"));
  EXPECT_TRUE(log.contains("field 'starText' is not set"));
  EXPECT_EQ(log.errorCount(), 1u);  // logged once for the site, not every frame
  EXPECT_EQ(p.updates, 2);
  // Button steps go on too.
  press("Canvas/MainMenu/SettingsButton");
  EXPECT_TRUE(shown("Canvas/SettingsPanel"));
}

// The stars are displayed in order, so the step ends at round 5's second star and reaches neither
// its third nor round 6.
TEST_F(Display, AnUnsetIconEndsTheStepWhereItIsUsed) {
  open();
  manager().level1Round5star2 = {};
  progress::record(1, 5).stars = 3;
  progress::record(1, 6).stars = 1;
  progress::record(1, 4).win = true;
  frame();
  EXPECT_TRUE(shown(starPath(1, 5, 1)));   // before the unset icon
  EXPECT_FALSE(shown(starPath(1, 5, 3)));  // after it
  EXPECT_FALSE(shown(lockPath(1, 5)));     // round 4's won flag came earlier
  EXPECT_FALSE(shown(starPath(1, 6, 1)));
  EXPECT_TRUE(log.contains("field 'level1Round5star2' is not set"));
  // An unset icon that is never needed costs nothing.
  log.clear();
  // Reloading brings a new manager with its references set again. Round 3-10 has no stars in the
  // table, so its third icon is not touched.
  open();
  manager().level3Round10star3 = {};
  frame();
  EXPECT_EQ(log.errorCount(), 0u);
}

}  // namespace
