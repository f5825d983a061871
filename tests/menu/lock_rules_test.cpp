// The lock rules that other screens ask (the finish menu's Next) agree with what the real menu
// scene draws: a round counts as open exactly when neither its level's lock icon nor its own is
// shown.
#include <functional>

#include "menu/round_launch.hpp"
#include "menu_fixture.hpp"

namespace menutest {
namespace {

// Puts a set of progress states before the real menu scene and checks, for rounds 1-1 to 3-10,
// that menu::roundOpen gives the same answer as the lock icons. A case changes the table after the
// menu has opened; the next frame() redraws the icons from it, and the rule is then asked about
// that same table. The last test needs no scene and asks the rule about levels and rounds outside
// the valid ranges.
struct Case {
  const char* name;
  std::function<void(progress::Table&)> set;
};

TEST_F(MenuScene, RoundOpenAgreesWithTheLockIconsTheMenuDraws) {
  const Case cases[] = {
      {"fresh", [](progress::Table&) {}},
      {"counter 5", [](progress::Table& t) { t.defineLevel = 5; }},
      {"counter 11, 22 stars",
       [](progress::Table& t) {
         t.defineLevel = 11;
         t.starsNumber = 22;
       }},
      {"counter 11, 23 stars",
       [](progress::Table& t) {
         t.defineLevel = 11;
         t.starsNumber = 23;
       }},
      {"counter 27, 46 stars",
       [](progress::Table& t) {
         t.defineLevel = 27;
         t.starsNumber = 46;
       }},
      {"counter 31",
       [](progress::Table& t) {
         t.defineLevel = 31;
         t.starsNumber = 90;
       }},
      {"counter -1",
       [](progress::Table& t) {
         t.defineLevel = -1;
         t.starsNumber = 90;
       }},
      {"wins 1-3, 1-10, 2-5 and 3-9",
       [](progress::Table& t) {
         for (auto [l, r] : {std::pair{1, 3}, {1, 10}, {2, 5}, {3, 9}}) progress::record(l, r).win = true;
         t.starsNumber = 50;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    progress::resetForTests();
    open();
    c.set(progress::table());
    frame();
    for (int level = 1; level <= 3; ++level)
      for (int round = 1; round <= 10; ++round) {
        // Level 1 has no level lock and round 1 has no icon of its own, so 1-1 is never covered,
        // 3-1 hangs on the level lock alone, and 2-4 is covered by either of two icons.
        bool covered = false;
        if (level == 2) covered = covered || shown(kLevel2Lock);
        if (level == 3) covered = covered || shown(kLevel3Lock);
        if (round > 1) covered = covered || shown(lockPath(level, round));
        EXPECT_EQ(menu::roundOpen(progress::table(), level, round), !covered) << level << "-" << round;
      }
  }
}

TEST(LockRules, OutOfRangeRoundsAreNeverOpen) {
  progress::Table t;
  t.starsNumber = 90;
  t.defineLevel = 30;
  // This table opens even the last round, so the refusals below can come only from the range check
  // and not from missing progress.
  EXPECT_TRUE(menu::roundOpen(t, 3, 10));
  for (auto [l, r] : {std::pair{0, 1}, {4, 1}, {1, 0}, {1, 11}})
    EXPECT_FALSE(menu::roundOpen(t, l, r)) << l << "-" << r;
}

}  // namespace
}  // namespace menutest
