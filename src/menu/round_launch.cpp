#include "menu/round_launch.hpp"

#include "platform/script_host.hpp"
#include "progress/progress_table.hpp"

namespace menu {

namespace {
// Star totals at which the level 2 and level 3 lock icons go.
constexpr int kLevel2Stars = 23;
constexpr int kLevel3Stars = 46;
}  // namespace

void launchRound(ScriptHost& engine, int level, int round, int buildIndex) {
  engine.requestScene(buildIndex);
  progress::Table& t = progress::table();
  t.finish = false;
  // Only one round can be in play: two buttons pressed in one frame must not both be credited.
  for (progress::RoundRecord& r : t.rounds) r.active = false;
  progress::record(level, round).active = true;
}

bool levelOpen(const progress::Table& t, int level) {
  if (level == 2) return t.starsNumber >= kLevel2Stars;
  if (level == 3) return t.starsNumber >= kLevel3Stars;
  return level == 1;
}

bool lockOpenedByWin(const progress::Table& t, int index) {
  if (index <= 0 || index >= progress::kRounds || progress::roundOf(index) == 1) return false;
  return t.rounds[index - 1].win;
}

bool lockOpenedByCounter(const progress::Table& t, int index) {
  if (index <= 0 || index >= progress::kRounds || progress::roundOf(index) == 1) return false;
  if (t.defineLevel < 1 || t.defineLevel > progress::kRounds) return false;
  // Round number index + 1 lies between 2 and counter + 1.
  return index <= t.defineLevel;
}

bool roundOpen(const progress::Table& t, int level, int round) {
  if (level < 1 || level > progress::kLevels || round < 1 || round > progress::kRoundsPerLevel) return false;
  if (!levelOpen(t, level)) return false;
  const int index = progress::roundNumber(level, round) - 1;
  return round == 1 || lockOpenedByWin(t, index) || lockOpenedByCounter(t, index);
}

}  // namespace menu
