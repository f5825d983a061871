#include "app/autopilot.hpp"

#include <algorithm>

#include "platform/desktop/back_key.hpp"
#include "platform/engine.hpp"

Autopilot::RouteSample Autopilot::sample(const std::vector<Waypoint>& route, float z) {
  if (route.empty()) return {};
  if (z <= route.front().z) return {route.front().x, z == route.front().z && route.front().fire};
  if (z >= route.back().z) return {route.back().x, route.back().fire};
  // First waypoint beyond z; the one before it has been passed.
  const auto after = std::upper_bound(route.begin(), route.end(), z, [](float v, const Waypoint& w) { return v < w.z; });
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

void Autopilot::pressGo(Engine& engine, InputState& state) {
  // One press, then a frame to let it take effect before looking again.
  if (lastGoPress_ && engine.frameCount() <= *lastGoPress_ + 1) return;
  if (auto path = backkey::shownButton(engine.scene(), "GOButton")) {
    state.namedPresses.push_back(std::move(*path));
    lastGoPress_ = engine.frameCount();
  }
}

void Autopilot::poll(Engine& engine, InputState& state) {
  state.deviceHorizontal = 0.0f;
  state.deviceVertical = 0.0f;
  state.deviceFire = false;
  if (!engine.hasScene()) return;
  // The round waits behind its go button with time stopped.
  if (engine.timeScale() == 0.0f) pressGo(engine, state);

  const Scene& scene = engine.scene();
  const ObjectRef ball = findBall(scene);
  if (!scene.alive(ball) || scene.route.empty()) return;
  const std::vector<Waypoint>* route = &scene.route;
  if (!std::is_sorted(route->begin(), route->end(), [](const Waypoint& a, const Waypoint& b) { return a.z < b.z; })) {
    sorted_ = scene.route;
    std::stable_sort(sorted_.begin(), sorted_.end(), [](const Waypoint& a, const Waypoint& b) { return a.z < b.z; });
    route = &sorted_;
  }
  const WorldPose pose = scene.world(ball);
  const RouteSample ahead = sample(*route, pose.position.z + tuning_.lookAhead);
  state.deviceHorizontal = steer(pose.rotation, pose.position.x, ahead.x, tuning_.gain);
  state.deviceFire = sample(*route, pose.position.z).fire;
}
