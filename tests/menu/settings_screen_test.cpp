// The settings screen's preference rows on the real menu: each button steps its preference and
// the row shows the value; the choices reach progress.db with the frame, come back after a
// restart of the game, and stay when the progress is erased.
#include <gtest/gtest.h>

#include "backends/sqlite/store_opener.hpp"
#include "menu/menu_fixture.hpp"
#include "menu/preference_row.hpp"
#include "platform/store/preference_keys.hpp"
#include "store/store_test_support.hpp"

namespace {

using menutest::MenuScene;

const std::string kCard = "Canvas/SettingsPanel/Card/";

struct Switch {
  const char* row;
  bool Preferences::*field;
};
const Switch kSwitches[] = {
    {"ColourAssist", &Preferences::colourAssist},
    {"LeftHanded", &Preferences::leftHanded},
    {"FloatingJoystick", &Preferences::floatingJoystick},
    {"ReducedMotion", &Preferences::reducedMotion},
};

class SettingsScreen : public MenuScene {
 protected:
  std::string button(const char* row) { return kCard + row + "Button"; }
  // The text of the language button's one shown choice.
  std::string languageCaption() {
    std::string shownText;
    int count = 0;
    for (ObjectRef c : scene().get(at(kCard + "LanguageButton"))->children)
      if (scene().get(c)->activeSelf) shownText = scene().get(c)->ui->text, ++count;
    EXPECT_EQ(count, 1) << "one choice shown at a time";
    return shownText;
  }
  void openSettings(SettingsStore* store = nullptr) {
    open(store);
    press("Canvas/MainMenu/SettingsButton");
  }
};

TEST_F(SettingsScreen, EachSwitchFlipsItsPreferenceAloneAndShowsIt) {
  openSettings();
  for (const Switch& s : kSwitches) {
    SCOPED_TRACE(s.row);
    const Preferences before = engine->preferences();
    const bool was = before.*s.field;
    EXPECT_EQ(shown(button(s.row) + "/OnLook"), was);
    EXPECT_EQ(shown(button(s.row) + "/OffLook"), !was);
    press(button(s.row));
    Preferences expected = before;
    expected.*s.field = !was;
    EXPECT_EQ(engine->preferences(), expected) << "only this row's preference changes";
    EXPECT_EQ(shown(button(s.row) + "/OnLook"), !was);
    EXPECT_EQ(shown(button(s.row) + "/OffLook"), was);
    press(button(s.row));
    EXPECT_EQ(engine->preferences(), before);
  }
}

TEST_F(SettingsScreen, LanguageCyclesFromSystemThroughTheLanguages) {
  openSettings();
  EXPECT_EQ(languageCaption(), "Device language");
  const char* const expected[] = {"English", "Deutsch", "Espa\xC3\xB1ol", "Device language", "English"};
  for (int i = 0; i < 5; ++i) {
    press(button("Language"));
    EXPECT_EQ(engine->preferences().language, (i + 1) % kLanguageChoices);
    EXPECT_EQ(languageCaption(), expected[i]);
  }
}

// The row shows what the engine holds, however it got there (a value loaded at start).
TEST_F(SettingsScreen, RowsShowTheValuesHeldAtStart) {
  engine->preferences().leftHanded = true;
  engine->preferences().language = 2;
  openSettings();
  EXPECT_TRUE(shown(button("LeftHanded") + "/OnLook"));
  EXPECT_FALSE(shown(button("LeftHanded") + "/OffLook"));
  EXPECT_EQ(languageCaption(), "Deutsch");
}

TEST_F(SettingsScreen, ARowNamingNoPreferenceSaysSoAndChangesNothing) {
  openSettings();
  auto& row = static_cast<PreferenceRow&>(*scene().get(at("LeftHandedButtonRow"))->scripts.at(0));
  row.preference = "leftHandd";
  const Preferences before = engine->preferences();
  press(button("LeftHanded"));
  EXPECT_EQ(engine->preferences(), before);
  EXPECT_TRUE(log.contains("no preference named \"leftHandd\"")) << log.entries().back().text;
}

// The whole road on the real file store: chosen in the settings, saved with the frame, read back
// by the next start of the game, and kept by an erase of the progress.
TEST_F(SettingsScreen, ChoicesPersistAcrossARestartAndSurviveAnErase) {
  const storetest::TempDir data;
  {
    StoreOpenResult opened = openProgressStore(data.path, log);
    engine->setStore(opened.store.get());
    engine->loadPreferences();
    openSettings(opened.store.get());
    press(button("LeftHanded"));
    press(button("ColourAssist"));
    press(button("Language"));
    press(button("Language"));
    press(button("Language"));
    // Erasing the progress leaves the preferences.
    press(kCard + "EraseButton");
    press("Canvas/SettingsPanel/ErasePanel/Card/ConfirmErase");
    frame();
    engine.reset();  // the game ends; the store closes after it
  }
  progress::resetForTests();
  engine = std::make_unique<Engine>(reg, log);
  engine->setAssetRoot(STARLANE_TEST_ASSETS);
  engine->setBuildList(std::vector<std::string>(31, "scenes/menu.json"));
  engine->setScreenSize({1080.0f, 1920.0f});
  StoreOpenResult again = openProgressStore(data.path, log);
  engine->setStore(again.store.get());
  engine->loadPreferences();
  Preferences expected;
  expected.leftHanded = true;
  expected.colourAssist = false;
  expected.language = 3;
  EXPECT_EQ(engine->preferences(), expected);
  openSettings(again.store.get());
  EXPECT_TRUE(shown(button("LeftHanded") + "/OnLook"));
  EXPECT_TRUE(shown(button("ColourAssist") + "/OffLook"));
  EXPECT_EQ(languageCaption(), "Espa\xC3\xB1ol");
  EXPECT_TRUE(again.store->entries().empty()) << "the erase reached the file";
}

}  // namespace
