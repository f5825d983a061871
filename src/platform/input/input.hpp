// The input state of one frame, written by an input source (SDL devices, a recording, a script)
// before the engine runs the frame.
#pragma once
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

struct Pointer {
  int id = 0;           // mouse 0, touch fingers from 1
  glm::vec2 pos{0.0f};  // window pixels, y down
  bool down = false;    // held this frame
};

struct InputState {
  // Device axes, already smoothed by the source, in [-1, 1].
  float deviceHorizontal = 0.0f;
  float deviceVertical = 0.0f;
  // Held from a device (Space, controller A) in addition to the on-screen button.
  bool deviceFire = false;
  std::vector<Pointer> pointers;
  // Presses by name queued by the source (tests, recordings, the autopilot).
  std::vector<std::string> namedPresses;

  // Derived by the engine's UI step from the pointers and the widgets.
  float joystickHorizontal = 0.0f;
  float joystickVertical = 0.0f;
  bool uiFire = false;

  float axis(std::string_view name) const {
    if (name == "Horizontal") return deviceHorizontal;
    if (name == "Vertical") return deviceVertical;
    return 0.0f;
  }
  float joystickAxis(std::string_view name) const {
    if (name == "Horizontal") return joystickHorizontal;
    if (name == "Vertical") return joystickVertical;
    return 0.0f;
  }
  // Set by the engine while time stands still: nothing may fire then, whoever holds the button.
  bool fireSuspended = false;
  bool buttonHeld(std::string_view name) const { return name == "Fire" && !fireSuspended && (uiFire || deviceFire); }
};

struct InputFrame;

// Fills the input state each frame.
class InputSource {
 public:
  virtual ~InputSource() = default;
  virtual void poll(InputFrame& frame, InputState& state) = 0;
};
