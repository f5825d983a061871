// Steady play allocates nothing, counted at malloc (the game's, Bullet's and SQLite's allocations
// alike), in every shipped round: played by the exact autopilot at the fixed step, and by the same
// autopilot through the window loop's clock with uneven display frames (1/144 to 1/30 s).
//
// Which frames are steady: the round is played once to its end, then launched again in the same
// game, as Retry does. The first play grows every free list, pool and buffer to what the round
// needs at its busiest (the most copies alive at once, the most touching pairs); the scene load
// hands them to the next scene. In the second play every frame from the one after the go button
// up to the one before the round ends counts. The frame that ends the round is left out: it saves
// the result and shows the finish menu.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "menu/round_launch.hpp"
#include "progress/progress_table.hpp"
#include "round_play.hpp"
#include "support/alloc_counter.hpp"

namespace {

enum class Hand { Exact, UnevenFrames };

struct Case {
  int level;
  int round;
  Hand hand;
};

std::vector<Case> allCases() {
  std::vector<Case> out;
  for (Hand h : {Hand::Exact, Hand::UnevenFrames})
    for (int level = 1; level <= 3; ++level)
      for (int round = 1; round <= 10; ++round) out.push_back({level, round, h});
  return out;
}

struct PlayCount {
  long steadyFrames = 0;
  long allocations = 0;
  long firstAllocatingFrame = -1;   // frames since the go button
  bool ended = false;
};

class SteadyAllocations : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { progress::resetForTests(); }
};

TEST_P(SteadyAllocations, SecondPlayOfTheRoundAllocatesNothing) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  const Case c = GetParam();
  progress::resetForTests();
  scenetest::ScratchDir dir;
  RunOptions options = scenetest::roundOptions(c.level, c.round, dir.path);
  options.autoplay = true;
  Game game(options);
  game.log().setEcho(false);
  std::string error;
  ASSERT_TRUE(game.start(error)) << error;
  NullRenderer renderer;
  NullAudio audio;
  Engine& engine = game.engine();
  engine.setRenderer(&renderer);
  engine.setAudio(&audio);
  const int buildIndex = engine.scene().buildIndex;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> displayFrame(1.0 / 144.0, 1.0 / 30.0);

  // One displayed frame; counted when `count` is set. Returns whether the round has ended.
  const progress::Table& t = progress::table();
  auto frame = [&](bool count) {
    alloc_count::counting = count;
    if (c.hand == Hand::UnevenFrames)
      game.advance(displayFrame(rng));
    else
      game.frame(options.fixedStep);
    alloc_count::counting = false;
    return t.finish || t.gameOverBool;
  };
  auto play = [&](bool count) {
    PlayCount pc;
    bool behindGo = false;
    bool started = false;
    for (long i = 0; i < kHeadlessFrameCap; ++i) {
      const long before = alloc_count::allocations;
      const bool steady = started;
      if (frame(count && steady) && steady) {
        pc.ended = true;
        break;
      }
      if (!steady) {
        // Time stands still behind the go button of the round's own scene, then runs.
        behindGo = behindGo || engine.timeScale() == 0.0f;
        started = behindGo && engine.timeScale() != 0.0f;
        continue;
      }
      const long made = alloc_count::allocations - before;
      if (made > 0 && pc.firstAllocatingFrame < 0) pc.firstAllocatingFrame = pc.steadyFrames;
      pc.allocations += made;
      ++pc.steadyFrames;
    }
    return pc;
  };

  alloc_count::traceFromEnvironment();
  const PlayCount first = play(false);
  ASSERT_TRUE(first.ended) << "the first play did not end";
  // Retry: the same round launched again from its end, as the finish and game-over menus do.
  progress::resetForTests();
  menu::launchRound(engine, c.level, c.round, buildIndex);
  alloc_count::allocations = 0;
  const PlayCount second = play(true);
  ASSERT_TRUE(second.ended) << "the second play did not end";
  // A play that never got going would count nothing.
  ASSERT_GT(second.steadyFrames, 300);
  EXPECT_EQ(second.allocations, 0) << second.allocations << " over " << second.steadyFrames << " steady frames; the first at frame "
                                   << second.firstAllocatingFrame << " after the go button";
  EXPECT_EQ(game.log().errorCount(), 0u);
  engine.setRenderer(nullptr);
  engine.setAudio(nullptr);
}

INSTANTIATE_TEST_SUITE_P(AllRounds, SteadyAllocations, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           const char* hand = i.param.hand == Hand::Exact ? "Exact" : "UnevenFrames";
                           return std::string(hand) + "_" + std::to_string(i.param.level) + "_" +
                                  std::to_string(i.param.round);
                         });

}  // namespace
