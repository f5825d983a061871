#include "app/autopilot.hpp"

#include <algorithm>
#include <cmath>
#include <random>

#include "app/back_key.hpp"
#include "platform/engine.hpp"

void registerRoute(ScriptRegistry& registry) {
  registry.section(kRouteKey, [](const nlohmann::json& v) -> std::any {
    if (!v.is_array()) throw SectionError("", "expected an array of waypoints");
    Route route;
    for (size_t i = 0; i < v.size(); ++i) {
      const std::string at = "/" + std::to_string(i);
      if (!v[i].is_object()) throw SectionError(at, "expected an object");
      Waypoint p;
      for (auto& [k, x] : v[i].items()) {
        try {
          if (k == "z") registry_detail::setFloat(p.z, x);
          else if (k == "x") registry_detail::setFloat(p.x, x);
          else if (k == "fire") registry_detail::setBool(p.fire, x);
          else throw SectionError(at + "/" + k, "unknown key '" + k + "'");
        } catch (const SectionError&) {
          throw;
        } catch (const std::invalid_argument& e) {
          throw SectionError(at + "/" + k, e.what());
        }
      }
      route.push_back(p);
    }
    return route;
  });
}

const Route* routeOf(const Scene& scene) { return scene.section<Route>(kRouteKey); }

Autopilot::RouteSample Autopilot::sample(const std::vector<Waypoint>& route, float z) {
  if (route.empty()) return {};
  if (z <= route.front().z) return {route.front().x, z == route.front().z && route.front().fire};
  if (z >= route.back().z) return {route.back().x, route.back().fire};
  // First waypoint beyond z; the one before it has been passed.
  const auto after =
      std::upper_bound(route.begin(), route.end(), z, [](float v, const Waypoint& w) { return v < w.z; });
  const Waypoint& a = *(after - 1);
  const Waypoint& b = *after;
  const float span = b.z - a.z;
  const float t = span > 0.0f ? (z - a.z) / span : 1.0f;
  return {a.x + (b.x - a.x) * t, a.fire};
}

float Autopilot::steer(const glm::quat& rotation, float ballX, float targetX, float gain) {
  // How far a unit of "Horizontal" moves the ball along world x: negative when it faces back.
  const float alongX = (rotation * glm::vec3(1.0f, 0.0f, 0.0f)).x;
  return std::clamp(gain * (targetX - ballX) * alongX, -1.0f, 1.0f);
}

ObjectRef Autopilot::findBall(const Scene& scene) {
  const Object* cached = scene.get(ball_);
  if (ballScene_ == &scene && cached && cached->tag == "Player") return ball_;
  ball_ = {};
  ballScene_ = &scene;
  for (ObjectRef r : scene.order()) {
    const Object* o = scene.get(r);
    if (o && o->tag == "Player" && scene.activeInHierarchy(r)) {
      ball_ = r;
      break;
    }
  }
  return ball_;
}

void Autopilot::pressGo(const InputFrame& frame, InputState& state) {
  // One press, then a frame to let it take effect before looking again.
  if (lastGoPress_ && frame.step <= *lastGoPress_ + 1) return;
  if (auto path = backkey::shownButton(*frame.scene, "GOButton")) {
    state.namedPresses.push_back(std::move(*path));
    lastGoPress_ = frame.step;
  }
}

void Autopilot::seedWaves() {
  std::mt19937 rng(tuning_.seed);
  std::uniform_real_distribution<float> period(2.5f, 7.0f);
  std::uniform_real_distribution<float> phase(0.0f, 6.2831853f);
  for (auto& axis : waves_) {
    axis[0] = 6.2831853f / period(rng);
    axis[1] = 6.2831853f / period(rng);
    axis[2] = phase(rng);
    axis[3] = phase(rng);
  }
}

float Autopilot::wander(int axis, double seconds) const {
  if (tuning_.drift == 0.0f) return 0.0f;
  const float* w = waves_[axis];
  const float t = float(seconds);
  return tuning_.drift * (0.6f * std::sin(w[0] * t + w[2]) + 0.4f * std::sin(w[1] * t + w[3]));
}

void Autopilot::remember(const Command& c) {
  commandHead_ = (commandHead_ + 1) % kCommands;
  commands_[commandHead_] = c;
  commandCount_ = std::min(commandCount_ + 1, kCommands);
}

// The newest command at least the reaction time old; nothing before the first one is due.
Autopilot::Command Autopilot::delayed(double now) const {
  for (size_t i = 0; i < commandCount_; ++i) {
    const Command& c = commands_[(commandHead_ + kCommands - i) % kCommands];
    if (c.at <= now - tuning_.reaction + 1e-9) return c;
  }
  return {};
}

void Autopilot::poll(InputFrame& frame, InputState& state) {
  state.deviceHorizontal = 0.0f;
  state.deviceVertical = 0.0f;
  state.deviceFire = false;
  if (tuning_.thumb) {
    state.pointers.clear();
    state.pointers.reserve(2);  // both fingers, from the first poll, so a landing does not allocate
  }
  const std::optional<Command> c = command(frame, state);
  if (!c) {
    if (tuning_.thumb) liftFingers(state);
    return;
  }
  if (tuning_.thumb && touch(frame, state, c->horizontal, c->vertical, c->fire)) return;
  state.deviceHorizontal = c->horizontal;
  state.deviceVertical = c->vertical;
  state.deviceFire = c->fire;
}

std::optional<Autopilot::Command> Autopilot::command(const InputFrame& frame, InputState& state) {
  if (!frame.scene) return std::nullopt;
  // The round waits behind its go button with time stopped.
  if (frame.timeScale == 0.0f) pressGo(frame, state);

  const Scene& scene = *frame.scene;
  if (ballScene_ != &scene) {
    commandCount_ = 0;
    placeUnderCamera_.reset();
    lastSeen_.reset();
    lastPlace_.reset();
    velocity_ = glm::vec3(0.0f);
    placeVelocity_ = 0.0f;
    seedWaves();
    // The new scene's widgets start untouched.
    stickFinger_.down = fireFinger_.down = false;
  }
  const ObjectRef ball = findBall(scene);
  const Route* route = routeOf(scene);
  if (!scene.alive(ball) || !route || route->empty()) return std::nullopt;
  if (!std::is_sorted(route->begin(), route->end(), [](const Waypoint& a, const Waypoint& b) { return a.z < b.z; })) {
    sorted_ = *route;
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const Waypoint& a, const Waypoint& b) { return a.z < b.z; });
    route = &sorted_;
  }
  const WorldPose pose = scene.world(ball);
  const double seconds = frame.scaledTime;
  // A late hand steers for where the ball will be when the stick has moved, guessed from how it
  // moves now; without a delay that is where it is.
  if (lastSeen_ && seconds > lastSeenAt_ + 1e-6)
    velocity_ = (pose.position - *lastSeen_) / float(seconds - lastSeenAt_);
  if (!lastSeen_ || seconds > lastSeenAt_ + 1e-6) {
    lastSeen_ = pose.position;
    lastSeenAt_ = seconds;
  }
  const glm::vec3 at = pose.position + velocity_ * tuning_.reaction;
  const RouteSample ahead = sample(*route, at.z + tuning_.lookAhead);
  Command now{seconds, steer(pose.rotation, at.x, ahead.x, tuning_.gain), 0.0f, sample(*route, pose.position.z).fire};
  // Whirled round by a turning platform the stick is held still: steering in a spinning frame
  // would only throw the ball about.
  const glm::vec3 heading = pose.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
  if (heading.z < 0.95f) now.horizontal = 0.0f;
  if (tuning_.pace != 0.0f && heading.z >= 0.95f) {
    // Keep the ball where it was under the camera, within some slack.
    for (ObjectRef r : scene.order()) {
      const Object* o = scene.get(r);
      if (!o || !o->camera || !scene.activeInHierarchy(r)) continue;
      const float seen = pose.position.z - scene.world(r).position.z;
      if (!placeUnderCamera_) placeUnderCamera_ = seen;
      if (lastPlace_ && seconds > lastPlaceAt_ + 1e-6)
        placeVelocity_ = (seen - *lastPlace_) / float(seconds - lastPlaceAt_);
      if (!lastPlace_ || seconds > lastPlaceAt_ + 1e-6) {
        lastPlace_ = seen;
        lastPlaceAt_ = seconds;
      }
      const float place = seen + placeVelocity_ * tuning_.reaction;
      const float off = place - *placeUnderCamera_;
      const float over = std::abs(off) > tuning_.paceSlack ? off - std::copysign(tuning_.paceSlack, off) : 0.0f;
      now.vertical = std::clamp(-tuning_.pace * over, -1.0f, 1.0f);
      break;
    }
  }
  if (tuning_.reaction <= 0.0f && tuning_.drift == 0.0f) return now;
  remember(now);
  Command late = delayed(now.at);
  late.horizontal = std::clamp(late.horizontal + wander(0, now.at), -1.0f, 1.0f);
  late.vertical = std::clamp(late.vertical + wander(1, now.at), -1.0f, 1.0f);
  return late;
}

// Each finger comes down on its widget's centre, and only where a press would reach that widget
// (a veil or a dialog over it would take the touch); the stick's finger then moves to its centre
// plus the deflection times the stick's radius, as the widget reads it. With time stopped (the go
// button, a pause) the fingers are off the screen.
bool Autopilot::touch(const InputFrame& frame, InputState& state, float horizontal, float vertical, bool fire) {
  if (frame.timeScale == 0.0f) {
    liftFingers(state);
    return true;
  }
  const Scene& scene = *frame.scene;
  const ui::Display display = display_ ? *display_ : ui::Display::window(frame.screenSize);
  // A finger that holds nothing (its widget hidden, moved away as it landed) is lifted for a frame
  // before it lands again: a pointer held down all along is a drag of whatever it first took.
  bool lifted[2] = {false, false};
  for (auto [f, id] : {std::pair{&stickFinger_, kStickFinger}, std::pair{&fireFinger_, kFireFinger}}) {
    const Object* o = scene.get(f->widget);
    if (!f->down || (o && o->ui && o->ui->pressed && scene.activeInHierarchy(f->widget))) continue;
    state.pointers.push_back({id, f->origin, false});
    f->down = false;
    lifted[id - kStickFinger] = true;
  }
  const auto land = [&](Finger& f, const ui::Item& it) {
    const glm::vec2 centre = it.rect.center();
    if (lifted[&f == &stickFinger_ ? 0 : 1] || ui::hitTest(scene, display, centre) != it.ref) return false;
    f = {true, centre, std::max(1.0f, it.rect.size().x * 0.5f), it.ref};
    return true;
  };
  // Where the widgets are matters only to a finger about to land.
  std::optional<ui::Item> stick, fireButton;
  if (!stickFinger_.down || (fire && !fireFinger_.down)) {
    ui::forEachItem(scene, display, [&](const ui::Item& it) {
      const UiElement& e = *scene.get(it.ref)->ui;
      if (e.joystick && !stick) stick = it;
      if (e.holdButton == "Fire" && !fireButton) fireButton = it;
      return !stick || !fireButton;
    });
  }
  const bool held = stickFinger_.down;
  if (!held && (!stick || !land(stickFinger_, *stick))) {
    liftFingers(state);
    return false;
  }
  // The thumb lands on the centre (a floating stick comes to where it lands) and drags from the
  // next frame. Screen y runs down, the stick's forward axis up.
  const glm::vec2 drag = held ? glm::vec2(horizontal, -vertical) * stickFinger_.radius : glm::vec2(0.0f);
  state.pointers.push_back({kStickFinger, stickFinger_.origin + drag, true});
  if (fire && (fireFinger_.down || (fireButton && land(fireFinger_, *fireButton)))) {
    state.pointers.push_back({kFireFinger, fireFinger_.origin, true});
  } else if (fireFinger_.down) {
    state.pointers.push_back({kFireFinger, fireFinger_.origin, false});
    fireFinger_.down = false;
  } else {
    state.deviceFire = fire;  // no Fire on the screen to touch
  }
  return true;
}

// Fingers on the screen are reported up once, where they came down.
void Autopilot::liftFingers(InputState& state) {
  for (auto [f, id] : {std::pair{&stickFinger_, kStickFinger}, std::pair{&fireFinger_, kFireFinger}}) {
    if (f->down) state.pointers.push_back({id, f->origin, false});
    f->down = false;
  }
}
