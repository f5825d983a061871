// The engine: owns the current scene and runs the frame in a fixed order (input, time, start, UI,
// physics, per-frame steps, timed calls, render, end of frame). Scripts reach it through Script.
#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/assets/asset_reader.hpp"
#include "platform/audio/audio.hpp"
#include "platform/errors.hpp"
#include "platform/frame_info.hpp"
#include "platform/input/input.hpp"
#include "platform/log.hpp"
#include "platform/physics/physics.hpp"
#include "platform/preferences.hpp"
#include "platform/registry.hpp"
#include "platform/render/renderer.hpp"
#include "platform/scene.hpp"
#include "platform/script_host.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/strings.hpp"
#include "platform/ui/ui_layout.hpp"
#include "platform/ui/widget_input.hpp"

class TemplateCache;

class Engine final : public ScriptHost, public DrawnPoses {
 public:
  Engine(const ScriptRegistry& registry, Log& log);
  ~Engine();

  // --- set-up -------------------------------------------------------------------------------
  void setStore(SettingsStore* s) { store_ = s; }
  void setPhysics(Physics* p) { physics_ = p; }
  void setRenderer(Renderer* r) { renderer_ = r; }
  void setAudio(Audio* a) { audio_ = a; }
  Audio* audio() const { return audio_; }
  void setInputSource(InputSource* i) { inputSource_ = i; }
  // Folder holding build.json, scenes/ and templates/, read as plain files until a reader is set.
  void setAssetRoot(const std::filesystem::path& root) {
    assetRoot_ = root;
    assets_ = std::make_shared<FileAssetReader>(root);
  }
  const std::filesystem::path& assetRoot() const { return assetRoot_; }
  // Where scene files come from (the program reads through SDL, rooted at assetRoot()).
  void setAssetReader(std::shared_ptr<const AssetReader> reader) { assets_ = std::move(reader); }
  const AssetReader& assets() const { return *assets_; }
  // Reads assets/build.json; throws LoadError.
  void loadBuildList();
  void setBuildList(std::vector<std::string> scenes) { buildList_ = std::move(scenes); }
  const std::vector<std::string>& buildList() const { return buildList_; }
  // Reads the string tables (assets/strings/) through the asset reader; throws LoadError naming
  // the file and the key. Until then labels show the English their scenes carry.
  void loadStrings();
  void setStrings(i18n::Strings s);
  const i18n::Strings& strings() const { return strings_; }
  // The system's preferred locales, most wanted first (the desktop backend asks SDL); the language
  // follows them while the player's setting is 0.
  void setSystemLocales(std::vector<std::string> locales);
  const std::vector<std::string>& systemLocales() const { return systemLocales_; }
  // The player's language setting (0 system, 1 English, 2 Deutsch, 3 Español), applied at once:
  // the open screen's labels change in this call. A change made straight in preferences() is
  // picked up within the step.
  void setLanguagePreference(int preference) override;
  // Re-reads preferences().language and the system locales; relabels the scene when the language changed.
  void applyLanguage();
  i18n::Language language() const override { return language_; }
  // The text of a table key in the current language (English when the language lacks it; the key
  // itself when no table has it).
  std::string text(std::string_view key) const override;
  // A text code built in English (one line or several), in the current language (Strings::translate).
  std::string translate(std::string_view english) const override { return strings_.translate(language_, english); }
  // The system is short of memory (a phone's low-memory warning): services drop their caches.
  void releaseCaches();
  // Replaces the scene at once (start-up, tests); throws LoadError.
  void loadSceneNow(int buildIndex);
  // Replaces the scene with one already built (tests).
  void setScene(std::unique_ptr<Scene> scene);

  // --- the frame ----------------------------------------------------------------------------
  // One simulation step of `dt` seconds (clamped to 0.1): input, time, start, UI, physics,
  // per-frame steps, timed calls, end of frame. A window runs as many as real time asks for.
  void step(float dt);
  // Draws the scene once. With interpolation on, `alpha` in [0, 1] places what is drawn between
  // the poses of the last two steps (0 the one before, 1 the last).
  void render(float alpha = 1.0f);
  // One step and one render: the headless frame.
  void frame(float realDt);
  // Steps run so far (the name stays from when a step and a displayed frame were one).
  uint64_t frameCount() const { return frameCount_; }
  // The scene was replaced and has had no step yet: its scripts have not started, so drawing it
  // now would show its objects as loaded rather than as played.
  bool sceneFresh() const { return sceneFresh_; }
  // Keep the drawn poses of the last two steps for render(alpha) (a window turns this on).
  void setInterpolation(bool on);
  // Where the renderer draws an object: its world pose, or while interpolating a blend of its
  // last two step poses. An object that appeared or jumped in the last step is drawn where it is.
  WorldPose drawnPose(ObjectRef ref) const override;
  // The scaled time the picture shows: between the last two steps while interpolating, so
  // animations keyed to time (a burst) move as smoothly as the poses.
  double drawnTime() const;
  // What the renderer is handed for the next picture, and an input source for the next step.
  RenderFrame renderFrame() const { return RenderFrame{display_, preferences_, *this, drawnTime()}; }
  InputFrame inputFrame() const {
    return InputFrame{scene_.get(), frameCount_, scaledTime_, timeScale_, display_.size};
  }

  // --- what scripts use ---------------------------------------------------------------------
  Scene& scene() { return *scene_; }
  const Scene& scene() const { return *scene_; }
  bool hasScene() const { return scene_ != nullptr; }
  float deltaTime() const { return deltaTime_; }
  float unscaledDeltaTime() const override { return unscaledDt_; }
  bool followsAnotherScene() const override { return scenesShown_ > 1; }
  float timeScale() const override { return timeScale_; }
  // At 0, "Fire" also reads as released: a held key must not pile rounds up at the muzzle.
  void setTimeScale(float s) override {
    timeScale_ = s;
    input_.fireSuspended = s == 0.0f;
  }
  double scaledTime() const { return scaledTime_; }
  void requestScene(int buildIndex) override { pendingScene_ = buildIndex; }
  std::optional<int> pendingScene() const { return pendingScene_; }
  // Drops the request (start-up loads a requested scene at once instead).
  void clearPendingScene() { pendingScene_.reset(); }
  void quit() override { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }
  float audioVolume() const override { return audioVolume_; }
  void setAudioVolume(float v) override { audioVolume_ = v; }
  SettingsStore& store() override;
  // What the player chose in the settings screen (the game keeps it in the store): read from the
  // store by loadPreferences(), and written back at the end of any frame that changed it.
  Preferences& preferences() override { return preferences_; }
  const Preferences& preferences() const override { return preferences_; }
  void loadPreferences();
  Log& log() override { return log_; }
  InputState& input() { return input_; }
  const InputState& input() const override { return input_; }
  const ScriptRegistry& registry() const { return registry_; }

  void destroy(ObjectRef ref, float delay);
  ObjectRef instantiate(ObjectRef source, const glm::vec3& pos, const glm::quat& rot);
  // Repeated call of a registered method by name; refuses a negative interval and one in
  // (0, 0.00001] with an error. An interval of 0 makes a single call.
  void invokeRepeating(Script* script, const std::string& method, float firstDelay, float interval);

  // --- UI -----------------------------------------------------------------------------------
  // Screen size in pixels, its density and its safe areas: the UI is laid out for them.
  void setScreenSize(glm::vec2 px) { display_.size = px; }
  glm::vec2 screenSize() const { return display_.size; }
  void setDpi(float dpi) { display_.dpi = dpi; }
  void setSafeArea(const ui::Insets& dp) { display_.safeArea = dp; }
  const ui::Display& display() const { return display_; }
  // Room for `count` copies of `source` alive at once: objects and scripts made ahead in the scene's
  // free lists, bodies in the physics, and the engine's own lists (see Script::Prepare).
  void reserveCopies(ObjectRef source, size_t count);
  // Queue a press of the button on the object at `path` (runs in the next frame's UI step).
  bool pressButton(const std::string& path);
  // Queue a press at a screen point: the topmost active element taking hits gets it.
  bool pressAt(glm::vec2 px);
  // Called for every press that reaches a button (sounds, recordings).
  std::function<void(const std::string& path)> onButtonPressed;
  // Called when a scene has been replaced.
  std::function<void(Scene&)> onSceneLoaded;

  // --- script steps -------------------------------------------------------------------------
  // Runs `fn` as one script step: the null-reference error and platform errors are caught and
  // logged once per step site, naming the script, the object and the field.
  void runStep(Script& s, const char* step, const std::function<void()>& fn);
  void callMethod(Script& s, const std::string& method, std::optional<int> arg);
  void callMethod(Script& s, const MethodDesc& method, std::optional<int> arg);

 private:
  struct Timer {
    ObjectRef object;
    int scriptIndex = 0;
    std::string method;
    double due = 0;
    float interval = 0;
    bool repeat = false;
  };
  struct DelayedRemoval {
    ObjectRef object;
    double due = 0;
  };
  struct QueuedPress {
    ObjectRef object;
  };

  const ScriptRegistry& registry_;
  Log& log_;
  SettingsStore* store_ = nullptr;
  Physics* physics_ = nullptr;
  Renderer* renderer_ = nullptr;
  Audio* audio_ = nullptr;
  InputSource* inputSource_ = nullptr;
  std::unique_ptr<SettingsStore> fallbackStore_;
  NullPhysics nullPhysics_;
  std::filesystem::path assetRoot_;
  std::shared_ptr<const AssetReader> assets_ = std::make_shared<FileAssetReader>(std::filesystem::path());
  std::vector<std::string> buildList_;
  // Template files as the last loads read them, so that a scene load parses only what changed.
  std::unique_ptr<TemplateCache> templates_;
  std::unique_ptr<Scene> scene_;
  InputState input_;
  float deltaTime_ = 0;
  float unscaledDt_ = 0;
  float timeScale_ = 1.0f;
  double scaledTime_ = 0;
  float audioVolume_ = 1.0f;
  Preferences preferences_;
  i18n::Strings strings_;
  std::vector<std::string> systemLocales_;
  i18n::Language language_ = i18n::Language::English;
  int appliedLanguagePreference_ = 0;
  Preferences storedPreferences_;  // as last read or written: a change is saved at the end of the frame
  bool quitRequested_ = false;
  std::optional<int> pendingScene_;
  uint64_t frameCount_ = 0;
  ui::Display display_;
  std::vector<Timer> timers_;
  std::vector<DelayedRemoval> delayed_;
  std::vector<QueuedPress> presses_;
  std::vector<QueuedPress> pressScratch_;  // the presses being handled, while new ones queue
  std::vector<PhysicsEvent> events_;
  std::set<std::string> reportedSites_;
  ui::WidgetInput widgets_;
  std::vector<ObjectRef> clicks_;
  // Scene order as the start and update passes began: copies made during a pass wait for the next
  // frame. Kept between frames so that steady play does not allocate it anew.
  std::vector<ObjectRef> orderSnapshot_;
  // Found by the start pass for the per-frame pass of the same frame: the objects that had a script
  // to start or with a per-frame step, and how long scene order was then (what the frame adds after
  // that is visited too). Scripts are added only where objects are made, so nothing else can need it.
  std::vector<ObjectRef> updateVisits_;
  size_t orderAtStarts_ = 0;
  const Scene* visitsScene_ = nullptr;  // the scene and frame they were found in
  uint64_t visitsFrame_ = 0;
  // The objects the start pass has anything to do with, in scene order: at first those with scripts
  // or a sound, less each one found with all its scripts started, none stepped per frame and no
  // sound. Rebuilt when the scene or its structure (Scene::structure) is not the one it was found
  // in; most frames make and free nothing, so the pass passes over the rest unvisited.
  std::vector<ObjectRef> startVisits_;
  const Scene* startVisitsScene_ = nullptr;
  uint64_t startVisitsStructure_ = 0;

  // A drawn pose as sampled at the end of step `step`, for the slot's generation `gen`.
  struct PoseSample {
    uint64_t step = 0;
    uint32_t gen = 0;
    WorldPose pose;
  };
  bool interpolate_ = false;
  bool sceneFresh_ = false;
  int scenesShown_ = 0;
  float drawAlpha_ = 1.0f;
  std::vector<PoseSample> previousPoses_;
  std::vector<PoseSample> currentPoses_;

  // Bodies the scene's own colliders and its reserved copies can need at once.
  size_t reservedBodies_ = 0;
  // Room the scene asked for in the delayed-call and event lists: counted from the scene, not from
  // the lists' capacity, which outlives the scene (growing it by each load would grow it forever).
  size_t reservedDelayed_ = 0;
  size_t reservedEvents_ = 0;
  void prepareScene();
  void samplePoses();
  void runStarts();
  void runPresses();
  void runPhysics();
  void runUpdates();
  void runTimers();
  void endFrame();
  void deliver(ObjectRef target, ObjectRef other, PhysicsEvent::Type type);
  void replaceScene(std::unique_ptr<Scene> s);
  // Marks a freshly loaded scene's labels whose text is a table key, then shows them in the language.
  void keyLabels(Scene& s);
  void relabel(Scene& s);
  void updateWidgets();
  void reportNullReference(Script& s, const char* step, const NullReferenceError& e);
  void reportOnce(Script& s, const char* step, const char* what, const char* joint);
};
