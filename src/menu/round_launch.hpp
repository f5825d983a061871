// Launching a round, and which rounds the menu's lock icons leave open: the one routine behind the
// 30 round buttons, `--round L-R` and the finish menu's Next, and the rules the menu draws its
// locks by, so that whatever else offers a round agrees with what the menu shows.
#pragma once

class ScriptHost;

namespace progress {
struct Table;
}

namespace menu {

// Requests the scene at `buildIndex`, clears `finish`, clears the other rounds' active flags and
// sets round (level, round)'s own.
void launchRound(ScriptHost& engine, int level, int round, int buildIndex);

// The level's lock icon is hidden: level 1 always, levels 2 and 3 from their star totals.
bool levelOpen(const progress::Table& t, int level);
// The lock icon of the round at `index` (0..29) is hidden because the round before it in the same
// level was won in this process. Round 1 of a level has no lock icon, so never.
bool lockOpenedByWin(const progress::Table& t, int index);
// The lock icon of the round at `index` is hidden by the stored unlock counter (1 to 30 opens
// rounds 2 to counter + 1; other values open nothing). Never for round 1 of a level.
bool lockOpenedByCounter(const progress::Table& t, int index);
// Nothing of the menu covers round (level, round): its level is open and it has no lock icon or
// its lock icon is hidden.
bool roundOpen(const progress::Table& t, int level, int round);

}  // namespace menu
