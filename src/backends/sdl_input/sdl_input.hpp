// Device input from SDL2: keyboard, mouse, every touch finger and game controllers (hot-plugged)
// turned into one frame's InputState. Events are fed in by the window loop; poll() hands the
// engine what they add up to.
#pragma once
#include <SDL.h>

#include <glm/glm.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "backends/sdl_input/axis_smoother.hpp"
#include "platform/input/input.hpp"

class SdlInput : public InputSource {
 public:
  SdlInput() = default;
  ~SdlInput() override;
  SdlInput(const SdlInput&) = delete;
  SdlInput& operator=(const SdlInput&) = delete;

  // Window and drawable sizes: mouse and touch positions are reported in drawable pixels, the
  // space the engine lays the UI out in.
  void setSurface(glm::vec2 windowSize, glm::vec2 drawableSize);
  // Takes one event; true when it was an input event.
  bool handleEvent(const SDL_Event& e);
  // Eases the device axes toward what is held; once per frame with the real elapsed seconds.
  void advance(float dt);
  // The window lost focus: what was held will never report its release, so let go of it all.
  void releaseAll();
  // Before SDL shuts down, which frees the controllers itself.
  void closeControllers();
  // Escape, the phone's back key and the controller's Start/Back since the last call.
  int takeBackPresses();
  // Space, Enter and the controller's A since the last call: the keys that press GO.
  int takeGoPresses();

  // A button press by path handed to the engine with the next frame's input, so a recording of
  // the frames holds it too.
  void queuePress(std::string path) { presses_.push_back(std::move(path)); }

  // Writes axes, Fire, pointers and the queued presses.
  void poll(InputFrame& frame, InputState& state) override;

 private:
  struct Touch {
    int id = 0;
    glm::vec2 pos{0.0f};
    bool down = false;     // physically held now
    bool pending = false;  // went down since the last frame: report it held at least once
  };
  struct Pad {
    float x = 0.0f, y = 0.0f;  // left stick, y down as SDL reports it
    bool fire = false;
  };

  glm::vec2 scale_{1.0f};
  glm::vec2 drawable_{540.0f, 960.0f};
  bool keys_[SDL_NUM_SCANCODES] = {};
  bool fireLatched_ = false;  // a tap of Space inside one frame still fires once
  bool padFireLatched_ = false;
  Touch mouse_;
  bool mouseKnown_ = false;
  std::map<std::pair<SDL_TouchID, SDL_FingerID>, Touch> fingers_;
  std::vector<Touch> lifted_;  // touches whose platform id came back before they were reported up
  std::map<SDL_JoystickID, Pad> pads_;
  std::map<SDL_JoystickID, SDL_GameController*> controllers_;
  AxisSmoother horizontal_;
  AxisSmoother vertical_;
  int backPresses_ = 0;
  int goPresses_ = 0;
  std::vector<std::string> presses_;

  int freeFingerId() const;
  float keyAxis(SDL_Scancode negA, SDL_Scancode negB, SDL_Scancode posA, SDL_Scancode posB) const;
  bool fireHeld() const;
};
