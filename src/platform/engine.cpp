#include "platform/engine.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"
#include "platform/store/memory_store.hpp"
#include "platform/store/preference_keys.hpp"
#include "platform/ui/ui_layout.hpp"

namespace {
constexpr float kMaxFrame = 0.1f;  // a stall is not allowed to teleport the course
constexpr float kMinInterval = 0.00001f;
constexpr int kMaxCallsPerFrame = 1000;

// Copies scene order into the pass snapshot, growing it as the order itself grew (by doubling)
// so that a scene gaining one copy per frame does not reallocate the snapshot every frame.
void snapshotOrder(std::vector<ObjectRef>& snapshot, const std::vector<ObjectRef>& order) {
  if (snapshot.capacity() < order.size()) snapshot.reserve(order.capacity());
  snapshot.assign(order.begin(), order.end());
}

// Whether the script's class has a per-frame step of its own (a script of no known class may).
bool hasPerFrameStep(const Script& s) { return !s.type || s.type->perFrame; }

// Whether the per-frame pass has anything to do on the object: a script to start late (its object
// shown during this frame) or one with a per-frame step. The rest are passed over unvisited.
bool wantsUpdateVisit(const Object& o) {
  for (const auto& s : o.scripts)
    if (!s->started || s->perFrame) return true;
  return false;
}

}  // namespace

Engine::Engine(const ScriptRegistry& registry, Log& log) : registry_(registry), log_(log) {}
Engine::~Engine() = default;

SettingsStore& Engine::store() {
  if (store_) return *store_;
  if (!fallbackStore_) fallbackStore_ = std::make_unique<MemoryStore>();
  return *fallbackStore_;
}

void Engine::loadBuildList() { buildList_ = readBuildList(*assets_); }

void Engine::loadSceneNow(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size()))
    throw LoadError("build index " + std::to_string(buildIndex) + " names no scene (the build list has " +
                    std::to_string(buildList_.size()) + ")");
  if (!templates_) templates_ = std::make_unique<TemplateCache>();
  auto s = loadSceneFile(registry_, *assets_, buildList_[buildIndex], *templates_);
  s->buildIndex = buildIndex;
  replaceScene(std::move(s));
}

void Engine::setScene(std::unique_ptr<Scene> scene) { replaceScene(std::move(scene)); }

void Engine::releaseCaches() {
  if (renderer_) renderer_->releaseCaches();
  templates_.reset();  // the next load parses its templates again
  log_.info("memory is low: caches released");
}

void Engine::replaceScene(std::unique_ptr<Scene> s) {
  if (physics_) physics_->reset();
  timers_.clear();
  delayed_.clear();
  presses_.clear();
  widgets_.reset();
  reportedSites_.clear();
  keyLabels(*s);
  // The copies and scripts the last scene made are kept for the next one's spawns.
  if (scene_ && s) scene_->handSparesTo(*s);
  scene_ = std::move(s);
  startVisitsScene_ = nullptr;  // a new scene may sit where the old one was
  sceneFresh_ = true;
  if (scene_) ++scenesShown_;
  for (ObjectRef r : scene_->order()) {
    Object* o = scene_->get(r);
    for (auto& sc : o->scripts) {
      sc->engine = this;
      sc->gameObject = r;
      sc->perFrame = hasPerFrameStep(*sc);
    }
  }
  prepareScene();
  if (onSceneLoaded) onSceneLoaded(*scene_);
}

void Engine::prepareScene() {
  // The lists a frame fills, sized for the scene, and the physics for every collider it holds.
  const size_t objects = scene_->order().size();
  scene_->reserveRoom(0);
  reservedBodies_ = 0;
  for (ObjectRef r : scene_->order())
    if (const Object* o = scene_->get(r); o && o->collider) ++reservedBodies_;
  reservedEvents_ = std::max<size_t>(64, reservedBodies_);
  reservedDelayed_ = objects;
  events_.reserve(reservedEvents_);
  presses_.reserve(8);
  pressScratch_.reserve(8);
  input_.namedPresses.reserve(8);
  delayed_.reserve(reservedDelayed_);
  timers_.reserve(objects);
  // Over a snapshot: the copies a reservation makes ahead join scene order for a moment.
  snapshotOrder(orderSnapshot_, scene_->order());
  // A template's scripts never run: only its copies', which their own spawner reserves for.
  const auto inTemplate = [this](ObjectRef r) {
    for (const Object* o = scene_->get(r); o; o = scene_->get(o->transform.parent))
      if (o->isTemplate) return true;
    return false;
  };
  for (ObjectRef r : orderSnapshot_)
    if (Object* o = scene_->get(r); o && !inTemplate(r))
      for (auto& sc : o->scripts) runStep(*sc, "Prepare", [&sc] { sc->Prepare(); });
  orderSnapshot_.reserve(scene_->order().capacity());
  if (physics_) physics_->reserve(reservedBodies_, scene_->slotCapacity());
  // Poses are sampled by slot: room for every slot the scene can hand out.
  if (currentPoses_.size() < scene_->slotCapacity()) {
    currentPoses_.resize(scene_->slotCapacity());
    previousPoses_.resize(scene_->slotCapacity());
  }
}

void Engine::reserveCopies(ObjectRef source, size_t count) {
  if (!scene_ || !scene_->alive(source) || count == 0) return;
  scene_->reserveCopies(source, count);
  const size_t colliders = scene_->collidersIn(source);
  reservedBodies_ += colliders * count;
  // Each copy may wait for a delayed removal and send a contact event or two.
  reservedDelayed_ += count;
  reservedEvents_ += 2 * count * std::max<size_t>(colliders, 1);
  delayed_.reserve(reservedDelayed_);
  events_.reserve(reservedEvents_);
}

void Engine::loadStrings() {
  strings_ = i18n::Strings::load(*assets_);
  if (scene_) keyLabels(*scene_);
}

void Engine::setStrings(i18n::Strings s) {
  strings_ = std::move(s);
  if (scene_) keyLabels(*scene_);
}

void Engine::setSystemLocales(std::vector<std::string> locales) {
  systemLocales_ = std::move(locales);
  // Forces the choice to be made again even if the setting is unchanged.
  appliedLanguagePreference_ = -1;
  applyLanguage();
}

void Engine::setLanguagePreference(int preference) {
  preferences_.language = preference;
  applyLanguage();
}

void Engine::applyLanguage() {
  // Steps call this every time: nothing to do (and nothing allocated) while the setting stands.
  if (preferences_.language == appliedLanguagePreference_) return;
  appliedLanguagePreference_ = preferences_.language;
  const i18n::Language l = i18n::chooseLanguage(preferences_.language, systemLocales_);
  if (l == language_) return;
  language_ = l;
  if (scene_) relabel(*scene_);
}

std::string Engine::text(std::string_view key) const {
  if (const std::string* t = strings_.find(language_, key)) return *t;
  return std::string(key);  // not a table text: shown as it is
}

void Engine::keyLabels(Scene& s) {
  if (strings_.empty()) return;
  for (ObjectRef r : s.order()) {
    Object* o = s.get(r);
    if (!o || !o->ui || !o->ui->hasText || o->ui->text.empty()) continue;
    UiElement& e = *o->ui;
    if (e.textKey.empty() && strings_.find(i18n::Language::English, e.text)) e.textKey = e.text;
  }
  relabel(s);
}

void Engine::relabel(Scene& s) {
  for (ObjectRef r : s.order()) {
    Object* o = s.get(r);
    if (!o || !o->ui || o->ui->textKey.empty()) continue;
    if (const std::string* t = strings_.find(language_, o->ui->textKey)) o->ui->text = *t;
  }
}

void Engine::frame(float realDt) {
  step(realDt);
  render(1.0f);
}

void Engine::step(float dt) {
  ++frameCount_;
  // 1. Input.
  if (inputSource_) {
    InputFrame f = inputFrame();
    inputSource_->poll(f, input_);
    display_.size = f.screenSize;
  }
  for (const auto& name : input_.namedPresses) pressButton(name);
  input_.namedPresses.clear();
  if (!scene_) return;
  sceneFresh_ = false;
  display_.leftHanded = preferences_.leftHanded;
  updateWidgets();
  // 2. Time.
  unscaledDt_ = std::clamp(std::isfinite(dt) ? dt : 0.0f, 0.0f, kMaxFrame);
  deltaTime_ = unscaledDt_ * timeScale_;
  scaledTime_ += deltaTime_;
  input_.fireSuspended = timeScale_ == 0.0f;
  // 3-7.
  runStarts();
  runPresses();
  // A settings button may have changed the language: the screen it is on changes with it.
  applyLanguage();
  runPhysics();
  runUpdates();
  runTimers();
  if (audio_) audio_->setGlobalVolume(audioVolume_);
  // 9. (The render, 8, is the caller's: once per displayed frame.)
  endFrame();
  if (interpolate_ && !sceneFresh_) samplePoses();
}

void Engine::render(float alpha) {
  if (!renderer_ || !scene_) return;
  drawAlpha_ = std::clamp(std::isfinite(alpha) ? alpha : 1.0f, 0.0f, 1.0f);
  renderer_->render(renderFrame(), *scene_);
  drawAlpha_ = 1.0f;
}

void Engine::setInterpolation(bool on) {
  interpolate_ = on;
  if (on) return;
  previousPoses_.clear();
  currentPoses_.clear();
}

namespace {
// A move this long in one step is a jump (a reset, a reused copy, a respawn), not motion: the
// fastest things in play cover well under a metre a step.
constexpr float kJumpDistance = 2.0f;
constexpr float kJumpCosHalfAngle = 0.866f;  // a turn above 60 degrees in one step
}  // namespace

void Engine::samplePoses() {
  // The samples of the step before become the previous ones; slots not sampled now go stale by
  // their step number. Both lists grow together and only by doubling, so steady play allocates
  // nothing here.
  previousPoses_.swap(currentPoses_);
  for (ObjectRef r : scene_->order()) {
    const Object* o = scene_->get(r);
    if (!o || !(o->renderer || o->camera) || !scene_->activeInHierarchy(r)) continue;
    if (r.slot >= currentPoses_.size()) {
      const size_t n = std::max<size_t>(r.slot + 1, currentPoses_.size() * 2);
      currentPoses_.resize(n);
      previousPoses_.resize(n);
    }
    currentPoses_[r.slot] = PoseSample{frameCount_, r.gen, scene_->world(r)};
  }
}

double Engine::drawnTime() const {
  if (!interpolate_ || drawAlpha_ >= 1.0f) return scaledTime_;
  return scaledTime_ - (1.0 - drawAlpha_) * deltaTime_;
}

WorldPose Engine::drawnPose(ObjectRef ref) const {
  const WorldPose now = scene_->world(ref);
  if (!interpolate_ || drawAlpha_ >= 1.0f || ref.slot >= currentPoses_.size()) return now;
  const PoseSample& cur = currentPoses_[ref.slot];
  const PoseSample& prev = previousPoses_[ref.slot];
  // Only an object seen at the end of both of the last two steps has a path to draw along.
  if (cur.step != frameCount_ || cur.gen != ref.gen || prev.step + 1 != frameCount_ || prev.gen != ref.gen) return now;
  const WorldPose& a = prev.pose;
  if (glm::distance(a.position, now.position) > kJumpDistance ||
      std::abs(glm::dot(a.rotation, now.rotation)) < kJumpCosHalfAngle)
    return now;
  const float t = drawAlpha_;
  WorldPose w;
  w.position = glm::mix(a.position, now.position, t);
  w.rotation = glm::slerp(a.rotation, now.rotation, t);
  w.scale = glm::mix(a.scale, now.scale, t);
  return w;
}

void Engine::runStarts() {
  // Within a frame scene order only grows (copies made by start steps are appended and wait for the
  // next pass; removals are carried out at the frame's end), so the objects listed when the pass
  // began are the pass's snapshot.
  const std::vector<ObjectRef>& order = scene_->order();
  if (startVisitsScene_ != scene_.get() || startVisitsStructure_ != scene_->structure()) {
    startVisits_.clear();
    if (startVisits_.capacity() < order.size()) startVisits_.reserve(order.capacity());
    for (ObjectRef r : order)
      if (const Object* o = scene_->get(r); o && (!o->scripts.empty() || o->sound)) startVisits_.push_back(r);
    startVisitsScene_ = scene_.get();
    startVisitsStructure_ = scene_->structure();
  }
  const size_t count = startVisits_.size();
  updateVisits_.clear();
  if (updateVisits_.capacity() < count) updateVisits_.reserve(startVisits_.capacity());
  orderAtStarts_ = order.size();
  visitsScene_ = scene_.get();
  visitsFrame_ = frameCount_;
  // An object whose scripts have all started and have no per-frame step, with no sound, has nothing
  // left for this pass until the structure changes: it leaves the list (kept ones move up to `kept`).
  size_t kept = 0, k = 0;
  for (; k < count && scene_.get() == visitsScene_; ++k) {
    const ObjectRef r = startVisits_[k];
    Object* o = scene_->get(r);
    if (!o) continue;
    bool toStart = false, perFrame = false;
    for (const auto& s : o->scripts) {
      toStart |= !s->started;
      perFrame |= s->perFrame;
    }
    if (toStart || perFrame || o->sound) startVisits_[kept++] = r;
    if (toStart || perFrame) updateVisits_.push_back(r);
    if (!o->sound && !toStart) continue;
    const bool active = scene_->activeInHierarchy(r);
    if (o->sound && o->sound->onShow && active && !o->wasActive && audio_)
      audio_->play(o->sound->clip, o->sound->volume, audioVolume_);
    o->wasActive = active;
    if (!active) continue;
    for (size_t i = 0; i < o->scripts.size(); ++i) {
      Script& s = *o->scripts[i];
      if (s.started) continue;
      s.started = true;
      runStep(s, "Start", [&s] { s.Start(); });
      o = scene_->get(r);
      if (!o || !scene_->activeInHierarchy(r)) break;
    }
  }
  startVisits_.erase(startVisits_.begin() + static_cast<long>(kept), startVisits_.begin() + static_cast<long>(k));
}

void Engine::runPresses() {
  std::vector<QueuedPress>& presses = pressScratch_;
  presses.clear();
  presses.swap(presses_);
  for (const auto& p : presses) {
    Object* o = scene_->get(p.object);
    if (!o || !o->ui || !o->ui->hasButton || !scene_->activeInHierarchy(p.object)) continue;
    const UiElement& e = *o->ui;
    Object* target = scene_->get(e.buttonTarget);
    if (!target || e.buttonScript < 0 || e.buttonScript >= static_cast<int>(target->scripts.size())) {
      log_.error("button '" + scene_->pathOf(p.object) + "': its target object is missing");
      continue;
    }
    if (onButtonPressed) onButtonPressed(scene_->pathOf(p.object));
    // The loader found the handler: call it by its index rather than by name again.
    Script& script = *target->scripts[e.buttonScript];
    if (script.type && e.buttonMethod >= 0 && e.buttonMethod < static_cast<int>(script.type->methods.size()))
      callMethod(script, script.type->methods[e.buttonMethod], e.buttonArg);
    else callMethod(script, e.buttonHandler, e.buttonArg);
  }
}

void Engine::callMethod(Script& s, const std::string& method, std::optional<int> arg) {
  const MethodDesc* m = s.type ? s.type->method(method) : nullptr;
  if (!m) {
    log_.error(std::string(s.type ? s.type->name : "script") + " has no method '" + method + "'");
    return;
  }
  callMethod(s, *m, arg);
}

void Engine::callMethod(Script& s, const MethodDesc& method, std::optional<int> arg) {
  const MethodDesc* m = &method;
  // The step is named from the registry: `method` may live in a timer that the call itself moves
  // (a timed method that sets up another timed call).
  // One captured reference keeps the step function in std::function's own buffer: a timed call
  // then allocates nothing.
  struct Call {
    const MethodDesc* m;
    Script& s;
    std::optional<int>& arg;
  } call{m, s, arg};
  runStep(s, m->name.c_str(), [&call] { call.m->call(call.s, call.arg); });
}

void Engine::runPhysics() {
  Physics* p = physics_ ? physics_ : &nullPhysics_;
  events_.clear();
  p->step(*scene_, deltaTime_, events_);
  for (const auto& ev : events_) {
    if (ev.type == PhysicsEvent::Type::TriggerEnter && audio_) {
      // Scene-data sounds on the entry of an object of the sound's tag into a volume.
      for (auto [self, other] : {std::pair{ev.a, ev.b}, std::pair{ev.b, ev.a}}) {
        const Object* so = scene_->get(self);
        const Object* oo = scene_->get(other);
        if (so && oo && so->sound && !so->sound->onEnterOfTag.empty() && oo->tag == so->sound->onEnterOfTag)
          audio_->play(so->sound->clip, so->sound->volume, audioVolume_);
      }
    }
    deliver(ev.a, ev.b, ev.type);
    deliver(ev.b, ev.a, ev.type);
  }
}

void Engine::deliver(ObjectRef target, ObjectRef other, PhysicsEvent::Type type) {
  Object* o = scene_->get(target);
  if (!o || !scene_->activeInHierarchy(target)) return;
  for (size_t i = 0; i < o->scripts.size(); ++i) {
    Script& s = *o->scripts[i];
    switch (type) {
      case PhysicsEvent::Type::TriggerEnter: runStep(s, "OnTriggerEnter", [&] { s.OnTriggerEnter(other); }); break;
      case PhysicsEvent::Type::TriggerExit: runStep(s, "OnTriggerExit", [&] { s.OnTriggerExit(other); }); break;
      case PhysicsEvent::Type::CollisionEnter:
        runStep(s, "OnCollisionEnter", [&] { s.OnCollisionEnter(other); });
        break;
    }
    o = scene_->get(target);
    if (!o) return;
  }
}

void Engine::runUpdates() {
  // What the start pass found, and what was made since (scene order only grows within a frame).
  const std::vector<ObjectRef>& all = scene_->order();
  if (visitsScene_ == scene_.get() && visitsFrame_ == frameCount_ && all.size() >= orderAtStarts_) {
    snapshotOrder(orderSnapshot_, updateVisits_);
    orderSnapshot_.insert(orderSnapshot_.end(), all.begin() + static_cast<long>(orderAtStarts_), all.end());
  } else {
    snapshotOrder(orderSnapshot_, all);
  }
  const std::vector<ObjectRef>& order = orderSnapshot_;
  for (ObjectRef r : order) {
    Object* o = scene_->get(r);
    if (!o || !wantsUpdateVisit(*o)) continue;
    for (size_t i = 0; i < o->scripts.size(); ++i) {
      if (!scene_->activeInHierarchy(r)) break;
      Script& s = *o->scripts[i];
      if (!s.started) {
        s.started = true;
        runStep(s, "Start", [&s] { s.Start(); });
        if (!scene_->activeInHierarchy(r)) break;
      }
      if (s.perFrame) runStep(s, "Update", [&s] { s.Update(); });
      o = scene_->get(r);
      if (!o) break;
    }
  }
}

void Engine::runTimers() {
  // Timed calls due by now, in the order they were set up.
  for (size_t i = 0; i < timers_.size();) {
    Timer& t = timers_[i];
    Object* o = scene_->get(t.object);
    if (!o || o->pendingRemoval) {
      timers_.erase(timers_.begin() + static_cast<long>(i));
      continue;
    }
    int calls = 0;
    bool done = false;
    while (timers_[i].due <= scaledTime_ && calls < kMaxCallsPerFrame) {
      Timer& tt = timers_[i];
      ++calls;
      Object* obj = scene_->get(tt.object);
      if (obj && scene_->activeInHierarchy(tt.object) && tt.scriptIndex < static_cast<int>(obj->scripts.size()))
        callMethod(*obj->scripts[tt.scriptIndex], tt.method, std::nullopt);
      if (!timers_[i].repeat) {
        done = true;
        break;
      }
      timers_[i].due += timers_[i].interval;
    }
    if (done) {
      timers_.erase(timers_.begin() + static_cast<long>(i));
      continue;
    }
    if (timers_[i].due <= scaledTime_) timers_[i].due = scaledTime_ + timers_[i].interval;
    ++i;
  }
  for (size_t i = 0; i < delayed_.size();) {
    if (delayed_[i].due <= scaledTime_) {
      scene_->remove(delayed_[i].object);
      delayed_.erase(delayed_.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
}

void Engine::endFrame() {
  scene_->flushRemovals();
  if (pendingScene_) {
    const int index = *pendingScene_;
    pendingScene_.reset();
    try {
      loadSceneNow(index);
    } catch (const LoadError& e) {
      log_.error(std::string("scene load failed: ") + e.what());
    }
  }
  display_.leftHanded = preferences_.leftHanded;
  if (preferences_ != storedPreferences_) {
    writePreferences(store(), preferences_);
    storedPreferences_ = preferences_;
  }
  store().commit();
}

void Engine::loadPreferences() {
  preferences_ = readPreferences(store(), log_);
  storedPreferences_ = preferences_;
}

void Engine::destroy(ObjectRef ref, float delay) {
  if (!scene_ || !scene_->alive(ref)) return;
  if (delay <= 0.0f) {
    scene_->remove(ref);
    return;
  }
  delayed_.push_back({ref, scaledTime_ + delay});
}

ObjectRef Engine::instantiate(ObjectRef source, const glm::vec3& pos, const glm::quat& rot) {
  if (!scene_ || !scene_->alive(source)) throw PlatformError("the object to copy is missing");
  ObjectRef copy = scene_->instantiate(source, pos, rot);
  // The copy's subtree is appended to scene order: bind its scripts.
  const auto& order = scene_->order();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Object* o = scene_->get(*it);
    for (auto& s : o->scripts) {
      s->engine = this;
      s->gameObject = *it;
      s->perFrame = hasPerFrameStep(*s);
    }
    if (*it == copy) break;
  }
  return copy;
}

void Engine::invokeRepeating(Script* script, const std::string& method, float firstDelay, float interval) {
  if (interval < 0.0f || (interval > 0.0f && interval <= kMinInterval))
    throw PlatformError("repeat interval " + std::to_string(interval) + " refused for '" + method +
                        "': it must be 0 or above 0.00001 seconds");
  if (!script->type || !script->type->method(method)) throw PlatformError("no method '" + method + "' to call by name");
  Object* o = scene_->get(script->gameObject);
  if (!o) return;
  int index = 0;
  for (size_t i = 0; i < o->scripts.size(); ++i)
    if (o->scripts[i].get() == script) index = static_cast<int>(i);
  Timer t;
  t.object = script->gameObject;
  t.scriptIndex = index;
  t.method = method;
  t.due = scaledTime_ + std::max(0.0f, firstDelay);
  t.interval = interval;
  t.repeat = interval > 0.0f;
  timers_.push_back(std::move(t));
}

bool Engine::pressButton(const std::string& path) {
  if (!scene_) return false;
  ObjectRef r = scene_->findPath(path);
  const Object* o = scene_->get(r);
  if (!o || !o->ui || !o->ui->hasButton) {
    log_.warn("no button at '" + path + "'");
    return false;
  }
  presses_.push_back({r});
  return true;
}

bool Engine::pressAt(glm::vec2 px) {
  if (!scene_) return false;
  ObjectRef r = ui::hitTest(*scene_, display_, px);
  const Object* o = scene_->get(r);
  if (!o || !o->ui->hasButton) return false;  // nothing there, or a blocker such as a lock icon
  presses_.push_back({r});
  return true;
}

void Engine::updateWidgets() {
  widgets_.update(*scene_, display_, preferences_.floatingJoystick, input_, clicks_);
  for (ObjectRef r : clicks_) presses_.push_back({r});
  clicks_.clear();
}

void Engine::runStep(Script& s, const char* step, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const NullReferenceError& e) {
    reportNullReference(s, step, e);
  } catch (const PlatformError& e) {
    reportOnce(s, step, e.what(), "': ");
  } catch (const std::exception& e) {
    reportOnce(s, step, e.what(), "' failed: ");
  }
}

// A step that throws every frame would otherwise fill the log at 60 lines a second.
void Engine::reportOnce(Script& s, const char* step, const char* what, const char* joint) {
  const std::string typeName = s.type ? s.type->name : "script";
  const std::string obj = scene_->pathOf(s.gameObject);
  if (!reportedSites_.insert(typeName + "." + step + "@" + obj + ":" + what).second) return;
  log_.error(typeName + "." + step + " on '" + obj + joint + what);
}

void Engine::reportNullReference(Script& s, const char* step, const NullReferenceError& e) {
  std::string field;
  if (e.field && s.type)
    if (const FieldDesc* f = s.type->fieldAt(s, e.field)) field = f->name;
  const std::string typeName = s.type ? s.type->name : "script";
  const std::string obj = scene_->pathOf(s.gameObject);
  const std::string site = typeName + "." + step + "@" + obj + ":" + field;
  if (!reportedSites_.insert(site).second) return;
  std::string msg = "NullReferenceException in " + typeName + "." + step + " on '" + obj + "': ";
  msg += field.empty() ? e.what() : "field '" + field + "' is not set";
  log_.error(msg);
}
