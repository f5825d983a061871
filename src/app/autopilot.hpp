// The autopilot: an input source that plays a round the way a player would. It presses the go
// button, then steers the ball along the scene's route with the device axis and holds fire where
// the route says. It only writes input; it never changes game state itself.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/handle.hpp"
#include "platform/input/input.hpp"
#include "platform/scene.hpp"

class Autopilot : public InputSource {
 public:
  struct Tuning {
    float gain = 1.5f;       // axis per unit of sideways error
    float lookAhead = 1.0f;  // steer toward the route this far ahead of the ball
  };

  struct RouteSample {
    float x = 0.0f;
    bool fire = false;
  };

  Autopilot() = default;
  explicit Autopilot(Tuning tuning) : tuning_(tuning) {}

  void poll(Engine& engine, InputState& state) override;

  // The sideways target at course position z, interpolated between the waypoints around it
  // (held flat before the first and after the last), and the fire flag of the waypoint last
  // passed. `route` is sorted by z; an empty route gives x 0 and no fire.
  static RouteSample sample(const std::vector<Waypoint>& route, float z);
  // Device "Horizontal" that moves a ball with world rotation `rotation` at world x `ballX`
  // toward world x `targetX`: the sideways error is taken into the ball's own right axis, so a
  // ball turned around steers the other way; clamped to [-1, 1].
  static float steer(const glm::quat& rotation, float ballX, float targetX, float gain);

 private:
  Tuning tuning_;
  ObjectRef ball_;
  const Scene* ballScene_ = nullptr;
  std::optional<uint64_t> lastGoPress_;
  std::vector<Waypoint> sorted_;

  ObjectRef findBall(const Scene& scene);
  void pressGo(Engine& engine, InputState& state);
};
