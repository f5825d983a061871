// Each of the 30 rounds, launched as its menu button does and played by the autopilot along the
// round's route, reaches the finish with all three stars, and the saved progress says so.
#include <gtest/gtest.h>

#include "platform/store/store_opener.hpp"
#include "round_play.hpp"

namespace {

struct RoundId {
  int level;
  int round;
};

std::string key(const char* fmt, int level, int round, int k = 0) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, level, round, k);
  return buf;
}

class RoundAutoplay : public ::testing::TestWithParam<RoundId> {};

TEST_P(RoundAutoplay, FinishesWithThreeStarsAndSavesThem) {
  const auto [level, round] = GetParam();
  const int n = 10 * (level - 1) + round;
  progress::resetForTests();
  scenetest::ScratchDir dir;
  {
    Game game(scenetest::roundOptions(level, round, dir.path));
    game.log().setEcho(false);
    std::string error;
    ASSERT_TRUE(game.start(error)) << error;
    const scenetest::Played p = scenetest::playToEnd(game);
    EXPECT_EQ(p.result, RoundResult::Finish) << "after " << p.seconds << " s";
    EXPECT_FALSE(progress::table().gameOverBool);
    EXPECT_EQ(progress::record(level, round).stars, 3);
    EXPECT_EQ(p.errors, 0u) << p.firstError;
    EXPECT_GE(p.seconds, 30.0);
    EXPECT_LE(p.seconds, 90.0);
  }
  progress::resetForTests();
  Log log;
  log.setEcho(false);
  auto opened = openProgressStore(dir.path, log);
  ASSERT_TRUE(opened.store);
  const SettingsStore& store = *opened.store;
  EXPECT_EQ(store.get(key("StarsLevel%dRound%d", level, round), -1), 3);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(store.get(key("level%dRound%dStarBool%d", level, round, k), -1), 1) << "star " << k;
  EXPECT_GE(store.get("Level", -1), n);
  EXPECT_EQ(store.get("starnumber", -1), 3);
}

std::vector<RoundId> allRounds() {
  std::vector<RoundId> out;
  for (int level = 1; level <= 3; ++level)
    for (int round = 1; round <= 10; ++round) out.push_back({level, round});
  return out;
}

INSTANTIATE_TEST_SUITE_P(All, RoundAutoplay, ::testing::ValuesIn(allRounds()),
                         [](const ::testing::TestParamInfo<RoundId>& i) {
                           return "Round" + std::to_string(i.param.level) + "_" + std::to_string(i.param.round);
                         });

}  // namespace
