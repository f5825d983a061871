#include "menu/menu_scripts.hpp"

#include "menu/main_menu_manager.hpp"
#include "menu/panel_switch.hpp"
#include "menu/store_notice.hpp"

namespace {

void registerMainMenuManager(ScriptRegistry& registry) {
  using M = MainMenuManager;
  auto t = registry.add<M>("MainMenuManager");
  t.field("audioOnIcon", &M::audioOnIcon)
      .field("audioOffIcon", &M::audioOffIcon)
      .field("backButton", &M::backButton)
      .field("mainMenu", &M::mainMenu)
      .field("level1Panel", &M::level1Panel)
      .field("level2Panel", &M::level2Panel)
      .field("level3Panel", &M::level3Panel)
      .field("level2LockedIcon", &M::level2LockedIcon)
      .field("level3LockedIcon", &M::level3LockedIcon)
      .field("starText", &M::starText)
      .field("settingPanel", &M::settingPanel)
      .field("ExitPanelGame", &M::ExitPanelGame);
#define STARLANE_MENU_FIELD(name) t.field(#name, &M::name);
#define STARLANE_MENU_REGISTER_ICONS(L, R, I)         \
  STARLANE_MENU_FIELD(level##L##Round##R##star1)      \
  STARLANE_MENU_FIELD(level##L##Round##R##star2)      \
  STARLANE_MENU_FIELD(level##L##Round##R##star3)      \
  STARLANE_MENU_IF_LOCK_##R(STARLANE_MENU_FIELD(level##L##Round##R##LockedIcon), )
  STARLANE_FOR_EACH_ROUND(STARLANE_MENU_REGISTER_ICONS)
#undef STARLANE_MENU_REGISTER_ICONS
#undef STARLANE_MENU_FIELD

  t.method("MoveToScene", &M::MoveToScene)
      .method("Level1Panel", &M::Level1Panel)
      .method("Level1Round1", &M::Level1Round1)
      .method("Leve1Round2", &M::Leve1Round2)
      .method("Leve1Round3", &M::Leve1Round3)
      .method("Leve1Round4", &M::Leve1Round4)
      .method("Leve1Round5", &M::Leve1Round5)
      .method("Leve1Round6", &M::Leve1Round6)
      .method("Leve1Round7", &M::Leve1Round7)
      .method("Leve1Round8", &M::Leve1Round8)
      .method("Leve1Round9", &M::Leve1Round9)
      .method("Leve1Round10", &M::Leve1Round10)
      .method("Level2Panel", &M::Level2Panel)
      .method("Level2Round1", &M::Level2Round1)
      .method("Level2Round2", &M::Level2Round2)
      .method("Level2Round3", &M::Level2Round3)
      .method("Level2Round4", &M::Level2Round4)
      .method("Level2Round5", &M::Level2Round5)
      .method("Level2Round6", &M::Level2Round6)
      .method("Level2Round7", &M::Level2Round7)
      .method("Level2Round8", &M::Level2Round8)
      .method("Level2Round9", &M::Level2Round9)
      .method("Leve2Round10", &M::Leve2Round10)
      .method("BackButton", &M::BackButton)
      .method("Level3Panel", &M::Level3Panel)
      .method("Level3Round1", &M::Level3Round1)
      .method("Level3Round2", &M::Level3Round2)
      .method("Level3Round3", &M::Level3Round3)
      .method("Level3Round4", &M::Level3Round4)
      .method("Level3Round5", &M::Level3Round5)
      .method("Level3Round6", &M::Level3Round6)
      .method("Level3Round7", &M::Level3Round7)
      .method("Level3Round8", &M::Level3Round8)
      .method("Level3Round9", &M::Level3Round9)
      .method("Level3Round10", &M::Level3Round10)
      .method("OpenButtonSetting", &M::OpenButtonSetting)
      .method("ExitButtonSetting", &M::ExitButtonSetting)
      .method("ExitGameButton", &M::ExitGameButton)
      .method("FalseGameButton", &M::FalseGameButton)
      .method("TickButtonSetting", &M::TickButtonSetting)
      .method("AudioOnButton", &M::AudioOnButton)
      .method("AudioOffButton", &M::AudioOffButton)
      .method("SaveData", &M::SaveData)
      .method("DeleteFile", &M::DeleteFile);
}

}  // namespace

void registerMenuScripts(ScriptRegistry& registry) {
  registerMainMenuManager(registry);
  registry.add<StoreNotice>("StoreNotice").field("panel", &StoreNotice::panel).field("label", &StoreNotice::label);
  registry.add<PanelSwitch>("PanelSwitch")
      .field("panel", &PanelSwitch::panel)
      .method("Open", &PanelSwitch::Open)
      .method("Close", &PanelSwitch::Close);
}
