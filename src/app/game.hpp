// The game as one object: registry, log, store, physics and engine wired together, shared by the
// headless runner and the desktop loop.
#pragma once
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "app/run_options.hpp"
#include "platform/engine.hpp"
#include "platform/step_accumulator.hpp"

class Autopilot;
class InputPlayback;
class InputRecorder;

class Game {
 public:
  explicit Game(RunOptions options);
  ~Game();

  // Opens the store, reads the build list and loads the first scene (the menu, or --scene, or the
  // launched --round). Returns false with a message naming what failed.
  bool start(std::string& error);
  // The same in two halves, so that a window can open while the game loads: the folders are found
  // at once (the asset root and the data folder are set when this returns), and the rest runs on
  // a thread of its own until awaitStart. Until then only the asset root, the asset reader and
  // dataDir() may be used.
  void startInBackground();
  // Waits for startInBackground's thread; start's result and message. True when nothing was
  // started in the background (the game was started by start()).
  bool awaitStart(std::string& error);
  // The message and exit code for a failed start, on standard error: 2 for a bad command-line
  // value, 1 otherwise. Also says what the store reported on a good start (returning 0 then).
  int reportStart(bool started, const std::string& error) const;

  Engine& engine() { return *engine_; }
  Log& log() { return log_; }
  const RunOptions& options() const { return options_; }
  // What the store said at open ("progress cannot be saved", "a damaged save was set aside"), or empty.
  const std::string& storeMessage() const { return storeMessage_; }
  // Commit buffered progress now (the app goes to the background or quits).
  void commitStore();

  // The devices (null headless). A played-back recording (--input) or the autopilot (--autoplay)
  // takes their place, and --record writes whatever drives the frames. Call before the frames.
  void setDeviceInput(InputSource* devices);
  // One simulation step: a played-back recording supplies its own step time in place of `dt`,
  // and the recording gets this step's line. Loops call this rather than engine().step().
  void step(float dt);
  // One step and one render (the headless frame).
  void frame(float realDt);
  // One displayed frame of a window: the fixed-step accumulator turns `elapsed` real seconds
  // into steps (`beforeStep` runs before each, with the step length), then the scene is drawn
  // once between the last two steps. Returns the steps run.
  int advance(double elapsed, const std::function<void(float step)>& beforeStep = {});
  // --record: flushes and closes the recording; returns its first write failure, or empty when
  // all of it is on disk (and without --record).
  std::string finishRecording();
  // --input: the recording has no frames left (always false without --input).
  bool playbackFinished() const;
  // --input: how many frames the recording holds (0 without --input).
  size_t playbackLength() const;
  // start() failed because of a command-line value (--scene or --round past the build list).
  bool startFailedOnArguments() const { return argumentError_; }
  // The folder the store was opened in (empty when running on memory without one).
  const std::filesystem::path& dataDir() const { return dataDir_; }

 private:
  RunOptions options_;
  Log log_;
  ScriptRegistry registry_;
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<Physics> physics_;
  std::unique_ptr<Engine> engine_;
  std::string storeMessage_;
  std::filesystem::path dataDir_;
  bool argumentError_ = false;
  InputSource* devices_ = nullptr;
  std::unique_ptr<Autopilot> autopilot_;
  std::unique_ptr<InputPlayback> playback_;
  std::unique_ptr<InputRecorder> recorder_;
  StepAccumulator clock_;
  bool recordingFailureLogged_ = false;

  struct Pending {
    std::future<bool> done;
    std::string error;
  };
  std::unique_ptr<Pending> pending_;
  std::string locateError_;   // why the assets were not found, told once the store is open
  std::string dataDirError_;  // why there is no data folder, when there is none

  bool locate(std::string& error);
  bool load(std::string& error);
  void openStore();
  bool prepareInput(std::string& error);
  bool loadFirstScene(std::string& error);
};
