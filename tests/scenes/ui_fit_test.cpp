// The real menu and round screens at phone, reference and odd window sizes: every shown button,
// widget and label lies inside the window, and a press at a button's centre reaches that button
// (or a shown lock icon over it, and then nothing launches), while buttons behind an open dialog
// take no press at all.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_scripts.hpp"
#include "platform/engine.hpp"
#include "platform/store/memory_store.hpp"
#include "platform/ui/ui_layout.hpp"
#include "progress/progress_table.hpp"

namespace {

const glm::vec2 kScreens[] = {{540, 960}, {1080, 1920}, {800, 1000}, {1280, 720}};

struct Screen {
  std::string name;
  std::vector<std::string> pressed;  // buttons pressed by path to get there
  std::vector<std::string> front;    // subtrees whose buttons and widgets must be reachable
  std::function<void()> extra;       // state set directly, then one frame
};

bool under(const std::string& path, const std::string& root) {
  return path == root || path.rfind(root + "/", 0) == 0;
}
bool underAny(const std::string& path, const std::vector<std::string>& roots) {
  for (const auto& r : roots)
    if (under(path, r)) return true;
  return false;
}

class UiFit : public ::testing::Test {
 protected:
  ScriptRegistry reg;
  Log log;
  std::unique_ptr<MemoryStore> memory;
  std::unique_ptr<Engine> engine;
  std::vector<std::string> presses;
  std::function<void(MemoryStore&)> seed;  // progress the store holds at each open

  void SetUp() override {
    log.setEcho(false);
    registerGameScripts(reg);
    engine = std::make_unique<Engine>(reg, log);
    engine->setAssetRoot(STARLANE_TEST_ASSETS);
    engine->loadBuildList();
    engine->onButtonPressed = [this](const std::string& path) { presses.push_back(path); };
  }
  void TearDown() override { progress::resetForTests(); }

  Scene& scene() { return engine->scene(); }
  void frame() { engine->frame(1.0f / 60.0f); }

  // A fresh process at this screen: new progress, the scene loaded, its first frame, then the
  // presses that open the screen.
  void open(int buildIndex, const Screen& s, glm::vec2 px) {
    progress::resetForTests();
    memory = std::make_unique<MemoryStore>();
    if (seed) seed(*memory);
    engine->setStore(memory.get());
    engine->setScreenSize(px);
    engine->loadSceneNow(buildIndex);
    frame();
    for (const auto& p : s.pressed) {
      ASSERT_TRUE(engine->pressButton(p)) << p;
      frame();
    }
    if (s.extra) {
      s.extra();
      frame();
    }
    ASSERT_EQ(scene().buildIndex, buildIndex) << s.name << ": the presses that open it left the scene";
    presses.clear();
  }

  // Every check for one screen of a scene at every window size.
  void check(int buildIndex, const Screen& s) {
    for (const glm::vec2 px : kScreens) {
      SCOPED_TRACE(::testing::Message() << s.name << " at " << px.x << "x" << px.y);
      open(buildIndex, s, px);
      if (HasFatalFailure()) return;
      std::vector<ui::Item> items;
      ui::layout(scene(), px, items);
      std::vector<std::string> frontButtons, behind;
      for (const ui::Item& it : items) {
        const UiElement& e = *scene().get(it.ref)->ui;
        const std::string path = scene().pathOf(it.ref);
        if (e.hasButton || e.hasText || e.joystick || !e.holdButton.empty()) {
          const float tol = 0.5f;
          EXPECT_TRUE(it.rect.min.x >= -tol && it.rect.min.y >= -tol && it.rect.max.x <= px.x + tol &&
                      it.rect.max.y <= px.y + tol)
              << path << " lies outside the window: (" << it.rect.min.x << "," << it.rect.min.y << ")-("
              << it.rect.max.x << "," << it.rect.max.y << ")";
        }
        const bool widget = e.joystick || !e.holdButton.empty();
        if (widget && underAny(path, s.front)) {
          EXPECT_EQ(ui::hitTest(scene(), px, it.rect.center()), it.ref) << path << " is covered";
        }
        if (widget && !underAny(path, s.front)) behind.push_back(path);
        if (e.hasButton) (underAny(path, s.front) ? frontButtons : behind).push_back(path);
      }
      EXPECT_FALSE(frontButtons.empty()) << "no buttons shown";
      for (const auto& b : behind) {
        const ObjectRef hit = ui::hitTest(scene(), px, centreOf(b, px));
        EXPECT_NE(hit, scene().findPath(b)) << b << " takes presses from behind the open screen";
      }
      for (const auto& b : frontButtons) pressCentre(buildIndex, s, px, b);
    }
  }

  glm::vec2 centreOf(const std::string& path, glm::vec2 px) {
    std::vector<ui::Item> items;
    ui::layout(scene(), px, items);
    const ObjectRef r = scene().findPath(path);
    for (const auto& it : items)
      if (it.ref == r) return it.rect.center();
    ADD_FAILURE() << path << " is not laid out";
    return {-1, -1};
  }

  // On a freshly opened screen (handlers change it), the press at the button's centre.
  void pressCentre(int buildIndex, const Screen& s, glm::vec2 px, const std::string& button) {
    open(buildIndex, s, px);
    if (HasFatalFailure()) return;
    const glm::vec2 c = centreOf(button, px);
    const ObjectRef hit = ui::hitTest(scene(), px, c);
    const std::string hitPath = hit.isSet() ? scene().pathOf(hit) : "nothing";
    const bool locked = hit.isSet() && scene().get(hit)->name == "LockedIcon" && under(hitPath, button);
    const size_t errors = log.errorCount();
    const bool taken = engine->pressAt(c);
    frame();
    if (locked) {
      EXPECT_FALSE(taken) << button << ": its lock icon lets the press through";
      EXPECT_TRUE(presses.empty()) << button << ": locked, yet " << presses.front() << " was pressed";
      EXPECT_EQ(scene().buildIndex, buildIndex) << button << ": locked, yet a scene was loaded";
    } else {
      EXPECT_EQ(hitPath, button) << "the centre of " << button << " hits something else";
      EXPECT_TRUE(taken) << button;
      EXPECT_EQ(presses, std::vector<std::string>{button});
    }
    EXPECT_EQ(log.errorCount(), errors) << button << ": " << (log.entries().empty() ? "" : log.entries().back().text);
  }
};

const std::vector<Screen>& menuScreens() {
  static const std::vector<Screen> screens = {
      {"main menu", {}, {"Canvas/MainMenu"}, {}},
      {"level 1", {"Canvas/MainMenu/Level1Entry"}, {"Canvas/Level1Panel", "Canvas/BackButton"}, {}},
      {"level 2", {"Canvas/MainMenu/Level2Entry"}, {"Canvas/Level2Panel", "Canvas/BackButton"}, {}},
      {"level 3", {"Canvas/MainMenu/Level3Entry"}, {"Canvas/Level3Panel", "Canvas/BackButton"}, {}},
      {"settings", {"Canvas/MainMenu/SettingsButton"}, {"Canvas/SettingsPanel/Card"}, {}},
      {"settings, sound off",
       {"Canvas/MainMenu/SettingsButton", "Canvas/SettingsPanel/Card/AudioOnIcon"},
       {"Canvas/SettingsPanel/Card"},
       {}},
      {"erase dialog",
       {"Canvas/MainMenu/SettingsButton", "Canvas/SettingsPanel/Card/EraseButton"},
       {"Canvas/SettingsPanel/ErasePanel"},
       {}},
      {"exit dialog", {"Canvas/MainMenu/ExitButton"}, {"Canvas/ExitPanel"}, {}},
  };
  return screens;
}

// Fresh progress: every lock but the first rounds' is shown and takes the press.
TEST_F(UiFit, MenuScreensWithEveryLockShown) {
  for (const Screen& s : menuScreens()) check(0, s);
}

// All progress: no locks, every round button launches.
TEST_F(UiFit, MenuScreensWithEverythingOpen) {
  seed = [](MemoryStore& m) {
    m.set("starnumber", 90);
    m.set("Level", 29);
  };
  for (const Screen& s : menuScreens()) check(0, s);
}

TEST_F(UiFit, RoundScreensFromGoToTheEndMenus) {
  const std::vector<Screen> screens = {
      {"ready", {}, {"HUD/GoButton", "HUD/Joystick"}, {}},
      {"playing", {"HUD/GoButton"}, {"HUD/PauseButton", "HUD/Joystick"}, {}},
      // The gun's Fire button shows once a gun is picked up.
      {"playing with a gun",
       {"HUD/GoButton"},
       {"HUD/PauseButton", "HUD/Joystick", "HUD/GunIcon"},
       [this] { scene().setActive(scene().findPath("HUD/GunIcon"), true); }},
      {"paused", {"HUD/GoButton", "HUD/PauseButton"}, {"HUD/PauseMenu"}, {}},
      {"finished", {"HUD/GoButton"}, {"HUD/FinishMenu"}, [] { progress::table().finish = true; }},
      {"finished, the next round open", {"HUD/GoButton"}, {"HUD/FinishMenu"}, [] {
         progress::Table& t = progress::table();
         t.finish = true;
         t.rounds[0].active = true;
         t.defineLevel = 30;
         t.starsNumber = 90;
       }},
      // Checked once the menu has come in.
      {"game over", {"HUD/GoButton"}, {"HUD/GameOverMenu"}, [this] {
         progress::table().gameOverBool = true;
         for (int i = 0; i < 60; ++i) frame();
       }},
  };
  // The first round of each level; every round takes the same HUD.
  for (int buildIndex : {1, 11, 21}) {
    SCOPED_TRACE(engine->buildList().at(buildIndex));
    for (const Screen& s : screens) check(buildIndex, s);
  }
}

}  // namespace
