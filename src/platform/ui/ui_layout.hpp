// Lays out the scene's UI elements from the 1080x1920 portrait reference to a window, and finds
// the element under a point.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/scene.hpp"

namespace ui {

inline constexpr glm::vec2 kReference{1080.0f, 1920.0f};

// Pixel rectangle, y down from the window's top-left corner.
struct RectPx {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  glm::vec2 size() const { return max - min; }
};

struct Item {
  ObjectRef ref;
  RectPx rect;
  int depth = 0;
};

// Reference units to pixels: the reference fits inside the window.
float canvasScale(glm::vec2 screen);
// Active UI elements in draw order (parents before children, earlier siblings first).
void layout(const Scene& scene, glm::vec2 screen, std::vector<Item>& out);
// The topmost active element under `p` that takes hits, or an unset handle.
ObjectRef hitTest(const Scene& scene, glm::vec2 screen, glm::vec2 p);
// Whether an element takes hits: buttons, joysticks, held buttons, or raycast set.
bool takesHits(const UiElement& e);

}  // namespace ui
