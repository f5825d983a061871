/*
 * Runs the menu scene: Start loads the shared progress table and sets the audio icons, then Update
 * redraws stars and locks from that table. Each round's icons are reached through a constant table
 * of member pointers, indexed like the progress records, so one loop serves every round. The
 * button handlers either switch panels, change the volume, or pass a fixed level and round to
 * launch. Erasing progress clears the store and the table, then asks for the scene again, because
 * Update only ever turns stars on and locks off.
 */
#include "menu/main_menu_manager.hpp"

#include <array>
#include <string>

#include "menu/round_launch.hpp"
#include "platform/script_host.hpp"
#include "progress/progress_store.hpp"

namespace {

using IconField = ObjectRef MainMenuManager::*;

// The icon fields of one round, so the display step loops over 30 records.
struct RoundIcons {
  std::array<IconField, 3> star;
  IconField lock;  // null for round 1 of a level
};

// L and R must arrive as plain numbers, since they are pasted into field names: L=2, R=3 gives
// level2Round3star1 and so on. With R=1 the lock macro picks nullptr and drops the field name,
// which the class does not declare.
#define STARLANE_MENU_ICON_ROW(L, R, I)                                                                 \
  RoundIcons{{&MainMenuManager::level##L##Round##R##star1, &MainMenuManager::level##L##Round##R##star2, \
              &MainMenuManager::level##L##Round##R##star3},                                             \
             STARLANE_MENU_IF_LOCK_##R(&MainMenuManager::level##L##Round##R##LockedIcon, nullptr)},

// Entry i must describe the same round as rounds[i] in the progress table, as Update pairs them by
// index. Surplus rows would not compile, but missing ones would silently become null member
// pointers.
constexpr std::array<RoundIcons, progress::kRounds> kRoundIcons{{STARLANE_FOR_EACH_ROUND(STARLANE_MENU_ICON_ROW)}};

#undef STARLANE_MENU_ICON_ROW

}  // namespace

void MainMenuManager::Start() {
  progress::load(eng().store());
  // The volume outlives the scene, the icons do not: show the icon of the state the player is in.
  const bool soundOn = eng().audioVolume() > 0.0f;
  SetActive(audioOnIcon, soundOn);
  SetActive(audioOffIcon, !soundOn);
}

// Keeps no record of what was drawn before: every call applies the whole table again.
void MainMenuManager::Update() {
  const progress::Table& t = progress::table();
  SetText(starText, std::to_string(t.starsNumber));
  // Level 3 is looked at only once level 2 is open, so its lock stays while level 2 is closed.
  if (menu::levelOpen(t, 2)) {
    SetActive(level2LockedIcon, false);
    if (menu::levelOpen(t, 3)) SetActive(level3LockedIcon, false);
  }
  for (int i = 0; i < progress::kRounds; ++i) {
    const progress::RoundRecord& r = t.rounds[i];
    const RoundIcons& icons = kRoundIcons[i];
    // Star k needs more than k stars: with 2 stars, k=0 and k=1 light up and k=2 ends the loop. A
    // count above 3 still lights just three.
    for (int k = 0; k < 3 && r.stars > k; ++k) SetActive(this->*icons.star[k], true);
    // A won round opens the next round of its level; round 10 has no next round there.
    if (menu::lockOpenedByWin(t, i + 1)) SetActive(this->*kRoundIcons[i + 1].lock, false);
  }
  // The stored counter opens rounds 2 to counter + 1, in increasing round number.
  for (int j = 1; j < progress::kRounds; ++j)
    if (menu::lockOpenedByCounter(t, j)) SetActive(this->*kRoundIcons[j].lock, false);
}

void MainMenuManager::MoveToScene(int IndexScene) { eng().requestScene(IndexScene); }

// Level and round count from 1. The scene index comes from the caller and is not compared with
// them here.
void MainMenuManager::launch(int level, int round, int IndexScene) {
  menu::launchRound(eng(), level, round, IndexScene);
}

// Other level panels are left as they are; BackButton is what closes them.
void MainMenuManager::openLevelPanel(const ObjectRef& panel) {
  SetActive(panel, true);
  SetActive(mainMenu, false);
  SetActive(backButton, true);
}

void MainMenuManager::Level1Panel() { openLevelPanel(level1Panel); }
void MainMenuManager::Level1Round1(int IndexScene) { launch(1, 1, IndexScene); }
// The spelling Leve1, like Leve2Round10 further down, is also used in the class declaration and
// the script registration, so a rename must change all of them together.
void MainMenuManager::Leve1Round2(int IndexScene) { launch(1, 2, IndexScene); }
void MainMenuManager::Leve1Round3(int IndexScene) { launch(1, 3, IndexScene); }
void MainMenuManager::Leve1Round4(int IndexScene) { launch(1, 4, IndexScene); }
void MainMenuManager::Leve1Round5(int IndexScene) { launch(1, 5, IndexScene); }
void MainMenuManager::Leve1Round6(int IndexScene) { launch(1, 6, IndexScene); }
void MainMenuManager::Leve1Round7(int IndexScene) { launch(1, 7, IndexScene); }
void MainMenuManager::Leve1Round8(int IndexScene) { launch(1, 8, IndexScene); }
void MainMenuManager::Leve1Round9(int IndexScene) { launch(1, 9, IndexScene); }
void MainMenuManager::Leve1Round10(int IndexScene) { launch(1, 10, IndexScene); }
void MainMenuManager::Level2Panel() { openLevelPanel(level2Panel); }
void MainMenuManager::Level2Round1(int IndexScene) { launch(2, 1, IndexScene); }
void MainMenuManager::Level2Round2(int IndexScene) { launch(2, 2, IndexScene); }
void MainMenuManager::Level2Round3(int IndexScene) { launch(2, 3, IndexScene); }
void MainMenuManager::Level2Round4(int IndexScene) { launch(2, 4, IndexScene); }
void MainMenuManager::Level2Round5(int IndexScene) { launch(2, 5, IndexScene); }
void MainMenuManager::Level2Round6(int IndexScene) { launch(2, 6, IndexScene); }
void MainMenuManager::Level2Round7(int IndexScene) { launch(2, 7, IndexScene); }
void MainMenuManager::Level2Round8(int IndexScene) { launch(2, 8, IndexScene); }
void MainMenuManager::Level2Round9(int IndexScene) { launch(2, 9, IndexScene); }
void MainMenuManager::Leve2Round10(int IndexScene) { launch(2, 10, IndexScene); }

// Closes all three level panels, so it need not know which one was open.
void MainMenuManager::BackButton() {
  SetActive(level1Panel, false);
  SetActive(level2Panel, false);
  SetActive(level3Panel, false);
  SetActive(mainMenu, true);
  SetActive(backButton, false);
}

void MainMenuManager::Level3Panel() { openLevelPanel(level3Panel); }
void MainMenuManager::Level3Round1(int IndexScene) { launch(3, 1, IndexScene); }
void MainMenuManager::Level3Round2(int IndexScene) { launch(3, 2, IndexScene); }
void MainMenuManager::Level3Round3(int IndexScene) { launch(3, 3, IndexScene); }
void MainMenuManager::Level3Round4(int IndexScene) { launch(3, 4, IndexScene); }
void MainMenuManager::Level3Round5(int IndexScene) { launch(3, 5, IndexScene); }
void MainMenuManager::Level3Round6(int IndexScene) { launch(3, 6, IndexScene); }
void MainMenuManager::Level3Round7(int IndexScene) { launch(3, 7, IndexScene); }
void MainMenuManager::Level3Round8(int IndexScene) { launch(3, 8, IndexScene); }
void MainMenuManager::Level3Round9(int IndexScene) { launch(3, 9, IndexScene); }
void MainMenuManager::Level3Round10(int IndexScene) { launch(3, 10, IndexScene); }

void MainMenuManager::OpenButtonSetting() { SetActive(settingPanel, true); }
void MainMenuManager::ExitButtonSetting() { SetActive(settingPanel, false); }
// Only opens the confirmation panel; TickButtonSetting is the handler that quits.
void MainMenuManager::ExitGameButton() { SetActive(ExitPanelGame, true); }
void MainMenuManager::FalseGameButton() { SetActive(ExitPanelGame, false); }
void MainMenuManager::TickButtonSetting() { eng().quit(); }

void MainMenuManager::AudioOnButton() {
  // The volume first, so an unset icon still silences the game.
  eng().setAudioVolume(0.0f);
  SetActive(audioOnIcon, false);
  SetActive(audioOffIcon, true);
}

// Restores full volume, not the level in force before muting.
void MainMenuManager::AudioOffButton() {
  eng().setAudioVolume(1.0f);
  SetActive(audioOnIcon, true);
  SetActive(audioOffIcon, false);
}

void MainMenuManager::SaveData() {}

void MainMenuManager::DeleteFile() {
  progress::reset(eng().store());
  progress::clearStoredValuesInMemory();
  // The display never hides a star nor shows a lock, so only a fresh menu shows the erased state.
  const int self = scene().buildIndex;
  // A negative build index requests no reload, so icons already changed keep their state.
  if (self >= 0) eng().requestScene(self);
}
