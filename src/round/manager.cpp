/*
 * Takes a round from a stopped clock to its end menus. Start sets the time scale to 0 and GOButton
 * sets it to 1, while Update redraws the display from the shared progress table that the ball and
 * the walls write. The active flag picks the round whose stars are shown and from which nextRound
 * counts on.
 */
#include "round/manager.hpp"

#include <string>

#include "menu/round_launch.hpp"
#include "platform/script_host.hpp"
#include "round/color_changer.hpp"
#include "round/color_gun_changer.hpp"
#include "round/player_controller.hpp"

void Manager::Start() {
  SetActive(goButton, true);
  eng().setTimeScale(0.0f);
  ColorChanger::colorName = "white";
  ColorGunChanger::gunColorName = "white";
  gameOverBool = false;
  PlayerController::boolGun = false;
}

void Manager::Update() {
  if (gameOverBool) SetActive(gameOverManu, true);
  SetText(starNumbers, std::to_string(::progress::g_table.starsNumber));
  SetActive(finishManu, finish);
  // One rule for every round, in increasing round number; each test stands alone.
  for (const ::progress::RoundRecord& r : ::progress::g_table.rounds) {
    if (!r.active) continue;
    // The count lights icons from the first up: 2 stars light icons 1 and 2, whichever stars were
    // taken.
    if (r.stars > 0) {
      SetActive(iconStar1, true);
      SetActive(finishStar1, true);
    }
    if (r.stars > 1) {
      SetActive(iconStar2, true);
      SetActive(finishStar2, true);
    }
    if (r.stars > 2) {
      SetActive(iconStar3, true);
      SetActive(finishStar3, true);
    }
    // Flags, not the count, hide the star objects, so taking only the second star hides
    // objectStar2 yet lights icon 1.
    if (r.starBool[0] == 1) SetActive(objectStar1, false);
    if (r.starBool[1] == 1) SetActive(objectStar2, false);
    if (r.starBool[2] == 1) SetActive(objectStar3, false);
  }
  // Last, so that a scene without a Next button runs every step above unchanged.
  if (nextButton.isSet()) {
    int level = 0, round = 0;
    SetActive(nextButton, finish && nextRound(level, round) && menu::roundOpen(::progress::g_table, level, round));
  }
}

void Manager::GOButton() {
  SetActive(goButton, false);
  eng().setTimeScale(1.0f);
  SetActive(pauseButton, true);
}

void Manager::PauseButton() {
  SetActive(pauseManu, true);
  eng().setTimeScale(0.0f);
}

void Manager::ResumeButton() {
  SetActive(pauseManu, false);
  eng().setTimeScale(1.0f);
}

void Manager::RestartButton(int IndexScene) {
  eng().requestScene(IndexScene);
  // Start leaves finish alone; without this the finish menu would show again after the restart.
  finish = false;
}

void Manager::ExitButton(int IndexScene) {
  eng().requestScene(IndexScene);
  for (::progress::RoundRecord& r : ::progress::g_table.rounds) r.active = false;
  finish = false;
}

bool Manager::nextRound(int& level, int& round) {
  for (int i = 0; i < ::progress::kRounds; ++i) {
    if (!::progress::g_table.rounds[i].active) continue;
    // Round numbers run on across levels: after 1-10 comes 2-1.
    const int next = i + 1;
    // Here next is an index: 2-10 has i = 19, so 20 gives level 3, round 1, while 3-10 gives 30
    // and stops.
    if (next >= ::progress::kRounds) return false;
    level = ::progress::levelOf(next);
    round = ::progress::roundOf(next);
    return true;
  }
  return false;
}

void Manager::NextButton(int IndexScene) {
  int level = 0, round = 0;
  if (nextRound(level, round)) menu::launchRound(eng(), level, round, IndexScene);
}
