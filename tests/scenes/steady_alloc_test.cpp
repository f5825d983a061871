// Steady play allocates nothing, counted at malloc (the game's, Bullet's and SQLite's allocations
// alike), in every shipped round, from the first play on: the scene load sizes every free list,
// pool and buffer for the most the round can need (the most copies a spawner or a gun can have
// alive at once, the bodies and touching pairs they bring), so nothing grows while a player plays.
//
// Each round is played by several hands: the exact autopilot at the fixed step; the same autopilot
// through the window loop's clock with uneven display frames (1/144 to 1/30 s); a drifting, late
// hand; the same hand as a thumb on the on-screen joystick with a second finger on Fire, its
// fingers landing and lifting as the route's fire comes and goes, on a fixed stick and on one that
// floats to the thumb; one holding Fire down the whole way; and one that presses go and then never
// steers, which loses the round. Each play is followed by a retry, as the finish and game-over
// menus do, so the scene load is seen to hand its pools on too.
//
// Which frames are steady: every frame after the first one of the loaded scene (which starts its
// scripts), up to the one before the round ends. The frame that ends the round is left out: it
// saves the result and shows the finish or game-over menu.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/autopilot.hpp"
#include "menu/round_launch.hpp"
#include "progress/progress_table.hpp"
#include "round_play.hpp"
#include "support/alloc_counter.hpp"
#include "support/fire_pilot.hpp"

namespace {

enum class Hand { Exact, Human, Thumb, ThumbFloating, FireHeld, NoSteering };
enum class Clock { Fixed, Uneven };

struct Case {
  int level;
  int round;
  Hand hand;
  Clock clock;
};

std::vector<Case> allCases() {
  const struct {
    Hand hand;
    Clock clock;
  } ways[] = {{Hand::Exact, Clock::Fixed},     {Hand::Exact, Clock::Uneven},        {Hand::Human, Clock::Uneven},
              {Hand::Thumb, Clock::Uneven},    {Hand::ThumbFloating, Clock::Fixed}, {Hand::FireHeld, Clock::Fixed},
              {Hand::NoSteering, Clock::Fixed}};
  std::vector<Case> out;
  for (const auto& w : ways)
    for (int level = 1; level <= 3; ++level)
      for (int round = 1; round <= 10; ++round) out.push_back({level, round, w.hand, w.clock});
  return out;
}

std::string caseName(const Case& c) {
  static const char* const hands[] = {"Exact", "Human", "Thumb", "ThumbFloating", "FireHeld", "NoSteering"};
  return std::string(hands[int(c.hand)]) + (c.clock == Clock::Uneven ? "Uneven" : "") + "_" + std::to_string(c.level) +
         "_" + std::to_string(c.round);
}

// The autopilot's go press, and nothing after it: the ball runs straight on until it is lost.
class GoOnly : public InputSource {
 public:
  void poll(InputFrame& frame, InputState& state) override {
    pilot_.poll(frame, state);
    state.deviceHorizontal = 0.0f;
    state.deviceVertical = 0.0f;
    state.deviceFire = false;
  }

 private:
  Autopilot pilot_;
};

struct PlayCount {
  long steadyFrames = 0;
  long allocations = 0;
  long firstAllocatingFrame = -1;  // counted from the first steady frame
  long landings = 0;               // fingers seen coming down on the screen
  bool ended = false;
  bool finished = false;
};

class SteadyAllocations : public ::testing::TestWithParam<Case> {
 protected:
  void TearDown() override { progress::resetForTests(); }
};

TEST_P(SteadyAllocations, EveryPlayOfTheRoundAllocatesNothing) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  const Case c = GetParam();
  progress::resetForTests();
  scenetest::ScratchDir dir;
  RunOptions options = scenetest::roundOptions(c.level, c.round, dir.path);
  options.autoplay = c.hand == Hand::Exact;
  Game game(options);
  game.log().setEcho(false);
  Autopilot human(Autopilot::Tuning::human(uint32_t(c.level * 10 + c.round)));
  Autopilot::Tuning thumbTuning = Autopilot::Tuning::human(uint32_t(c.level * 10 + c.round));
  thumbTuning.thumb = true;
  Autopilot thumb(thumbTuning, &game.engine().display());
  testsupport::FirePilot fireHeld;
  fireHeld.holdFire = true;
  GoOnly goOnly;
  std::string error;
  ASSERT_TRUE(game.start(error)) << error;
  if (c.hand == Hand::Human) game.setDeviceInput(&human);
  if (c.hand == Hand::Thumb || c.hand == Hand::ThumbFloating) game.setDeviceInput(&thumb);
  // The stick comes to where the thumb lands, each time it lands.
  if (c.hand == Hand::ThumbFloating) game.engine().preferences().floatingJoystick = true;
  if (c.hand == Hand::FireHeld) game.setDeviceInput(&fireHeld);
  if (c.hand == Hand::NoSteering) game.setDeviceInput(&goOnly);
  NullRenderer renderer;
  NullAudio audio;
  Engine& engine = game.engine();
  engine.setRenderer(&renderer);
  engine.setAudio(&audio);
  const int buildIndex = engine.scene().buildIndex;
  std::mt19937 rng(uint32_t(c.level * 100 + c.round));
  std::uniform_real_distribution<double> displayFrame(1.0 / 144.0, 1.0 / 30.0);

  const progress::Table& t = progress::table();
  // One displayed frame, counted when `count` is set. Returns whether the round has ended.
  auto frame = [&](bool count) {
    alloc_count::counting = count;
    if (c.clock == Clock::Uneven) game.advance(displayFrame(rng));
    else game.frame(options.fixedStep);
    alloc_count::counting = false;
    return t.finish || t.gameOverBool;
  };
  // Plays the freshly loaded round to its end, counting every frame after its first.
  auto play = [&] {
    PlayCount pc;
    frame(false);
    bool wasDown[3] = {false, false, false};  // by finger id
    for (long i = 1; i < kHeadlessFrameCap; ++i) {
      const long before = alloc_count::allocations;
      if (frame(true)) {
        pc.ended = true;
        pc.finished = t.finish;
        break;
      }
      bool down[3] = {false, false, false};
      for (const Pointer& p : engine.input().pointers)
        if (p.id >= 0 && p.id < 3) down[p.id] = p.down;
      for (int id = 0; id < 3; ++id) pc.landings += down[id] && !wasDown[id];
      std::copy(down, down + 3, wasDown);
      const long made = alloc_count::allocations - before;
      if (made > 0 && pc.firstAllocatingFrame < 0) pc.firstAllocatingFrame = pc.steadyFrames;
      pc.allocations += made;
      ++pc.steadyFrames;
    }
    return pc;
  };
  auto report = [](const char* which, const PlayCount& pc) {
    return ::testing::Message() << which << ": " << pc.allocations << " allocations over " << pc.steadyFrames
                                << " steady frames; the first in steady frame " << pc.firstAllocatingFrame << "; "
                                << pc.landings << " fingers landed";
  };

  alloc_count::traceFromEnvironment();
  const PlayCount first = play();
  // Retry: the same round launched again from its end, as the finish and game-over menus do. The
  // frame that carries out the load is not steady.
  progress::resetForTests();
  menu::launchRound(engine, c.level, c.round, buildIndex);
  frame(false);
  const PlayCount again = play();

  for (const PlayCount* pc : {&first, &again}) {
    ASSERT_TRUE(pc->ended) << "a play did not end";
    // A play that never got going would count nothing.
    ASSERT_GT(pc->steadyFrames, 200);
  }
  // The exact hands take the round; a hand that never steers loses it.
  if (c.hand == Hand::Exact || c.hand == Hand::FireHeld) {
    EXPECT_TRUE(first.finished && again.finished);
  }
  if (c.hand == Hand::NoSteering) {
    EXPECT_FALSE(first.finished || again.finished);
  }
  // The thumb's finger really lands on the stick (and a second on Fire, where the round has one).
  if (c.hand == Hand::Thumb || c.hand == Hand::ThumbFloating) {
    EXPECT_GT(first.landings, 0) << "first play";
    EXPECT_GT(again.landings, 0) << "retry";
  }
  EXPECT_EQ(first.allocations, 0) << report("first play", first);
  EXPECT_EQ(again.allocations, 0) << report("retry", again);
  EXPECT_EQ(game.log().errorCount(), 0u);
  engine.setRenderer(nullptr);
  engine.setAudio(nullptr);
}

// What a load sizes for its round is sized from the round, not from what the last load left: a
// player who restarts one round all evening holds the memory of the first few restarts. (Room
// grown by each load's reservation on top of the last would add up restart after restart.)
TEST(SceneLoads, RestartingARoundAgainAndAgainHoldsItsMemory) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "the sanitizer owns the allocator";
  progress::resetForTests();
  scenetest::ScratchDir dir;
  // A gun on the ball and a spawner on the course: both reserve copies at every load.
  RunOptions options = scenetest::roundOptions(2, 5, dir.path);
  Game game(options);
  game.log().setEcho(false);
  std::string error;
  ASSERT_TRUE(game.start(error)) << error;
  NullRenderer renderer;
  game.engine().setRenderer(&renderer);
  const int buildIndex = game.engine().scene().buildIndex;
  auto inUse = [] {
    const struct mallinfo2 m = mallinfo2();
    return long(m.uordblks + m.hblkhd);
  };
  auto restart = [&] {
    menu::launchRound(game.engine(), 2, 5, buildIndex);
    for (int f = 0; f < 3; ++f) game.frame(options.fixedStep);
  };
  for (int i = 0; i < 4; ++i) restart();
  const long settled = inUse();
  for (int i = 0; i < 30; ++i) restart();
  EXPECT_LT(inUse() - settled, 64 * 1024) << "bytes in use grew over 30 restarts, from " << settled;
  EXPECT_EQ(game.log().errorCount(), 0u);
  game.engine().setRenderer(nullptr);
  progress::resetForTests();
}

INSTANTIATE_TEST_SUITE_P(AllRounds, SteadyAllocations, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return caseName(i.param); });

}  // namespace
