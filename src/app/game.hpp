// The game as one object: registry, log, store, physics and engine wired together, shared by the
// headless runner and the desktop loop.
#pragma once
#include <memory>
#include <string>

#include "app/run_options.hpp"
#include "platform/engine.hpp"

class Game {
 public:
  explicit Game(RunOptions options);
  ~Game();

  // Opens the store, reads the build list and loads the first scene (the menu, or --scene, or the
  // launched --round). Returns false with a message naming what failed.
  bool start(std::string& error);

  Engine& engine() { return *engine_; }
  Log& log() { return log_; }
  const RunOptions& options() const { return options_; }
  // What the store said at open ("progress cannot be saved", "a damaged save was set aside"), or empty.
  const std::string& storeMessage() const { return storeMessage_; }
  // Commit buffered progress now (the app goes to the background or quits).
  void commitStore();

 private:
  RunOptions options_;
  Log log_;
  ScriptRegistry registry_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<Physics> physics_;
  std::unique_ptr<Engine> engine_;
  std::string storeMessage_;
};
