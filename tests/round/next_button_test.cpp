// The finish menu's Next: shown while the round is finished and the round after it is open by the
// menu's lock rules, and launching that round as its menu button would. Runs on the round HUD as
// the scenes use it, with the real build list behind the scene loads.
#include <functional>
#include <optional>
#include <utility>

#include "round/manager.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

using progress::g_table;
using LR = std::pair<int, int>;

struct NextButtonTest : RoundFixture {
  static constexpr const char* kNext = "HUD/FinishMenu/Panel/Next";

  // The HUD alone, as a round scene carries it, with Next naming build index `nextIndex`.
  void loadHud(int nextIndex) {
    engine->setAssetRoot(assets());
    engine->loadBuildList();
    load(R"({"objects":[{"template":"hud","name":"HUD","overrides":{"FinishMenu/Panel/Next":{"ui":{"button":{"arg":)" +
         std::to_string(nextIndex) + R"(}}}}}]})");
  }
  Manager& manager() { return script<Manager>("HUD"); }
  int activeRounds() {
    int n = 0;
    for (const auto& r : g_table.rounds) n += r.active;
    return n;
  }
};

TEST_F(NextButtonTest, ShownOnlyWhenFinishedAndTheNextRoundIsOpen) {
  struct Case {
    const char* name;
    LR playing;
    std::function<void()> set;
    bool shown;
  };
  const Case cases[] = {
      {"won 1-1 opens 1-2", {1, 1}, [] { progress::record(1, 1).win = true; }, true},
      {"1-4 not won and no counter: 1-5 locked", {1, 4}, [] {}, false},
      {"the stored counter opens 1-5", {1, 4}, [] { g_table.defineLevel = 4; }, true},
      {"not finished",
       {1, 1},
       [] {
         progress::record(1, 1).win = true;
         g_table.finish = false;
       },
       false},
      {"1-10 won, 22 stars: level 2 locked",
       {1, 10},
       [] {
         progress::record(1, 10).win = true;
         g_table.defineLevel = 10;
         g_table.starsNumber = 22;
       },
       false},
      {"1-10 won, 23 stars: 2-1 open",
       {1, 10},
       [] {
         progress::record(1, 10).win = true;
         g_table.defineLevel = 10;
         g_table.starsNumber = 23;
       },
       true},
      {"2-10, 45 stars: level 3 locked",
       {2, 10},
       [] {
         g_table.defineLevel = 20;
         g_table.starsNumber = 45;
       },
       false},
      {"2-10, 46 stars: 3-1 open",
       {2, 10},
       [] {
         g_table.defineLevel = 20;
         g_table.starsNumber = 46;
       },
       true},
      {"3-10 is the last round",
       {3, 10},
       [] {
         g_table.defineLevel = 30;
         g_table.starsNumber = 90;
       },
       false},
      {"no round in play",
       {0, 0},
       [] {
         g_table.defineLevel = 30;
         g_table.starsNumber = 90;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    progress::resetForTests();
    if (c.playing.first) progress::record(c.playing.first, c.playing.second).active = true;
    g_table.finish = true;
    c.set();
    loadHud(2);
    frames();
    EXPECT_EQ(shown(kNext), c.shown);
    EXPECT_EQ(shown("HUD/FinishMenu"), g_table.finish);
  }
}

TEST_F(NextButtonTest, PressingNextLaunchesTheNextRoundAsItsMenuButtonWould) {
  struct Case {
    LR playing, next;
  };
  for (const Case& c : {Case{{1, 1}, {1, 2}}, Case{{1, 10}, {2, 1}}, Case{{2, 10}, {3, 1}}}) {
    const int nextIndex = progress::roundNumber(c.next.first, c.next.second);
    SCOPED_TRACE(nextIndex);
    progress::resetForTests();
    g_table.defineLevel = 30;
    g_table.starsNumber = 60;
    progress::record(c.playing.first, c.playing.second).active = true;
    g_table.finish = true;
    loadHud(nextIndex);
    frames();
    ASSERT_TRUE(shown(kNext));
    ASSERT_TRUE(engine->pressButton(kNext));
    frames();
    // The round's own scene, the finish cleared, the next round the only one in play.
    EXPECT_EQ(scene().buildIndex, nextIndex);
    EXPECT_FALSE(g_table.finish);
    EXPECT_EQ(activeRounds(), 1);
    EXPECT_TRUE(progress::record(c.next.first, c.next.second).active);
  }
}

TEST_F(NextButtonTest, AfterTheLastRoundOrWithNoRoundInPlayNextDoesNothing) {
  for (std::optional<LR> playing : {std::optional<LR>{{3, 10}}, std::optional<LR>{}}) {
    progress::resetForTests();
    if (playing) progress::record(playing->first, playing->second).active = true;
    g_table.finish = true;
    loadHud(2);
    frames();
    const int before = scene().buildIndex;
    engine->callMethod(manager(), "NextButton", 2);
    frames();
    EXPECT_EQ(scene().buildIndex, before) << "no scene was requested";
    EXPECT_TRUE(g_table.finish);
    EXPECT_EQ(activeRounds(), playing ? 1 : 0);
  }
}

}  // namespace
}  // namespace round_test
