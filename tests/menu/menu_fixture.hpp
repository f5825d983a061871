// The real menu scene on the headless engine, with an in-memory store by default. Every build
// index names the menu itself, so a launched round loads a fresh menu whose build index shows
// which scene was requested.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "menu/main_menu_manager.hpp"
#include "menu/menu_scripts.hpp"
#include "platform/engine.hpp"
#include "platform/store/memory_store.hpp"
#include "platform/ui/ui_layout.hpp"
#include "progress/progress_scripts.hpp"
#include "progress/progress_table.hpp"

namespace menutest {

inline std::string roundPath(int level, int round) {
  return "Canvas/Level" + std::to_string(level) + "Panel/Round" + std::to_string(round);
}
inline std::string starPath(int level, int round, int k) {
  return roundPath(level, round) + "/Star" + std::to_string(k);
}
inline std::string lockPath(int level, int round) { return roundPath(level, round) + "/LockedIcon"; }
inline const char* kLevel2Lock = "Canvas/MainMenu/Level2Entry/LockedIcon";
inline const char* kLevel3Lock = "Canvas/MainMenu/Level3Entry/LockedIcon";

class MenuScene : public ::testing::Test {
 protected:
  ScriptRegistry reg;
  Log log;
  MemoryStore memory;
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    progress::resetForTests();
    log.setEcho(false);
    registerProgressScripts(reg);
    registerMenuScripts(reg);
    engine = std::make_unique<Engine>(reg, log);
    engine->setAssetRoot(STARLANE_TEST_ASSETS);
    engine->setBuildList(std::vector<std::string>(31, "scenes/menu.json"));
    engine->setStore(&memory);
    engine->setScreenSize({1080.0f, 1920.0f});
  }
  void TearDown() override { progress::resetForTests(); }

  // Loads the menu and runs its first frame (start step, then the first display).
  void open(SettingsStore* store = nullptr) {
    if (store) engine->setStore(store);
    engine->loadSceneNow(0);
    frame();
  }
  void frame() { engine->frame(1.0f / 60.0f); }
  Scene& scene() { return engine->scene(); }
  ObjectRef at(const std::string& path) {
    ObjectRef r = scene().findPath(path);
    EXPECT_TRUE(r.isSet()) << "no object at " << path;
    return r;
  }
  // The object's own flag: icons inside a closed panel still carry the state the display gave them.
  bool shown(const std::string& path) {
    const Object* o = scene().get(at(path));
    return o && o->activeSelf;
  }
  void setShown(const std::string& path, bool on) { scene().setActive(at(path), on); }
  MainMenuManager& manager() { return static_cast<MainMenuManager&>(*scene().get(at("MenuManager"))->scripts.at(0)); }
  void call(const std::string& handler, std::optional<int> arg = std::nullopt) {
    engine->callMethod(manager(), handler, arg);
  }
  // Presses a button by path and runs the frame that delivers it.
  void press(const std::string& path) {
    ASSERT_TRUE(engine->pressButton(path)) << path;
    frame();
  }
  // Centre of an element in screen pixels.
  glm::vec2 centreOf(const std::string& path) {
    std::vector<ui::Item> items;
    ui::layout(scene(), engine->screenSize(), items);
    const ObjectRef r = at(path);
    for (const auto& it : items)
      if (it.ref == r) return it.rect.center();
    ADD_FAILURE() << path << " is not laid out (hidden?)";
    return {-1.0f, -1.0f};
  }
};

}  // namespace menutest
