// What the frame's pointers do to the UI's widgets: each pointer is captured by the element it came
// down on; a held joystick reads its deflection, a held button holds its input ("Fire"), and a
// release over the element it began on is a click. A floating joystick comes to the thumb.
#pragma once
#include <map>
#include <optional>
#include <vector>

#include "platform/input/input.hpp"
#include "platform/scene.hpp"
#include "platform/ui/ui_layout.hpp"

namespace ui {

class WidgetInput {
 public:
  // Updates the widgets of `scene` from `input.pointers`, writes the joystick axes and uiFire into
  // `input`, and appends the buttons clicked to `clicks`, in the order they were released.
  void update(Scene& scene, const Display& display, bool floatingJoystick, InputState& input,
              std::vector<ObjectRef>& clicks);
  // A new scene: no pointer holds anything.
  void reset() { tracks_.clear(); }

 private:
  struct PointerTrack {
    bool down = false;
    ObjectRef captured;
    // Where a floating joystick's thumb came down: the stick reads from here.
    std::optional<glm::vec2> origin;
  };
  std::map<int, PointerTrack> tracks_;
  std::vector<Item> items_;  // kept between frames so that holding the joystick does not allocate

  void floatJoystick(Scene& scene, const Display& display, PointerTrack& t, glm::vec2 pos);
};

}  // namespace ui
