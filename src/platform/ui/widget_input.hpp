// What the frame's pointers do to the UI's widgets: each pointer is captured by the element it came
// down on; a held joystick reads its deflection, a held button holds its input ("Fire"), and a
// release over the element it began on is a click. A floating joystick comes to the thumb.
#pragma once
#include <optional>
#include <vector>

#include "platform/input/input.hpp"
#include "platform/scene.hpp"
#include "platform/ui/ui_layout.hpp"

namespace ui {

class WidgetInput {
 public:
  WidgetInput() { tracks_.reserve(kTracks); }
  // Updates the widgets of `scene` from `input.pointers`, writes the joystick axes and uiFire into
  // `input`, and appends the buttons clicked to `clicks`, in the order they were released.
  void update(Scene& scene, const Display& display, bool floatingJoystick, InputState& input,
              std::vector<ObjectRef>& clicks);
  // A new scene: no pointer holds anything.
  void reset() { tracks_.clear(); }

 private:
  struct PointerTrack {
    int id = 0;
    bool down = false;
    ObjectRef captured;
    // Where a floating joystick's thumb came down: the stick reads from here.
    std::optional<glm::vec2> origin;
  };
  // A few fingers at most, so a flat list kept between frames: a finger landing or lifting does
  // not allocate (more pointers than it was made for only grow it).
  static constexpr size_t kTracks = 10;
  std::vector<PointerTrack> tracks_;

  PointerTrack& track(int id);
  void floatJoystick(Scene& scene, const Display& display, PointerTrack& t, glm::vec2 pos);
};

}  // namespace ui
