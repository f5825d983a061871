/*
 * Makes GameData and its two methods known to the registry passed in.
 */
#include "progress/progress_scripts.hpp"

#include "progress/game_data.hpp"

void registerProgressScripts(ScriptRegistry& registry) {
  STARLANE_SCRIPT(registry, GameData).STARLANE_METHOD(GameData, SaveData).STARLANE_METHOD(GameData, LoadData);
}
