// What Escape and the back key press on each screen, and which button pauses a round when the app
// loses focus; checked on small round and menu scenes with stand-in controllers.
#include <gtest/gtest.h>

#include "app/back_key.hpp"
#include "platform/engine.hpp"
#include "platform/scene_loader.hpp"

namespace {

// Stand-in for the round manager: just the screens its buttons switch.
struct FakeRound : ScriptBase<FakeRound> {
  ObjectRef goButton, pauseButton, pauseManu;
  void GOButton() {
    SetActive(goButton, false);
    eng().setTimeScale(1);
    SetActive(pauseButton, true);
  }
  void PauseButton() {
    SetActive(pauseManu, true);
    eng().setTimeScale(0);
  }
  void ResumeButton() {
    SetActive(pauseManu, false);
    eng().setTimeScale(1);
  }
};

// Stand-in for the menu controller: the panels its handlers open and close.
struct FakeMenu : ScriptBase<FakeMenu> {
  ObjectRef mainMenu, level1Panel, backButton, settingPanel, ExitPanelGame;
  void Level1Panel() {
    SetActive(level1Panel, true);
    SetActive(mainMenu, false);
    SetActive(backButton, true);
  }
  void BackButton() {
    SetActive(level1Panel, false);
    SetActive(mainMenu, true);
    SetActive(backButton, false);
  }
  void OpenButtonSetting() { SetActive(settingPanel, true); }
  void ExitButtonSetting() { SetActive(settingPanel, false); }
  void ExitGameButton() { SetActive(ExitPanelGame, true); }
  void FalseGameButton() { SetActive(ExitPanelGame, false); }
};

// Stand-in for a plain panel switch (the erase confirmation inside the settings).
struct FakeSwitch : ScriptBase<FakeSwitch> {
  ObjectRef panel;
  void Open() { SetActive(panel, true); }
  void Close() { SetActive(panel, false); }
};

constexpr const char* kRound = R"({"objects":[
  {"name":"M","scripts":[{"type":"FakeRound","fields":{"goButton":"Go","pauseButton":"Pause","pauseManu":"PauseMenu"}}]},
  {"name":"Go","ui":{"button":{"target":"M","handler":"GOButton"}}},
  {"name":"Pause","active":false,"ui":{"button":{"target":"M","handler":"PauseButton"}}},
  {"name":"PauseMenu","active":false,"children":[
    {"name":"Resume","ui":{"button":{"target":"M","handler":"ResumeButton"}}}]}]})";

constexpr const char* kMenu = R"({"objects":[
  {"name":"C","scripts":[{"type":"FakeMenu","fields":{"mainMenu":"Main","level1Panel":"L1","backButton":"Back",
     "settingPanel":"Settings","ExitPanelGame":"Quit"}}]},
  {"name":"Main","children":[
    {"name":"Play1","ui":{"button":{"target":"C","handler":"Level1Panel"}}},
    {"name":"Cog","ui":{"button":{"target":"C","handler":"OpenButtonSetting"}}},
    {"name":"Exit","ui":{"button":{"target":"C","handler":"ExitGameButton"}}}]},
  {"name":"L1","active":false},
  {"name":"Back","active":false,"ui":{"button":{"target":"C","handler":"BackButton"}}},
  {"name":"S","scripts":[{"type":"FakeSwitch","fields":{"panel":"Settings/Erase"}}]},
  {"name":"Settings","active":false,"children":[
    {"name":"Close","ui":{"button":{"target":"C","handler":"ExitButtonSetting"}}},
    {"name":"Trash","ui":{"button":{"target":"S","handler":"Open"}}},
    {"name":"Erase","active":false,"children":[
      {"name":"Cancel","ui":{"button":{"target":"S","handler":"Close"}}}]}]},
  {"name":"Quit","active":false,"children":[
    {"name":"No","ui":{"button":{"target":"C","handler":"FalseGameButton"}}}]}]})";

struct BackKey : ::testing::Test {
  ScriptRegistry reg;
  Log log;
  std::unique_ptr<Engine> engine;
  void SetUp() override {
    log.setEcho(false);
    STARLANE_SCRIPT(reg, FakeRound)
        .STARLANE_FIELD(FakeRound, goButton)
        .STARLANE_FIELD(FakeRound, pauseButton)
        .STARLANE_FIELD(FakeRound, pauseManu)
        .STARLANE_METHOD(FakeRound, GOButton)
        .STARLANE_METHOD(FakeRound, PauseButton)
        .STARLANE_METHOD(FakeRound, ResumeButton);
    STARLANE_SCRIPT(reg, FakeMenu)
        .STARLANE_FIELD(FakeMenu, mainMenu)
        .STARLANE_FIELD(FakeMenu, level1Panel)
        .STARLANE_FIELD(FakeMenu, backButton)
        .STARLANE_FIELD(FakeMenu, settingPanel)
        .STARLANE_FIELD(FakeMenu, ExitPanelGame)
        .STARLANE_METHOD(FakeMenu, Level1Panel)
        .STARLANE_METHOD(FakeMenu, BackButton)
        .STARLANE_METHOD(FakeMenu, OpenButtonSetting)
        .STARLANE_METHOD(FakeMenu, ExitButtonSetting)
        .STARLANE_METHOD(FakeMenu, ExitGameButton)
        .STARLANE_METHOD(FakeMenu, FalseGameButton);
    STARLANE_SCRIPT(reg, FakeSwitch)
        .STARLANE_FIELD(FakeSwitch, panel)
        .STARLANE_METHOD(FakeSwitch, Open)
        .STARLANE_METHOD(FakeSwitch, Close);
    engine = std::make_unique<Engine>(reg, log);
  }
  void load(const char* text) {
    engine->setScene(loadSceneText(reg, ".", text, "t.json"));
    engine->frame(1 / 60.f);
  }
  Scene& scene() { return engine->scene(); }
  bool shown(const char* path) { return scene().activeInHierarchy(scene().findPath(path)); }
  // Escape as the window loop does it: find the target, press it, run the frame.
  std::string escape() {
    const auto path = backkey::escapeTarget(scene());
    if (path) engine->pressButton(*path);
    engine->frame(1 / 60.f);
    return path.value_or("");
  }
};

TEST_F(BackKey, InARoundEscapePausesThenResumesAndDoesNothingBeforeGo) {
  load(kRound);
  EXPECT_EQ(escape(), "");  // waiting behind the go button: nothing to pause
  EXPECT_FALSE(backkey::pauseTarget(scene()));
  engine->pressButton("Go");
  engine->frame(1 / 60.f);

  EXPECT_EQ(backkey::pauseTarget(scene()), "Pause");
  EXPECT_EQ(escape(), "Pause");
  EXPECT_TRUE(shown("PauseMenu"));
  EXPECT_EQ(engine->timeScale(), 0.0f);
  // Paused: focus loss presses nothing more, Escape resumes.
  EXPECT_FALSE(backkey::pauseTarget(scene()));
  EXPECT_EQ(escape(), "PauseMenu/Resume");
  EXPECT_FALSE(shown("PauseMenu"));
  EXPECT_EQ(engine->timeScale(), 1.0f);
}

TEST_F(BackKey, TheGoKeysPressGoOnlyWhileItIsShown) {
  load(kMenu);
  EXPECT_FALSE(backkey::goTarget(scene()));
  load(kRound);
  ASSERT_EQ(backkey::goTarget(scene()), "Go");
  engine->pressButton(*backkey::goTarget(scene()));
  engine->frame(1 / 60.f);
  EXPECT_EQ(engine->timeScale(), 1.0f);
  EXPECT_FALSE(backkey::goTarget(scene())) << "once running, Space is Fire only";
}

TEST_F(BackKey, InTheMenuEscapeClosesTheTopmostScreenElseAsksToQuit) {
  load(kMenu);
  EXPECT_FALSE(backkey::pauseTarget(scene()));
  struct Step {
    std::vector<const char*> pressFirst;  // how the player got to the screen
    const char* target;                   // what Escape presses there
    const char* shownAfter;
    const char* hiddenAfter;
  } steps[] = {
      {{}, "Main/Exit", "Quit", nullptr},  // main menu: ask whether to quit
      {{}, "Quit/No", "Main", "Quit"},     // the question is up: cancel it
      {{"Main/Cog"}, "Settings/Close", "Main", "Settings"},
      {{"Main/Cog", "Settings/Trash"}, "Settings/Erase/Cancel", "Settings", "Settings/Erase"},
      {{}, "Settings/Close", "Main", "Settings"},
      {{"Main/Play1"}, "Back", "Main", "L1"},
  };
  for (const Step& s : steps) {
    for (const char* path : s.pressFirst) {
      engine->pressButton(path);
      engine->frame(1 / 60.f);
    }
    EXPECT_EQ(escape(), s.target);
    if (s.shownAfter) {
      EXPECT_TRUE(shown(s.shownAfter)) << s.target;
    }
    if (s.hiddenAfter) {
      EXPECT_FALSE(shown(s.hiddenAfter)) << s.target;
    }
  }

  // Settings opened over a level panel close first; the next Escape leaves the panel.
  engine->pressButton("Main/Cog");
  engine->pressButton("Main/Play1");
  engine->frame(1 / 60.f);
  ASSERT_TRUE(shown("Settings") && shown("L1"));
  EXPECT_EQ(escape(), "Settings/Close");
  EXPECT_TRUE(shown("L1"));
  EXPECT_EQ(escape(), "Back");
  EXPECT_TRUE(shown("Main"));
}

TEST_F(BackKey, ABackButtonUnderAHiddenParentDoesNotCount) {
  load(kMenu);
  // "Close" is active itself but its panel is hidden: not shown, so it is not the target.
  ASSERT_TRUE(scene().get(scene().findPath("Settings/Close"))->activeSelf);
  EXPECT_EQ(backkey::shownButton(scene(), "ExitButtonSetting"), std::nullopt);
  EXPECT_EQ(backkey::escapeTarget(scene()), "Main/Exit");
}

}  // namespace
