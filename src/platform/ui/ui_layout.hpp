// Lays out the scene's UI elements in a display's portrait column, clear of its safe areas, and
// finds the element under a point.
//
// Units: scene rectangles are in layout units, 3 to the dp at the design size. The layouts are made
// for a 1080x1800-unit box, a 360x600 dp safe area (the smallest phone the game is made for, 360x640
// dp less its status and gesture bars). A larger safe area scales the UI up in proportion (by the
// smaller of its width and height ratios); so a 144-unit button is at least 48 dp on every screen
// whose safe area is at least 360x600 dp, and a smaller screen shrinks the UI rather than cut it off.
//
// Column: the game is portrait. A window wider than 3:4 (after the safe areas) shows a 3:4 column
// centred in it, the 3D view and the UI alike; outside it is bare.
//
// Safe areas: the UI lays out inside the column less the safe areas. A layer that fills the whole
// safe frame with a visible image (a backdrop, a dialog's veil) is drawn, and takes hits, over the
// bars as well, so the screen has no bare stripes; its children stay inside the safe frame.
#pragma once
#include <glm/glm.hpp>
#include <optional>
#include <vector>

#include "platform/scene.hpp"

namespace ui {

inline constexpr glm::vec2 kDesign{1080.0f, 1800.0f};  // layout units
inline constexpr float kUnitsPerDp = 3.0f;             // at the design size
inline constexpr float kColumnAspect = 0.75f;          // widest column, width over height
inline constexpr float kBaseDpi = 160.0f;              // one pixel per dp

// Edges kept clear of the UI, in dp.
struct Insets {
  float top = 0.0f, bottom = 0.0f, left = 0.0f, right = 0.0f;
  bool operator==(const Insets&) const = default;
};

// What a phone reserves when nothing says otherwise: its status bar and its gesture bar.
inline constexpr Insets kPhoneSafeArea{24.0f, 16.0f, 0.0f, 0.0f};

// The screen the UI is laid out for.
struct Display {
  glm::vec2 size{540.0f, 960.0f};  // drawable pixels
  float dpi = kBaseDpi;
  Insets safeArea;          // dp
  bool leftHanded = false;  // elements marked "handed" are mirrored left to right
  float pxPerDp() const { return dpi / kBaseDpi; }
  // A desktop window of this size: one pixel to the dp, no safe areas.
  static Display window(glm::vec2 px) {
    Display d;
    d.size = px;
    return d;
  }
};

// Pixel rectangle, y down from the window's top-left corner.
struct RectPx {
  glm::vec2 min{0.0f};
  glm::vec2 max{0.0f};
  bool contains(glm::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  glm::vec2 center() const { return (min + max) * 0.5f; }
  glm::vec2 size() const { return max - min; }
};

// Where things go on a display.
struct Frame {
  RectPx column;       // the portrait column, full height: the 3D view and backdrops
  RectPx safe;         // the column less the safe areas: the UI
  float scale = 1.0f;  // pixels per layout unit
  float pxPerDp = 1.0f;
  // Layout units, or pixels, to dp on this display.
  float unitsToDp(float units) const { return units * scale / pxPerDp; }
  float pxToDp(float px) const { return px / pxPerDp; }
};
Frame frameFor(const Display& d);

struct Item {
  ObjectRef ref;
  RectPx rect;
  int depth = 0;
};

// Pixels per layout unit on a desktop window of this size (no safe areas).
float canvasScale(glm::vec2 screen);
// Active UI elements in draw order (parents before children, earlier siblings first).
void layout(const Scene& scene, const Display& display, std::vector<Item>& out);
// The same elements handed one by one to a visitor, with no list to hold them; the walk ends
// when `visit` returns false.
class ItemVisitor {
 public:
  virtual bool visit(const Item& item) = 0;

 protected:
  ~ItemVisitor() = default;
};
void layout(const Scene& scene, const Display& display, ItemVisitor& visitor);
// `f(item)`, returning whether to go on, in place of a visitor.
template <class F>
void forEachItem(const Scene& scene, const Display& display, F&& f) {
  struct Call final : ItemVisitor {
    F& fn;
    explicit Call(F& g) : fn(g) {}
    bool visit(const Item& item) override { return fn(item); }
  } call(f);
  layout(scene, display, call);
}
// The rectangle layout gives one element, found from its parents alone; nothing when layout leaves
// it out (it, or a parent, is inactive or a template).
std::optional<RectPx> rectOf(const Scene& scene, const Display& display, ObjectRef ref);
inline void layout(const Scene& scene, glm::vec2 screen, std::vector<Item>& out) {
  layout(scene, Display::window(screen), out);
}
// The topmost active element under `p` that takes hits, or an unset handle.
ObjectRef hitTest(const Scene& scene, const Display& display, glm::vec2 p);
inline ObjectRef hitTest(const Scene& scene, glm::vec2 screen, glm::vec2 p) {
  return hitTest(scene, Display::window(screen), p);
}
// Whether an element takes hits: buttons, joysticks, held buttons, or raycast set.
bool takesHits(const UiElement& e);

}  // namespace ui
