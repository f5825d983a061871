// MainMenuManager: the menu scene's controller. It loads the progress table when the menu starts,
// moves between the main menu, the level panels, the settings and the exit confirmation, launches
// rounds, erases progress, and every frame draws the star total, star icons and lock icons.
#pragma once
#include "platform/script.hpp"
#include "progress/progress_table.hpp"

// Expands to `yes` for rounds 2 to 10 and to `no` for round 1, which has no lock icon.
#define STARLANE_MENU_IF_LOCK_1(yes, no) no
#define STARLANE_MENU_IF_LOCK_2(yes, no) yes
#define STARLANE_MENU_IF_LOCK_3(yes, no) yes
#define STARLANE_MENU_IF_LOCK_4(yes, no) yes
#define STARLANE_MENU_IF_LOCK_5(yes, no) yes
#define STARLANE_MENU_IF_LOCK_6(yes, no) yes
#define STARLANE_MENU_IF_LOCK_7(yes, no) yes
#define STARLANE_MENU_IF_LOCK_8(yes, no) yes
#define STARLANE_MENU_IF_LOCK_9(yes, no) yes
#define STARLANE_MENU_IF_LOCK_10(yes, no) yes

// The icon fields of one round: its three star icons, then its lock icon from round 2 on.
#define STARLANE_MENU_ROUND_ICONS(L, R, I) \
  ObjectRef level##L##Round##R##star1;     \
  ObjectRef level##L##Round##R##star2;     \
  ObjectRef level##L##Round##R##star3;     \
  STARLANE_MENU_IF_LOCK_##R(ObjectRef level##L##Round##R##LockedIcon;, )

class MainMenuManager : public ScriptBase<MainMenuManager> {
 public:
  ObjectRef audioOnIcon;
  ObjectRef audioOffIcon;
  ObjectRef backButton;
  ObjectRef mainMenu;
  ObjectRef level1Panel;
  ObjectRef level2Panel;
  ObjectRef level3Panel;
  ObjectRef level2LockedIcon;
  ObjectRef level3LockedIcon;
  ObjectRef starText;
  static inline int& starsNumber = ::progress::g_table.starsNumber;
  static inline int& defineLevel = ::progress::g_table.defineLevel;
  ObjectRef settingPanel;
  ObjectRef ExitPanelGame;
  STARLANE_FOR_EACH_ROUND(STARLANE_MENU_ROUND_ICONS)

  // Loads the progress table and shows the audio icon of the current volume.
  void Start() override;
  // Draws the progress: star total, level locks, and per round its stars and the locks it opens.
  void Update() override;

  void MoveToScene(int IndexScene);
  void Level1Panel();
  void Level1Round1(int IndexScene);
  void Leve1Round2(int IndexScene);
  void Leve1Round3(int IndexScene);
  void Leve1Round4(int IndexScene);
  void Leve1Round5(int IndexScene);
  void Leve1Round6(int IndexScene);
  void Leve1Round7(int IndexScene);
  void Leve1Round8(int IndexScene);
  void Leve1Round9(int IndexScene);
  void Leve1Round10(int IndexScene);
  void Level2Panel();
  void Level2Round1(int IndexScene);
  void Level2Round2(int IndexScene);
  void Level2Round3(int IndexScene);
  void Level2Round4(int IndexScene);
  void Level2Round5(int IndexScene);
  void Level2Round6(int IndexScene);
  void Level2Round7(int IndexScene);
  void Level2Round8(int IndexScene);
  void Level2Round9(int IndexScene);
  void Leve2Round10(int IndexScene);
  void BackButton();
  void Level3Panel();
  void Level3Round1(int IndexScene);
  void Level3Round2(int IndexScene);
  void Level3Round3(int IndexScene);
  void Level3Round4(int IndexScene);
  void Level3Round5(int IndexScene);
  void Level3Round6(int IndexScene);
  void Level3Round7(int IndexScene);
  void Level3Round8(int IndexScene);
  void Level3Round9(int IndexScene);
  void Level3Round10(int IndexScene);
  void OpenButtonSetting();
  void ExitButtonSetting();
  void ExitGameButton();
  void FalseGameButton();
  void TickButtonSetting();
  // Switches the sound off (the "on" icon is the one pressed).
  void AudioOnButton();
  // Switches the sound on.
  void AudioOffButton();
  void SaveData();
  // Erases the stored progress and the same values in memory, then reloads the menu so that every
  // icon starts again from the erased state.
  void DeleteFile();

 private:
  void launch(int level, int round, int IndexScene);
  void openLevelPanel(const ObjectRef& panel);
};
