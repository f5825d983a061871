// Launching a round: the one routine behind the 30 round buttons and `--round L-R`.
#pragma once

class Engine;

namespace menu {

// Requests the scene at `buildIndex`, clears `finish`, clears the other rounds' active flags and
// sets round (level, round)'s own.
void launchRound(Engine& engine, int level, int round, int buildIndex);

}  // namespace menu
