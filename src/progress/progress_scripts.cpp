#include "progress/progress_scripts.hpp"

#include "progress/game_data.hpp"

void registerProgressScripts(ScriptRegistry& registry) {
  registry.add<GameData>("GameData").method("SaveData", &GameData::SaveData).method("LoadData", &GameData::LoadData);
}
