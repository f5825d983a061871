#include "menu/round_launch.hpp"

#include "platform/engine.hpp"
#include "progress/progress_table.hpp"

namespace menu {

void launchRound(Engine& engine, int level, int round, int buildIndex) {
  engine.requestScene(buildIndex);
  progress::Table& t = progress::table();
  t.finish = false;
  // Only one round can be in play: two buttons pressed in one frame must not both be credited.
  for (progress::RoundRecord& r : t.rounds) r.active = false;
  progress::record(level, round).active = true;
}

}  // namespace menu
