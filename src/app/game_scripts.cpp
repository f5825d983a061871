/*
 * Fills the registry passed in by handing it to each area's own register function, one after
 * another.
 */
#include "app/game_scripts.hpp"

#include "app/autopilot.hpp"
#include "menu/menu_scripts.hpp"
#include "progress/progress_scripts.hpp"
#include "round/round_scripts.hpp"

void registerGameScripts(ScriptRegistry& registry) {
  registerProgressScripts(registry);
  registerMenuScripts(registry);
  registerRoundScripts(registry);
  registerRoute(registry);
}
