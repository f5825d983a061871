/*
 * Registers the menu's script classes, with chosen fields and methods of each, in the
 * ScriptRegistry it is given. registerMenuScripts is the entry point; the main menu's long list
 * has its own helper, and the short ones are written inline. The round icon fields are generated
 * from the same round list that declares them in the class, while the button handlers are listed
 * by hand.
 */
#include "menu/menu_scripts.hpp"

#include "menu/main_menu_manager.hpp"
#include "menu/panel_switch.hpp"
#include "menu/preference_row.hpp"
#include "menu/store_notice.hpp"
#include "round/screen_fade.hpp"

namespace {

// Start, Update, the private helpers and the two static references into the progress table are not
// listed. A new button handler needs its own line here as well as its declaration.
void registerMainMenuManager(ScriptRegistry& registry) {
  using M = MainMenuManager;
  // Kept in a variable because the icon macros below add their fields in separate statements.
  auto t = STARLANE_SCRIPT(registry, MainMenuManager);
  t.STARLANE_FIELD(M, audioOnIcon)
      .STARLANE_FIELD(M, audioOffIcon)
      .STARLANE_FIELD(M, backButton)
      .STARLANE_FIELD(M, mainMenu)
      .STARLANE_FIELD(M, level1Panel)
      .STARLANE_FIELD(M, level2Panel)
      .STARLANE_FIELD(M, level3Panel)
      .STARLANE_FIELD(M, level2LockedIcon)
      .STARLANE_FIELD(M, level3LockedIcon)
      .STARLANE_FIELD(M, starText)
      .STARLANE_FIELD(M, settingPanel)
      .STARLANE_FIELD(M, ExitPanelGame);
// Carries its own semicolon, so each use is a complete statement and the empty lock case of round
// 1 leaves nothing behind.
#define STARLANE_MENU_FIELD(name) t.STARLANE_FIELD(M, name);
// Must name the same fields as STARLANE_MENU_ROUND_ICONS in the class header. Level 1 round 1
// yields three star fields; level 1 round 2 yields those three plus level1Round2LockedIcon.
#define STARLANE_MENU_REGISTER_ICONS(L, R, I)    \
  STARLANE_MENU_FIELD(level##L##Round##R##star1) \
  STARLANE_MENU_FIELD(level##L##Round##R##star2) \
  STARLANE_MENU_FIELD(level##L##Round##R##star3) \
  STARLANE_MENU_IF_LOCK_##R(STARLANE_MENU_FIELD(level##L##Round##R##LockedIcon), )
  // Over 3 levels of 10 rounds this registers 90 star fields and 27 locks, 117 in all.
  STARLANE_FOR_EACH_ROUND(STARLANE_MENU_REGISTER_ICONS)
#undef STARLANE_MENU_REGISTER_ICONS
#undef STARLANE_MENU_FIELD

  t.STARLANE_METHOD(M, MoveToScene)
      .STARLANE_METHOD(M, Level1Panel)
      .STARLANE_METHOD(M, Level1Round1)
      .STARLANE_METHOD(M, Leve1Round2)
      .STARLANE_METHOD(M, Leve1Round3)
      .STARLANE_METHOD(M, Leve1Round4)
      .STARLANE_METHOD(M, Leve1Round5)
      .STARLANE_METHOD(M, Leve1Round6)
      .STARLANE_METHOD(M, Leve1Round7)
      .STARLANE_METHOD(M, Leve1Round8)
      .STARLANE_METHOD(M, Leve1Round9)
      .STARLANE_METHOD(M, Leve1Round10)
      .STARLANE_METHOD(M, Level2Panel)
      .STARLANE_METHOD(M, Level2Round1)
      .STARLANE_METHOD(M, Level2Round2)
      .STARLANE_METHOD(M, Level2Round3)
      .STARLANE_METHOD(M, Level2Round4)
      .STARLANE_METHOD(M, Level2Round5)
      .STARLANE_METHOD(M, Level2Round6)
      .STARLANE_METHOD(M, Level2Round7)
      .STARLANE_METHOD(M, Level2Round8)
      .STARLANE_METHOD(M, Level2Round9)
      .STARLANE_METHOD(M, Leve2Round10)
      .STARLANE_METHOD(M, BackButton)
      .STARLANE_METHOD(M, Level3Panel)
      .STARLANE_METHOD(M, Level3Round1)
      .STARLANE_METHOD(M, Level3Round2)
      .STARLANE_METHOD(M, Level3Round3)
      .STARLANE_METHOD(M, Level3Round4)
      .STARLANE_METHOD(M, Level3Round5)
      .STARLANE_METHOD(M, Level3Round6)
      .STARLANE_METHOD(M, Level3Round7)
      .STARLANE_METHOD(M, Level3Round8)
      .STARLANE_METHOD(M, Level3Round9)
      .STARLANE_METHOD(M, Level3Round10)
      .STARLANE_METHOD(M, OpenButtonSetting)
      .STARLANE_METHOD(M, ExitButtonSetting)
      .STARLANE_METHOD(M, ExitGameButton)
      .STARLANE_METHOD(M, FalseGameButton)
      .STARLANE_METHOD(M, TickButtonSetting)
      .STARLANE_METHOD(M, AudioOnButton)
      .STARLANE_METHOD(M, AudioOffButton)
      .STARLANE_METHOD(M, SaveData)
      .STARLANE_METHOD(M, DeleteFile);
}

}  // namespace

void registerMenuScripts(ScriptRegistry& registry) {
  registerMainMenuManager(registry);
  // ScreenFade has a registration function of its own, so its fields and methods are not repeated
  // here.
  registerScreenFade(registry);
  // Only fields are registered for StoreNotice, no methods.
  STARLANE_SCRIPT(registry, StoreNotice).STARLANE_FIELD(StoreNotice, panel).STARLANE_FIELD(StoreNotice, label);
  STARLANE_SCRIPT(registry, PreferenceRow)
      .STARLANE_FIELD(PreferenceRow, preference)
      .STARLANE_FIELD(PreferenceRow, choices)
      .STARLANE_METHOD(PreferenceRow, Toggle);
  STARLANE_SCRIPT(registry, PanelSwitch)
      .STARLANE_FIELD(PanelSwitch, panel)
      .STARLANE_METHOD(PanelSwitch, Open)
      .STARLANE_METHOD(PanelSwitch, Close);
}
