// The autopilot: an input source that plays a round the way a player would. It presses the go
// button, then steers the ball along the scene's route with the device axis and holds fire where
// the route says. It only writes input; it never changes game state itself. Tuned as a human
// (`Tuning::human`), its hand drifts slowly on both axes, it reacts a moment late, and it keeps
// the ball level with the camera with the stick's forward axis, as a player keeps it in view.
// With a thumb (`Tuning::thumb`) it steers as a phone player does instead: a finger held on the
// on-screen joystick and dragged to the deflection, a second finger on Fire, so the touch path
// (widget input, the knob, the HUD drawing it) runs as in play.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/handle.hpp"
#include "platform/input/input.hpp"
#include "platform/registry.hpp"
#include "platform/scene.hpp"
#include "platform/ui/ui_layout.hpp"

// A point of the autopilot's route: at course position `z` steer toward sideways `x`.
struct Waypoint {
  float z = 0.0f;
  float x = 0.0f;
  bool fire = false;
};
using Route = std::vector<Waypoint>;

// The route is scene data under this top-level key, read by the reader registerRoute adds.
inline constexpr const char* kRouteKey = "route";
void registerRoute(ScriptRegistry& registry);
// The scene's route; null for a scene without one.
const Route* routeOf(const Scene& scene);

class Autopilot : public InputSource {
 public:
  struct Tuning {
    float gain = 1.5f;       // axis per unit of sideways error
    float lookAhead = 1.0f;  // steer toward the route this far ahead of the ball
    float drift = 0.0f;      // peak of the hand's slow wander added to each axis
    float reaction = 0.0f;   // seconds between seeing the ball and the stick following
    float pace = 0.0f;       // forward axis per unit the ball strays from its place under the camera
    float paceSlack = 1.0f;  // units it may stray before the hand corrects
    uint32_t seed = 0;       // picks the wander
    bool thumb = false;      // steer by dragging the on-screen joystick, fire by touching Fire

    // A player: a wander of 0.2 on each stick axis, 0.15 s late, keeping the ball in view. A late
    // hand steers more gently and further ahead, or it overshoots and swings from side to side.
    static Tuning human(uint32_t seed) {
      Tuning t;
      t.gain = 0.55f;
      t.lookAhead = 2.5f;
      t.drift = 0.2f;
      t.reaction = 0.15f;
      t.pace = 0.6f;
      t.seed = seed;
      return t;
    }
  };

  struct RouteSample {
    float x = 0.0f;
    bool fire = false;
  };

  Autopilot() = default;
  // A thumb finds the widgets where `display` lays them out (the engine's, with its safe area and
  // handedness); without one, on a plain window of the frame's screen size.
  explicit Autopilot(Tuning tuning, const ui::Display* display = nullptr) : tuning_(tuning), display_(display) {}

  void poll(InputFrame& frame, InputState& state) override;

  // The sideways target at course position z, interpolated between the waypoints around it
  // (held flat before the first and after the last), and the fire flag of the waypoint last
  // passed. `route` is sorted by z; an empty route gives x 0 and no fire.
  static RouteSample sample(const std::vector<Waypoint>& route, float z);
  // Device "Horizontal" that moves a ball with world rotation `rotation` at world x `ballX`
  // toward world x `targetX`: the sideways error is taken into the ball's own right axis, so a
  // ball turned around steers the other way; clamped to [-1, 1].
  static float steer(const glm::quat& rotation, float ballX, float targetX, float gain);
  // The hand's wander on one axis (0 horizontal, 1 vertical) at `seconds` of play: a slow sum of
  // two seeded waves, within [-drift, drift].
  float wander(int axis, double seconds) const;

 private:
  Tuning tuning_;
  ObjectRef ball_;
  const Scene* ballScene_ = nullptr;
  std::optional<uint64_t> lastGoPress_;
  std::vector<Waypoint> sorted_;
  // What the hand was told, kept for the reaction delay: a fixed ring, so steady frames do not
  // allocate.
  struct Command {
    double at = 0.0;
    float horizontal = 0.0f;
    float vertical = 0.0f;
    bool fire = false;
  };
  static constexpr size_t kCommands = 128;
  Command commands_[kCommands] = {};
  size_t commandCount_ = 0;
  size_t commandHead_ = 0;
  std::optional<float> placeUnderCamera_;  // the ball's z less the camera's when play began
  // Last sight of the ball, for the late hand's guess of where it will be once the stick moves.
  std::optional<glm::vec3> lastSeen_;
  std::optional<float> lastPlace_;
  double lastSeenAt_ = 0.0;
  double lastPlaceAt_ = 0.0;
  glm::vec3 velocity_{0.0f};
  float placeVelocity_ = 0.0f;
  float waves_[2][4] = {};  // per axis: two angular speeds and two phases
  // A finger of the thumb mode: where it came down (the stick reads from there), the stick's reach
  // in pixels, and the widget it holds.
  struct Finger {
    bool down = false;
    glm::vec2 origin{0.0f};
    float radius = 1.0f;
    ObjectRef widget;
  };
  const ui::Display* display_ = nullptr;
  Finger stickFinger_, fireFinger_;

  static constexpr int kStickFinger = 1;  // touch fingers count from 1
  static constexpr int kFireFinger = 2;

  // What the hand does this frame (presses the go button on the way), or nothing to do.
  std::optional<Command> command(const InputFrame& frame, InputState& state);
  void seedWaves();
  void remember(const Command& c);
  Command delayed(double now) const;

  ObjectRef findBall(const Scene& scene);
  void pressGo(const InputFrame& frame, InputState& state);
  // Writes the frame's fingers for a stick deflection and a fire hold; false when there is no
  // joystick to touch, so the device axis steers instead.
  bool touch(const InputFrame& frame, InputState& state, float horizontal, float vertical, bool fire);
  void liftFingers(InputState& state);
};
