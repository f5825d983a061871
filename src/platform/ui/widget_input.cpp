#include "platform/ui/widget_input.hpp"

#include <algorithm>

namespace ui {

namespace {
void letGo(UiElement& e) {
  e.pressed = false;
  e.knob = {0.0f, 0.0f};
  e.drift = {0.0f, 0.0f};  // a floating joystick goes back to its place
}
}  // namespace

WidgetInput::PointerTrack& WidgetInput::track(int id) {
  for (PointerTrack& t : tracks_)
    if (t.id == id) return t;
  tracks_.push_back({});
  tracks_.back().id = id;
  return tracks_.back();
}

void WidgetInput::update(Scene& scene, const Display& display, bool floatingJoystick, InputState& input,
                         std::vector<ObjectRef>& clicks) {
  input.uiFire = false;
  bool joystickHeld = false;
  for (const Pointer& p : input.pointers) {
    PointerTrack& t = track(p.id);
    if (p.down && !t.down) {
      t.captured = hitTest(scene, display, p.pos);
      t.origin.reset();
      if (floatingJoystick) floatJoystick(scene, display, t, p.pos);
    }
    Object* o = scene.get(t.captured);
    const bool live = o && o->ui && scene.activeInHierarchy(t.captured);
    if (live && p.down) {
      UiElement& e = *o->ui;
      e.pressed = true;
      if (!e.holdButton.empty()) input.uiFire = input.uiFire || e.holdButton == "Fire";
      // The stick's rectangle from its parents alone: it moves with a floating stick, a resize or
      // a safe area, and finding it so costs little next to laying the whole UI out.
      if (const std::optional<RectPx> rect = e.joystick ? rectOf(scene, display, t.captured) : std::nullopt) {
        const float radius = std::max(1.0f, rect->size().x * 0.5f);
        glm::vec2 d = (p.pos - t.origin.value_or(rect->center())) / radius;
        d.y = -d.y;  // screen y is down; up on the stick is forward
        const float len = glm::length(d);
        if (len > 1.0f) d /= len;
        e.knob = d;
        input.joystickHorizontal = d.x;
        input.joystickVertical = d.y;
        joystickHeld = true;
      }
    }
    if (!p.down && t.down) {
      if (live) {
        UiElement& e = *o->ui;
        letGo(e);
        // A click: released over the element it started on.
        if (e.hasButton && hitTest(scene, display, p.pos) == t.captured) clicks.push_back(t.captured);
      }
      t.captured = {};
    }
    t.down = p.down;
  }
  // A pointer the source stopped listing without reporting it up lets go of its widget (no click),
  // so a later touch that reuses its id is a fresh press rather than a drag of the old widget.
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    const int id = it->id;
    const bool listed =
        std::any_of(input.pointers.begin(), input.pointers.end(), [id](const Pointer& p) { return p.id == id; });
    if (listed) {
      ++it;
      continue;
    }
    if (Object* o = scene.get(it->captured); o && o->ui) letGo(*o->ui);
    it = tracks_.erase(it);
  }
  if (!joystickHeld) {
    input.joystickHorizontal = 0.0f;
    input.joystickVertical = 0.0f;
  }
}

// A floating joystick comes to the thumb: a touch in the joystick's half of the screen that lands
// on nothing else (or on the joystick itself) brings the joystick there, as near centred under the
// thumb as the safe frame allows, and the stick reads from where the thumb came down, so landing
// near an edge does not steer. A touch on another control (Fire, pause, a menu) is that control's.
void WidgetInput::floatJoystick(Scene& scene, const Display& display, PointerTrack& t, glm::vec2 pos) {
  if (const Object* hit = scene.get(t.captured); hit && !(hit->ui && hit->ui->joystick)) return;
  const Frame f = frameFor(display);
  const float midX = f.safe.center().x;
  forEachItem(scene, display, [&](const Item& it) {
    UiElement& e = *scene.get(it.ref)->ui;
    if (!e.joystick || e.pressed || (t.captured.isSet() && it.ref != t.captured)) return true;
    // Its place when not held (the drift is kept only while a thumb holds it).
    const glm::vec2 home = it.rect.center() - glm::vec2(e.drift.x, -e.drift.y) * f.scale;
    if ((home.x < midX) != (pos.x < midX)) return true;
    const glm::vec2 half = it.rect.size() * 0.5f;
    const glm::vec2 lo = f.safe.min + half;
    const glm::vec2 hi = glm::max(lo, f.safe.max - half);
    const glm::vec2 centre = glm::clamp(pos, lo, hi);
    e.drift = glm::vec2(centre.x - home.x, home.y - centre.y) / f.scale;
    t.captured = it.ref;
    t.origin = pos;
    return false;
  });
}

}  // namespace ui
