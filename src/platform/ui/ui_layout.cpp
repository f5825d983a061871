#include "platform/ui/ui_layout.hpp"

#include <algorithm>

namespace ui {

float canvasScale(glm::vec2 screen) {
  return std::max(0.0001f, std::min(screen.x / kReference.x, screen.y / kReference.y));
}

bool takesHits(const UiElement& e) { return e.raycast || e.hasButton || e.joystick || !e.holdButton.empty(); }

namespace {

// Rectangles are computed in reference units with y up, then flipped to pixels.
struct RectRef {
  glm::vec2 min, max;
};

void walk(const Scene& scene, ObjectRef ref, const RectRef& parent, int depth, float scale, glm::vec2 screen,
          std::vector<Item>& out) {
  const Object* o = scene.get(ref);
  if (!o || !o->activeSelf || o->isTemplate) return;
  RectRef mine = parent;
  if (o->ui) {
    const UiRect& r = o->ui->rect;
    const glm::vec2 span = parent.max - parent.min;
    const glm::vec2 aMin = parent.min + span * r.anchorMin;
    const glm::vec2 aMax = parent.min + span * r.anchorMax;
    const glm::vec2 size = (aMax - aMin) + r.size;
    const glm::vec2 pivotPos = aMin + (aMax - aMin) * r.pivot + r.offset;
    mine.min = pivotPos - size * r.pivot;
    mine.max = mine.min + size;
    RectPx px;
    px.min = {mine.min.x * scale, screen.y - mine.max.y * scale};
    px.max = {mine.max.x * scale, screen.y - mine.min.y * scale};
    out.push_back({ref, px, depth});
  }
  for (ObjectRef c : o->children) walk(scene, c, mine, depth + 1, scale, screen, out);
}

}  // namespace

void layout(const Scene& scene, glm::vec2 screen, std::vector<Item>& out) {
  out.clear();
  const float s = canvasScale(screen);
  const RectRef canvas{{0.0f, 0.0f}, screen / s};
  for (ObjectRef r : scene.order()) {
    const Object* o = scene.get(r);
    if (o && !o->transform.parent.isSet()) walk(scene, r, canvas, 0, s, screen, out);
  }
}

ObjectRef hitTest(const Scene& scene, glm::vec2 screen, glm::vec2 p) {
  std::vector<Item> items;
  layout(scene, screen, items);
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const Object* o = scene.get(it->ref);
    if (o && o->ui && takesHits(*o->ui) && it->rect.contains(p)) return it->ref;
  }
  return {};
}

}  // namespace ui
