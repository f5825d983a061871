#include "app/game.hpp"

#include <cstdlib>

#include "app/autopilot.hpp"
#include "app/data_dir.hpp"
#include "app/game_scripts.hpp"
#include "app/input_recording.hpp"
#include "backends/sdl_core/sdl_asset_reader.hpp"
#include "backends/sdl_core/sdl_locale.hpp"
#include "backends/sdl_core/sdl_log.hpp"
#include "backends/sqlite/guarded_store.hpp"
#include "backends/sqlite/store_opener.hpp"
#include "menu/round_launch.hpp"
#include "platform/errors.hpp"
#include "progress/progress_store.hpp"

#include "backends/bullet/bullet_physics.hpp"

namespace {

std::unique_ptr<Physics> makePhysics() { return std::make_unique<BulletPhysics>(); }

// --assets wins, then STARLANE_ASSETS, then the assets found from where the program is.
std::filesystem::path resolveAssetRoot(const std::filesystem::path& given, std::string& error) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv("STARLANE_ASSETS"); env && *env) return env;
  return defaultAssetDir(error);
}

std::string startComment(const RunOptions& o) {
  if (o.roundLevel) return "round " + std::to_string(*o.roundLevel) + "-" + std::to_string(*o.roundNumber);
  if (o.scene) return "scene " + std::to_string(*o.scene);
  return "menu";
}

}  // namespace

Game::Game(RunOptions options) : options_(std::move(options)), clock_(options_.fixedStep) {
  registerGameScripts(registry_);
  physics_ = makePhysics();
  engine_ = std::make_unique<Engine>(registry_, log_);
  engine_->setPhysics(physics_.get());
  engine_->setScreenSize({static_cast<float>(options_.width), static_cast<float>(options_.height)});
  // A phone's screen: the Android build, or a density given on the command line to stand for one.
#ifdef __ANDROID__
  const bool phone = true;
#else
  const bool phone = options_.dpi.has_value();
#endif
  engine_->setDpi(options_.dpi.value_or(ui::kBaseDpi));
  engine_->setSafeArea(options_.safeArea.value_or(phone ? ui::kPhoneSafeArea : ui::Insets{}));
}

Game::~Game() {
  std::string ignored;
  awaitStart(ignored);
  // The recorder flushes as it goes; the store keeps what the last frame committed.
  if (store_) store_->commit();
}

// Never fails: without a usable folder the game runs on memory and says so.
void Game::openStore() {
  if (dataDir_.empty()) {
    log_.error(dataDirError_ + "; progress will not be saved");
    auto memory = std::make_unique<GuardedStore>(std::map<std::string, int32_t, std::less<>>{}, log_, -1);
    memory->setOpenNotice("Progress cannot be saved on this device.");
    store_ = std::move(memory);
    storeMessage_ = "Progress cannot be saved: " + dataDirError_ + ".";
    engine_->setStore(store_.get());
    return;
  }
  SqliteStoreOptions storeOptions;
  storeOptions.salvageKeys = progress::storedKeys();
  StoreOpenResult opened = openProgressStore(dataDir_, log_, storeOptions);
  store_ = std::move(opened.store);
  storeMessage_ = std::move(opened.message);
  if (!storeMessage_.empty()) log_.warn(storeMessage_);
  engine_->setStore(store_.get());
  engine_->loadPreferences();
}

bool Game::prepareInput(std::string& error) {
  try {
    if (!options_.inputFile.empty()) {
      std::string recordedStart;
      playback_ = std::make_unique<InputPlayback>(readRecording(options_.inputFile, &recordedStart));
      // The same input from another scene plays another game: worth a word, not a refusal.
      if (!recordedStart.empty() && recordedStart != startComment(options_))
        log_.warn(options_.inputFile + " was recorded from the " + recordedStart + ", played back from the " +
                  startComment(options_) + "; it may not end the same way");
    }
    if (!options_.recordFile.empty())
      recorder_ = std::make_unique<InputRecorder>(options_.recordFile, startComment(options_));
  } catch (const InputFileError& e) {
    error = e.what();
    return false;
  }
  if (options_.autoplay) {
    // A thumb is a player's: it wanders a little and follows a moment late, so the knob moves
    // in every frame of play, as it does under a real thumb.
    Autopilot::Tuning tuning = options_.thumb ? Autopilot::Tuning::human(1) : Autopilot::Tuning{};
    tuning.thumb = options_.thumb;
    autopilot_ = std::make_unique<Autopilot>(tuning, &engine_->display());
  }
  setDeviceInput(nullptr);
  return true;
}

bool Game::loadFirstScene(std::string& error) {
  const int scenes = static_cast<int>(engine_->buildList().size());
  try {
    if (options_.roundLevel && options_.roundNumber) {
      const int level = *options_.roundLevel;
      const int round = *options_.roundNumber;
      const int index = 10 * (level - 1) + round;
      if (index >= scenes) {
        argumentError_ = true;
        error = "--round " + std::to_string(level) + "-" + std::to_string(round) + ": build index " +
                std::to_string(index) + " names no scene (the build list has " + std::to_string(scenes) + ")";
        return false;
      }
      // The menu would have read the saved progress before its button was pressed; without it the
      // round's save-all on the finish would write zeros over the other rounds.
      progress::load(*store_);
      menu::launchRound(*engine_, level, round, index);
      const int requested = engine_->pendingScene().value_or(index);
      engine_->clearPendingScene();
      engine_->loadSceneNow(requested);
      return true;
    }
    if (options_.scene) {
      if (*options_.scene >= scenes) {
        argumentError_ = true;
        error = "--scene " + std::to_string(*options_.scene) + ": no such build index (the build list has " +
                std::to_string(scenes) + " scenes, 0 to " + std::to_string(scenes - 1) + ")";
        return false;
      }
      engine_->loadSceneNow(*options_.scene);
      return true;
    }
    engine_->loadSceneNow(0);
    return true;
  } catch (const LoadError& e) {
    error = e.what();
    return false;
  }
}

// The data folder and the assets: quick, and what a window needs before the game has loaded.
bool Game::locate(std::string& error) {
  dataDir_ = options_.dataDir;
  if (dataDir_.empty()) dataDir_ = defaultDataDir(dataDirError_);
  const std::filesystem::path assets = resolveAssetRoot(options_.assetRoot, error);
  if (!error.empty()) return false;
  engine_->setAssetRoot(assets);
  engine_->setAssetReader(std::make_shared<SdlAssetReader>(assets));
  return true;
}

bool Game::load(std::string& error) {
  openStore();
  if (!locateError_.empty()) {
    error = locateError_;
    return false;
  }
  try {
    engine_->loadBuildList();
  } catch (const LoadError& e) {
    error = e.what();
    return false;
  }
  if (engine_->buildList().empty()) {
    error = (engine_->assetRoot() / "build.json").string() + ": the build list names no scenes";
    return false;
  }
  engine_->setSystemLocales(preferredLocales());
  if (!prepareInput(error)) return false;
  if (!loadFirstScene(error)) return false;
  // After the scene, so that a bad command line or scene is told first; the open scene is relabelled.
  try {
    engine_->loadStrings();
  } catch (const LoadError& e) {
    error = e.what();
    return false;
  }
  return true;
}

bool Game::start(std::string& error) {
  locate(locateError_);
  return load(error);
}

void Game::startInBackground() {
  locate(locateError_);
  pending_ = std::make_unique<Pending>();
  // The thread has the game to itself until awaitStart: the caller only opens its window.
  pending_->done = std::async(std::launch::async, [this] { return load(pending_->error); });
}

bool Game::awaitStart(std::string& error) {
  if (!pending_) return true;
  const bool ok = pending_->done.get();
  error = std::move(pending_->error);
  pending_.reset();
  return ok;
}

int Game::reportStart(bool started, const std::string& error) const {
  if (!started) {
    sdlLogLine(LogLevel::Error, "starlane: " + printableText(error));
    return argumentError_ ? 2 : 1;
  }
  if (!storeMessage_.empty()) sdlLogLine(LogLevel::Warning, "starlane: " + printableText(storeMessage_));
  return 0;
}

void Game::commitStore() {
  if (store_) store_->commit();
  if (recorder_) recorder_->flush();
}

void Game::setDeviceInput(InputSource* devices) {
  devices_ = devices;
  InputSource* driver = devices;
  if (autopilot_) driver = autopilot_.get();
  if (playback_) driver = playback_.get();
  if (recorder_) {
    recorder_->setInner(driver);
    driver = recorder_.get();
  }
  engine_->setInputSource(driver);
}

void Game::step(float dt) {
  const float d = playback_ ? playback_->nextDt(dt) : dt;
  engine_->step(d);
  if (!recorder_) return;
  recorder_->endFrame(*engine_, d);
  if (!recordingFailureLogged_ && !recorder_->error().empty()) {
    recordingFailureLogged_ = true;
    log_.error(recorder_->error() + "; the recording stops here");
  }
}

std::string Game::finishRecording() { return recorder_ ? recorder_->close() : std::string(); }

void Game::frame(float realDt) {
  step(realDt);
  engine_->render(1.0f);
}

namespace {
// Steps a displayed frame may add to start scenes that were loaded in its last step (a scene
// that loads another in its first step is the most there is).
constexpr int kMaxBorrowedSteps = 4;
}  // namespace

int Game::advance(double elapsed, const std::function<void(float)>& beforeStep) {
  engine_->setInterpolation(true);
  const float length = static_cast<float>(clock_.step());
  int ran = 0;
  const auto once = [&] {
    if (beforeStep) beforeStep(length);
    step(length);
    ++ran;
  };
  for (int due = clock_.add(elapsed); ran < due && !engine_->quitRequested();) once();
  // A scene is never drawn before its scripts have started.
  for (int extra = 0;
       extra < kMaxBorrowedSteps && engine_->hasScene() && engine_->sceneFresh() && !engine_->quitRequested();
       ++extra) {
    clock_.borrow();
    once();
  }
  engine_->render(static_cast<float>(clock_.alpha()));
  return ran;
}

bool Game::playbackFinished() const { return playback_ && playback_->finished(); }
size_t Game::playbackLength() const { return playback_ ? playback_->size() : 0; }
