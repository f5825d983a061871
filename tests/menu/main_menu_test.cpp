// The menu controller on the real menu scene: its registration under the exact names, the scene's
// wiring, the screen handlers pressed through their buttons, round launches and the erase of progress.
#include <gtest/gtest.h>

#include "menu/menu_fixture.hpp"
#include "progress/progress_store.hpp"
#include "store/store_test_support.hpp"

using menutest::lockPath;
using menutest::MenuScene;
using menutest::roundPath;
using menutest::starPath;

namespace {

// Tests the menu controller first as a registered type, with no scene, then inside scene 0, where
// buttons and handlers change panels, volume, the progress table and the scene. open() starts the
// menu from a store, `memory` unless another is passed. press() works a button by its path and has
// carried out a scene change by the time it returns, whereas call() runs a handler directly and
// leaves the change pending until frame(). The progress table and the volume outlive a scene, so
// tests that loop over states set them anew before reopening the menu.
const char* const kRoundHandlers[30] = {
    "Level1Round1", "Leve1Round2",  "Leve1Round3",  "Leve1Round4",  "Leve1Round5",  "Leve1Round6",
    "Leve1Round7",  "Leve1Round8",  "Leve1Round9",  "Leve1Round10", "Level2Round1", "Level2Round2",
    "Level2Round3", "Level2Round4", "Level2Round5", "Level2Round6", "Level2Round7", "Level2Round8",
    "Level2Round9", "Leve2Round10", "Level3Round1", "Level3Round2", "Level3Round3", "Level3Round4",
    "Level3Round5", "Level3Round6", "Level3Round7", "Level3Round8", "Level3Round9", "Level3Round10"};

// Counts over the whole table, so a result of 1 beside a set flag on the expected round proves
// that no other round is active.
int activeCount() {
  int n = 0;
  for (const auto& r : progress::table().rounds) n += r.active ? 1 : 0;
  return n;
}

// Whole lists are compared, so a missing, extra, renamed or moved entry fails the test.
TEST(MainMenuManagerType, FieldsAndHandlersAreRegisteredUnderTheirNamesInDeclaredOrder) {
  ScriptRegistry reg;
  registerMenuScripts(reg);
  const ScriptType* t = reg.find("MainMenuManager");
  ASSERT_NE(t, nullptr);

  std::vector<std::string> fields = {"audioOnIcon",      "audioOffIcon", "backButton",   "mainMenu",
                                     "level1Panel",      "level2Panel",  "level3Panel",  "level2LockedIcon",
                                     "level3LockedIcon", "starText",     "settingPanel", "ExitPanelGame"};
  for (int l = 1; l <= 3; ++l)
    for (int r = 1; r <= 10; ++r) {
      // Round 1-1 adds three star names and no lock, while 1-2 adds level1Round2star1 to star3 and
      // then level1Round2LockedIcon. With the 12 names above, that makes 12 + 90 + 27 = 129
      // fields.
      const std::string lr = "level" + std::to_string(l) + "Round" + std::to_string(r);
      for (int k = 1; k <= 3; ++k) fields.push_back(lr + "star" + std::to_string(k));
      if (r > 1) fields.push_back(lr + "LockedIcon");
    }
  std::vector<std::string> gotFields;
  for (const auto& f : t->fields) {
    gotFields.push_back(f.name);
    EXPECT_EQ(f.kind, FieldKind::Object) << f.name;
  }
  EXPECT_EQ(gotFields, fields);

  std::vector<std::string> methods = {"MoveToScene", "Level1Panel"};
  // The round handlers are not one unbroken run: the panel and back handlers sit between the
  // groups of ten, and the expected list has to follow that order.
  for (int i = 0; i < 10; ++i) methods.push_back(kRoundHandlers[i]);
  methods.push_back("Level2Panel");
  for (int i = 10; i < 20; ++i) methods.push_back(kRoundHandlers[i]);
  methods.push_back("BackButton");
  methods.push_back("Level3Panel");
  for (int i = 20; i < 30; ++i) methods.push_back(kRoundHandlers[i]);
  for (const char* m : {"OpenButtonSetting", "ExitButtonSetting", "ExitGameButton", "FalseGameButton",
                        "TickButtonSetting", "AudioOnButton", "AudioOffButton", "SaveData", "DeleteFile"})
    methods.push_back(m);
  std::vector<std::string> gotMethods;
  for (const auto& m : t->methods) gotMethods.push_back(m.name);
  EXPECT_EQ(gotMethods, methods);

  // Only the scene changes take the build index.
  for (const auto& m : t->methods) {
    // The substring picks out exactly the thirty round handlers, whichever way their level part is
    // spelt, because no other handler name contains "Round".
    const bool isRound = m.name.find("Round") != std::string::npos;
    EXPECT_EQ(m.takesInt, isRound || m.name == "MoveToScene") << m.name;
  }
}

// Uses loadSceneNow() and runs no frame, so the stars and locks are seen before a frame has
// redrawn them from the progress.
TEST_F(MenuScene, EveryFieldIsSetAndTheSceneStartsWithStarsHiddenLocksShownAndOnlyTheMainMenuOpen) {
  engine->loadSceneNow(0);
  MainMenuManager& m = manager();
  for (const FieldDesc& f : m.type->fields) {
    // The cast relies on every registered field being of kind Object, which the registration test
    // above checks. A field of another type would be misread here.
    const auto* ref = static_cast<const ObjectRef*>(f.address(m));
    EXPECT_TRUE(scene().alive(*ref)) << f.name;
  }
  for (int l = 1; l <= 3; ++l)
    for (int r = 1; r <= 10; ++r) {
      for (int k = 1; k <= 3; ++k) EXPECT_FALSE(shown(starPath(l, r, k))) << l << "-" << r << " star " << k;
      if (r > 1) {
        EXPECT_TRUE(shown(lockPath(l, r))) << l << "-" << r;
      }
      // The first round of a level must have no lock object at all; levels 2 and 3 are guarded by
      // their level lock instead.
      EXPECT_FALSE(scene().findPath(roundPath(l, 1) + "/LockedIcon").isSet());
    }
  EXPECT_TRUE(shown(menutest::kLevel2Lock));
  EXPECT_TRUE(shown(menutest::kLevel3Lock));
  EXPECT_TRUE(shown("Canvas/MainMenu"));
  for (const char* closed : {"Canvas/Level1Panel", "Canvas/Level2Panel", "Canvas/Level3Panel", "Canvas/BackButton",
                             "Canvas/SettingsPanel", "Canvas/ExitPanel"})
    EXPECT_FALSE(shown(closed)) << closed;
}

TEST_F(MenuScene, EveryRoundButtonCallsItsOwnHandlerWithItsBuildIndexAndLabelsAreBig) {
  engine->loadSceneNow(0);
  for (int n = 1; n <= 30; ++n) {
    // Build indexes run from 1 to 30 but levelOf and roundOf count from 0. Button 20 is therefore
    // looked up as 19, which is round 2-10, and its handler is kRoundHandlers[19], "Leve2Round10".
    const Object* o = scene().get(at(roundPath(progress::levelOf(n - 1), progress::roundOf(n - 1))));
    ASSERT_TRUE(o && o->ui && o->ui->hasButton);
    // The scene names its handler as text, so the uneven spellings in the table must match the
    // registered names letter for letter. Correcting one on one side alone would part the button
    // from its handler.
    EXPECT_EQ(o->ui->buttonHandler, kRoundHandlers[n - 1]);
    EXPECT_EQ(o->ui->buttonArg, n);
  }
  for (ObjectRef r : scene().order()) {
    const Object* o = scene().get(r);
    if (o->ui && o->ui->hasText) {
      EXPECT_GE(o->ui->fontSize, 44.0f) << scene().pathOf(r);
    }
  }
}

// The stored values are chosen to fall on edges: a counter of 3 opens 1-4 but not 1-5, two stars
// show the second icon but not the third, and 30 stars lift the level 2 lock. The store's key
// counts star flags from 1, so StarBool1 lands in starBool[0].
TEST_F(MenuScene, StartLoadsTheStoreAndTheFirstFrameDrawsIt) {
  memory.set("starnumber", 30);
  memory.set("Level", 3);
  memory.set("StarsLevel1Round2", 2);
  memory.set("level1Round2StarBool1", 1);
  open();
  EXPECT_EQ(MainMenuManager::starsNumber, 30);
  EXPECT_EQ(MainMenuManager::defineLevel, 3);
  EXPECT_EQ(progress::record(1, 2).starBool[0], 1);
  const Object* text = scene().get(at("Canvas/StarTotal/StarText"));
  EXPECT_EQ(text->ui->text, "30");
  EXPECT_TRUE(shown(starPath(1, 2, 2)));
  EXPECT_FALSE(shown(starPath(1, 2, 3)));
  EXPECT_FALSE(shown(lockPath(1, 4)));
  EXPECT_TRUE(shown(lockPath(1, 5)));
  EXPECT_FALSE(shown(menutest::kLevel2Lock));
}

TEST_F(MenuScene, LevelEntriesPanelsAndBackButtonThroughTheirButtons) {
  open();
  press("Canvas/MainMenu/Level1Entry");
  EXPECT_TRUE(shown("Canvas/Level1Panel"));
  EXPECT_FALSE(shown("Canvas/MainMenu"));
  EXPECT_TRUE(shown("Canvas/BackButton"));

  // Opening another panel closes none; the back button closes all three whichever were open.
  call("Level3Panel");
  EXPECT_TRUE(shown("Canvas/Level1Panel"));
  EXPECT_TRUE(shown("Canvas/Level3Panel"));
  press("Canvas/BackButton");
  for (const char* p : {"Canvas/Level1Panel", "Canvas/Level2Panel", "Canvas/Level3Panel", "Canvas/BackButton"})
    EXPECT_FALSE(shown(p)) << p;
  EXPECT_TRUE(shown("Canvas/MainMenu"));

  // The handler tests no lock: a locked level opens all the same when its handler runs.
  press("Canvas/MainMenu/Level3Entry");
  // With no stars the level 3 lock still stands. press() goes to the button by path, so unlike
  // pressAt() it is not stopped by an icon lying over it.
  EXPECT_EQ(MainMenuManager::starsNumber, 0);
  EXPECT_TRUE(shown("Canvas/Level3Panel"));
}

TEST_F(MenuScene, SettingsAndExitDialogsOpenCloseAndQuit) {
  open();
  press("Canvas/MainMenu/SettingsButton");
  EXPECT_TRUE(shown("Canvas/SettingsPanel"));
  press("Canvas/SettingsPanel/Card/CloseSettings");
  EXPECT_FALSE(shown("Canvas/SettingsPanel"));

  press("Canvas/MainMenu/ExitButton");
  EXPECT_TRUE(shown("Canvas/ExitPanel"));
  press("Canvas/ExitPanel/Card/Cancel");
  EXPECT_FALSE(shown("Canvas/ExitPanel"));
  // Checked after Cancel, so the request seen at the end can only have come from Tick.
  EXPECT_FALSE(engine->quitRequested());
  press("Canvas/MainMenu/ExitButton");
  press("Canvas/ExitPanel/Card/Tick");
  EXPECT_TRUE(engine->quitRequested());
}

// The handlers are named for the icon being pressed, not for the result: AudioOnButton silences
// the sound and brings up the "off" icon, and AudioOffButton does the reverse.
TEST_F(MenuScene, SoundSwitchSetsTheVolumeAndSwapsTheIcons) {
  const std::string on = "Canvas/SettingsPanel/Card/AudioOnIcon", off = "Canvas/SettingsPanel/Card/AudioOffIcon";
  open();
  press("Canvas/MainMenu/SettingsButton");
  press(on);
  EXPECT_EQ(engine->audioVolume(), 0.0f);
  EXPECT_FALSE(shown(on));
  EXPECT_TRUE(shown(off));
  call("AudioOnButton");  // twice: still silent, same icons
  EXPECT_EQ(engine->audioVolume(), 0.0f);
  EXPECT_FALSE(shown(on));
  EXPECT_TRUE(shown(off));
  press(off);
  EXPECT_EQ(engine->audioVolume(), 1.0f);
  EXPECT_TRUE(shown(on));
  EXPECT_FALSE(shown(off));
}

TEST_F(MenuScene, AnUnsetAudioIconStillChangesTheVolume) {
  open();
  // Cleared only after the menu has started, so the handler is the first step to need the missing
  // reference. It sets the volume before it touches the icons, which is why the sound still goes
  // off.
  manager().audioOnIcon = {};
  call("AudioOnButton");
  EXPECT_EQ(engine->audioVolume(), 0.0f);
  EXPECT_FALSE(shown("Canvas/SettingsPanel/Card/AudioOffIcon"));  // the step ended before it
  EXPECT_TRUE(log.contains("field 'audioOnIcon' is not set"));
}

// An unset reference ends a screen handler where it is used: what came before shows, what comes
// after does not.
TEST_F(MenuScene, AnUnsetPanelReferenceEndsTheHandlerAtThatStep) {
  struct Case {
    const char* handler;
    // A pointer to member lets each case clear a different reference on the live manager; `field`
    // repeats its name as text for the log check.
    ObjectRef MainMenuManager::*unset;
    const char* field;
    std::vector<std::pair<const char*, bool>> expect;  // path, shown
  } cases[] = {
      {"Level2Panel",
       &MainMenuManager::mainMenu,
       "mainMenu",
       {{"Canvas/Level2Panel", true}, {"Canvas/MainMenu", true}, {"Canvas/BackButton", false}}},
      {"BackButton",
       &MainMenuManager::level2Panel,
       "level2Panel",
       {{"Canvas/Level1Panel", false},
        {"Canvas/Level3Panel", true},
        {"Canvas/MainMenu", false},
        {"Canvas/BackButton", true}}},
  };
  for (const Case& c : cases) {
    // Without this, a message logged by an earlier case could satisfy the check at the end of this
    // one.
    log.clear();
    open();
    call("Level1Panel");
    call("Level3Panel");
    // Two panels are open by now and the main menu is hidden. The Level2Panel case first goes
    // back, so its "main menu still shown" means something. The BackButton case keeps them open:
    // it closes level 1, stops at level 2, and so leaves level 3 and the back button showing.
    if (std::string(c.handler) != "BackButton") call("BackButton");
    manager().*c.unset = {};
    call(c.handler);
    for (const auto& [path, on] : c.expect) EXPECT_EQ(shown(path), on) << c.handler << ": " << path;
    EXPECT_TRUE(log.contains(std::string("field '") + c.field + "' is not set")) << c.handler;
  }
}

// Mend: the icons follow the process-wide volume when the menu starts, not the scene's defaults.
TEST_F(MenuScene, StartShowsTheAudioIconOfTheCurrentVolume) {
  const std::string on = "Canvas/SettingsPanel/Card/AudioOnIcon", off = "Canvas/SettingsPanel/Card/AudioOffIcon";
  // Both volumes are tried because fixed scene defaults could agree with one of them by chance,
  // but not with both.
  for (float volume : {0.0f, 1.0f}) {
    engine->setAudioVolume(volume);
    open();
    EXPECT_EQ(shown(on), volume > 0.0f) << volume;
    EXPECT_EQ(shown(off), volume == 0.0f) << volume;
  }
  // Silenced, then the menu comes back: the "off" icon shows.
  open();
  call("AudioOnButton");
  call("MoveToScene", 0);
  // The first frame carries out the requested change to scene 0; the second runs in the newly
  // loaded menu.
  frame();
  frame();
  EXPECT_EQ(engine->audioVolume(), 0.0f);
  EXPECT_TRUE(shown(off));
  EXPECT_FALSE(shown(on));
}

TEST_F(MenuScene, MoveToSceneChangesSceneAndLeavesTheTableAlone) {
  open();
  // Set beforehand to show the contrast with the round handlers: a plain scene change neither
  // clears `finish` nor marks a round active.
  progress::table().finish = true;
  call("MoveToScene", 7);
  frame();
  EXPECT_EQ(scene().buildIndex, 7);
  EXPECT_TRUE(progress::table().finish);
  EXPECT_EQ(activeCount(), 0);
}

// Each button launches its own round: scene n requested, finish cleared, and (mend) the round left
// active by an earlier launch cleared, so only one round is credited.
TEST_F(MenuScene, EachRoundButtonLaunchesItsRoundAlone) {
  for (int n = 1; n <= 30; ++n) {
    const int level = progress::levelOf(n - 1), round = progress::roundOf(n - 1);
    progress::resetForTests();
    open();
    progress::table().finish = true;
    // `rounds` counts from 0, so index n is the round after button n: button 5 launches rounds[4]
    // while rounds[5] holds the stale flag. Button 30 has no successor and wraps to the first
    // round.
    const int stale = n == 30 ? 0 : n;  // another round's flag left set
    progress::table().rounds[stale].active = true;
    // The panel is shown directly, not through its handler, so the round button's handler is the
    // only one that meets the prepared table.
    setShown("Canvas/Level" + std::to_string(level) + "Panel", true);
    press(roundPath(level, round));
    EXPECT_EQ(scene().buildIndex, n) << kRoundHandlers[n - 1];
    EXPECT_FALSE(progress::table().finish) << n;
    EXPECT_TRUE(progress::record(level, round).active) << n;
    EXPECT_EQ(activeCount(), 1) << n;
  }
}

// The launch touches `finish` and the active flags alone: the lost flag is the round manager's to
// clear, and the progress and colours are not the menu's to change.
TEST_F(MenuScene, ARoundHandlerLoadsWhatItsArgumentNamesAndIgnoresLocks) {
  open();
  progress::Table& t = progress::table();
  t.starsNumber = 5;
  t.defineLevel = 2;
  t.gameOverBool = true;
  t.finish = true;
  t.colorName = "blue";
  t.boolGun = true;
  t.destroyed = true;
  progress::record(1, 5).stars = 2;
  progress::record(1, 5).starBool[1] = 1;
  progress::record(1, 2).win = true;
  // The copy is taken once every value has been set, then given the only two changes a launch may
  // make. Comparing whole tables catches a change to any field that takes part in the comparison.
  // Index 4 is round 1-5.
  progress::Table expected = t;
  expected.finish = false;
  expected.rounds[4].active = true;
  // The argument differs on purpose from the round's own index, 5. The scene follows the argument
  // while the active flag follows the handler, so scene 7 is requested with round 1-5 marked.
  call("Leve1Round5", 7);
  EXPECT_EQ(engine->pendingScene(), 7);
  // Compared while the scene change is still pending, before the round's own scripts have had a
  // chance to alter the table.
  EXPECT_TRUE(t == expected);
  EXPECT_TRUE(shown(lockPath(1, 5)));  // its lock was still shown
  frame();
  EXPECT_EQ(scene().buildIndex, 7);
  EXPECT_EQ(activeCount(), 1);
}

TEST_F(MenuScene, AShownLockIconTakesThePressMeantForItsButton) {
  open();
  press("Canvas/MainMenu/Level1Entry");
  // pressAt() hits whatever lies at that point. The lock icon covers the centre of the button, so
  // no button takes the press and false comes back.
  EXPECT_FALSE(engine->pressAt(centreOf(roundPath(1, 2))));
  frame();
  EXPECT_EQ(scene().buildIndex, 0);
  EXPECT_EQ(activeCount(), 0);

  // Round 1 has no lock; round 2 opens once the counter says round 1 was finished.
  EXPECT_TRUE(engine->pressAt(centreOf(roundPath(1, 1))));
  frame();
  EXPECT_EQ(scene().buildIndex, 1);

  MainMenuManager::defineLevel = 1;
  open();
  press("Canvas/MainMenu/Level1Entry");
  EXPECT_TRUE(engine->pressAt(centreOf(roundPath(1, 2))));
  frame();
  EXPECT_EQ(scene().buildIndex, 2);
  EXPECT_TRUE(progress::record(1, 2).active);
}

TEST_F(MenuScene, ALevelLockBlocksItsEntryUntilTheStarTotalOpensIt) {
  open();
  EXPECT_FALSE(engine->pressAt(centreOf("Canvas/MainMenu/Level2Entry")));
  MainMenuManager::starsNumber = 23;
  // The lock icon is redrawn from the star total during a frame. Until one has run, the old icon
  // would still take the press.
  frame();
  EXPECT_TRUE(engine->pressAt(centreOf("Canvas/MainMenu/Level2Entry")));
  EXPECT_FALSE(engine->pressAt(centreOf("Canvas/MainMenu/Level3Entry")));
  frame();
  EXPECT_TRUE(shown("Canvas/Level2Panel"));
}

TEST_F(MenuScene, SaveDataWritesNothing) {
  memory.set("starnumber", 4);
  open();
  // The total in memory now differs from the stored 4, so if SaveData wrote it the comparison of
  // entries would show it.
  MainMenuManager::starsNumber = 9;
  const auto before = memory.entries();
  call("SaveData");
  frame();
  EXPECT_EQ(memory.entries(), before);
}

// Mend: erasing progress clears the same values in memory and the menu redraws from nothing at
// once, on the real file store, and a restart finds nothing either.
TEST_F(MenuScene, EraseThroughItsConfirmationEmptiesStoreMemoryAndScreen) {
  storetest::ProgressFile progressFile;
  auto file = progressFile.open();
  MainMenuManager::starsNumber = 50;
  MainMenuManager::defineLevel = 12;
  for (auto& r : progress::table().rounds) {
    r.stars = 2;
    r.starBool[0] = r.starBool[1] = 1;
    r.win = true;
  }
  progress::saveAll(*file);
  file->commit();
  open(file.get());
  EXPECT_TRUE(shown(starPath(2, 4, 2)));
  // 2-3 is the thirteenth round, the furthest that a counter of 12 opens.
  EXPECT_FALSE(shown(lockPath(2, 3)));

  press("Canvas/MainMenu/SettingsButton");
  press("Canvas/SettingsPanel/Card/EraseButton");
  EXPECT_TRUE(shown("Canvas/SettingsPanel/ErasePanel"));
  press("Canvas/SettingsPanel/ErasePanel/Card/KeepProgress");  // changing one's mind keeps it all
  EXPECT_FALSE(shown("Canvas/SettingsPanel/ErasePanel"));
  // Counted before the second attempt, so that entries lost by opening or leaving the dialog are
  // not put down to the confirmed erase.
  EXPECT_EQ(file->entries().size(), 122u);

  press("Canvas/SettingsPanel/Card/EraseButton");
  press("Canvas/SettingsPanel/ErasePanel/Card/ConfirmErase");
  frame();  // the reloaded menu's first frame
  EXPECT_TRUE(file->entries().empty());
  const progress::Table& t = progress::table();
  EXPECT_EQ(t.starsNumber, 0);
  EXPECT_EQ(t.defineLevel, 0);
  for (const auto& r : t.rounds) {
    EXPECT_EQ(r.stars, 0);
    EXPECT_EQ(r.starBool[0] + r.starBool[1] + r.starBool[2], 0);
    EXPECT_FALSE(r.win);
  }
  EXPECT_EQ(scene().get(at("Canvas/StarTotal/StarText"))->ui->text, "0");
  for (int l = 1; l <= 3; ++l)
    for (int r = 1; r <= 10; ++r) {
      EXPECT_FALSE(shown(starPath(l, r, 1))) << l << "-" << r;
      if (r > 1) {
        EXPECT_TRUE(shown(lockPath(l, r))) << l << "-" << r;
      }
    }
  EXPECT_TRUE(shown(menutest::kLevel2Lock));

  // A new process opens the same file and finds nothing stored.
  engine->setStore(&memory);
  file.reset();
  progress::resetForTests();
  auto reopened = progressFile.open();
  EXPECT_TRUE(reopened->entries().empty());
}

}  // namespace
