#include "platform/ui/ui_layout.hpp"

#include <algorithm>
#include <cmath>

namespace ui {

Frame frameFor(const Display& d) {
  Frame f;
  const glm::vec2 size = glm::max(d.size, glm::vec2(1.0f));
  f.pxPerDp = std::max(0.01f, d.pxPerDp());
  const Insets& in = d.safeArea;
  // Insets wider than the window (a window dragged very small) leave a sliver, never a negative box.
  RectPx safe;
  safe.min = glm::clamp(glm::vec2(in.left, in.top) * f.pxPerDp, glm::vec2(0.0f), size - 1.0f);
  safe.max = glm::clamp(size - glm::vec2(in.right, in.bottom) * f.pxPerDp, safe.min + 1.0f, size);
  const glm::vec2 room = safe.size();
  const float width = std::min(room.x, room.y * kColumnAspect);
  // Whole pixels, so the 3D view's viewport and the UI share the column's edges exactly.
  const float left = std::round(safe.center().x - width * 0.5f);
  const float right = std::max(left + 1.0f, std::round(safe.center().x + width * 0.5f));
  f.column = {{left, 0.0f}, {right, size.y}};
  f.safe = {{std::max(left, safe.min.x), safe.min.y}, {std::min(right, safe.max.x), safe.max.y}};
  const glm::vec2 span = f.safe.size();
  f.scale = std::max(0.0001f, std::min(span.x / kDesign.x, span.y / kDesign.y));
  return f;
}

float canvasScale(glm::vec2 screen) { return frameFor(Display::window(screen)).scale; }

bool takesHits(const UiElement& e) { return e.raycast || e.hasButton || e.joystick || !e.holdButton.empty(); }

namespace {

// Rectangles are computed in layout units with y up from the safe frame's bottom-left corner, then
// turned into pixels.
struct RectUnits {
  glm::vec2 min, max;
};

// The same rectangle on the other side of its parent: anchors, pivot and offset mirrored in x.
UiRect mirrored(UiRect r) {
  const float anchorMin = r.anchorMin.x;
  r.anchorMin.x = 1.0f - r.anchorMax.x;
  r.anchorMax.x = 1.0f - anchorMin;
  r.pivot.x = 1.0f - r.pivot.x;
  r.offset.x = -r.offset.x;
  return r;
}

// Where an element goes, given where its parent went.
struct Placer {
  const Frame& frame;
  RectUnits canvas;
  bool leftHanded = false;

  RectPx toPx(const RectUnits& u) const {
    const float s = frame.scale;
    return {{frame.safe.min.x + u.min.x * s, frame.safe.max.y - u.max.y * s},
            {frame.safe.min.x + u.max.x * s, frame.safe.max.y - u.min.y * s}};
  }

  // A visible layer over the whole safe frame: it reaches the screen's edges.
  bool isBackdrop(const UiElement& e, const RectUnits& r) const {
    const float tol = 0.5f;
    return e.hasImage && e.color.a > 0.0f && std::abs(r.min.x - canvas.min.x) < tol &&
           std::abs(r.min.y - canvas.min.y) < tol && std::abs(r.max.x - canvas.max.x) < tol &&
           std::abs(r.max.y - canvas.max.y) < tol;
  }

  RectUnits place(const UiElement& ui, const RectUnits& parent) const {
    const UiRect r = leftHanded && ui.handed ? mirrored(ui.rect) : ui.rect;
    const glm::vec2 span = parent.max - parent.min;
    const glm::vec2 aMin = parent.min + span * r.anchorMin;
    const glm::vec2 aMax = parent.min + span * r.anchorMax;
    const glm::vec2 size = (aMax - aMin) + r.size;
    const glm::vec2 pivotPos = aMin + (aMax - aMin) * r.pivot + r.offset + ui.drift;
    RectUnits mine;
    mine.min = pivotPos - size * r.pivot;
    mine.max = mine.min + size;
    return mine;
  }

  RectPx pixels(const UiElement& ui, const RectUnits& mine) const {
    return isBackdrop(ui, mine) ? frame.column : toPx(mine);
  }

  static Placer on(const Frame& f, const Display& d) {
    return {f, {{0.0f, 0.0f}, f.safe.size() / f.scale}, d.leftHanded};
  }

  // An object's rectangle in layout units (its parent's when it has no UI), from the root down;
  // false when layout does not reach it.
  bool unitsOf(const Scene& scene, ObjectRef ref, RectUnits& out, const UiElement*& ui) const {
    const Object* o = scene.get(ref);
    if (!o || !o->activeSelf || o->isTemplate) return false;
    RectUnits parent = canvas;
    const UiElement* parentUi = nullptr;  // not needed: only its rectangle places this one
    if (o->transform.parent.isSet() && !unitsOf(scene, o->transform.parent, parent, parentUi)) return false;
    ui = o->ui ? &*o->ui : nullptr;
    out = ui ? place(*ui, parent) : parent;
    return true;
  }
};

struct Walk {
  const Scene& scene;
  Placer placer;
  ItemVisitor& visitor;

  // False once the visitor has had enough.
  bool visit(ObjectRef ref, const RectUnits& parent, int depth) {
    const Object* o = scene.get(ref);
    if (!o || !o->activeSelf || o->isTemplate) return true;
    RectUnits mine = parent;
    if (o->ui) {
      mine = placer.place(*o->ui, parent);
      if (!visitor.visit({ref, placer.pixels(*o->ui, mine), depth})) return false;
    }
    for (ObjectRef c : o->children)
      if (!visit(c, mine, depth + 1)) return false;
    return true;
  }
};

}  // namespace

void layout(const Scene& scene, const Display& display, ItemVisitor& visitor) {
  const Frame f = frameFor(display);
  Walk walk{scene, Placer::on(f, display), visitor};
  for (ObjectRef r : scene.order()) {
    const Object* o = scene.get(r);
    if (o && !o->transform.parent.isSet() && !walk.visit(r, walk.placer.canvas, 0)) return;
  }
}

void layout(const Scene& scene, const Display& display, std::vector<Item>& out) {
  out.clear();
  forEachItem(scene, display, [&out](const Item& it) {
    out.push_back(it);
    return true;
  });
}

std::optional<RectPx> rectOf(const Scene& scene, const Display& display, ObjectRef ref) {
  const Frame f = frameFor(display);
  const Placer placer = Placer::on(f, display);
  RectUnits mine;
  const UiElement* ui = nullptr;
  if (!placer.unitsOf(scene, ref, mine, ui) || !ui) return std::nullopt;
  return placer.pixels(*ui, mine);
}

// The topmost is the last in draw order: every element is looked at, none of them kept.
ObjectRef hitTest(const Scene& scene, const Display& display, glm::vec2 p) {
  ObjectRef top;
  forEachItem(scene, display, [&](const Item& it) {
    const Object* o = scene.get(it.ref);
    if (o && o->ui && takesHits(*o->ui) && it.rect.contains(p)) top = it.ref;
    return true;
  });
  return top;
}

}  // namespace ui
