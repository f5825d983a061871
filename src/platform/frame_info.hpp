// What a service sees of the frame it serves, in place of the whole engine: the renderer gets
// the screen, the player's choices and where things are drawn; an input source gets the scene
// it steers and the clock.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>

#include "platform/handle.hpp"
#include "platform/preferences.hpp"
#include "platform/scene.hpp"
#include "platform/ui/ui_layout.hpp"

// Where an object is drawn this frame: its world pose, or while a window interpolates, a blend of
// its poses at the end of the last two steps.
class DrawnPoses {
 public:
  virtual WorldPose drawnPose(ObjectRef ref) const = 0;

 protected:
  ~DrawnPoses() = default;
};

struct RenderFrame {
  const ui::Display& display;
  const Preferences& preferences;
  const DrawnPoses& poses;
  // The scaled time the picture shows, so that animations keyed to time move as the poses do.
  double drawnTime = 0.0;
};

struct InputFrame {
  const Scene* scene = nullptr;  // none before the first scene
  uint64_t step = 0;             // the step about to run, counted from 1
  double scaledTime = 0.0;
  float timeScale = 1.0f;
  // A source may change it: a playback puts back the screen its pointers were recorded on.
  glm::vec2 screenSize{0.0f};
};
