/*
 * Copies the star total between the shared progress table and the settings store, leaving the
 * round records untouched.
 */
#include "progress/game_data.hpp"

#include "platform/script_host.hpp"
#include "progress/progress_table.hpp"

void GameData::SaveData() { eng().store().set("starnumber", progress::table().starsNumber); }

void GameData::LoadData() {
  progress::table().starsNumber = eng().store().get("starnumber", 0);
  eng().log().info("The Game has been loaded");
}
