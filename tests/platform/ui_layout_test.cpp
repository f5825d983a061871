// Laying out UI rectangles in a display's portrait column, clear of its safe areas, at a scale
// that fits the 1080x1800-unit design box and grows with the screen; and finding the element a
// point hits.
#include <gtest/gtest.h>

#include "platform/scene_loader.hpp"
#include "platform/ui/ui_layout.hpp"

namespace {

struct Noop : ScriptBase<Noop> {
  void X() {}
};

// Portrait at and below the design size, wide, squarish, and a phone taller than the design.
const glm::vec2 kScreens[] = {{540, 960}, {1080, 1920}, {1280, 720}, {800, 1000}, {720, 1600}};

// Corner, edge, centre and stretched elements, one nested in a stretched parent, and a backdrop.
const char* kScene = R"({"objects":[
  {"name":"TopRight","ui":{"anchor":[1,1],"pivot":[1,1],"offset":[-40,-40],"size":[120,120]}},
  {"name":"BottomLeft","ui":{"anchor":[0,0],"pivot":[0,0],"offset":[70,150],"size":[380,380]}},
  {"name":"Centre","ui":{"anchor":[0.5,0.5],"offset":[0,-120],"size":[520,220]}},
  {"name":"Fill","ui":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0]},"children":[
    {"name":"Inset","ui":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[-100,-200]}},
    {"name":"TopBar","ui":{"anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],"size":[0,160]}}]},
  {"name":"Backdrop","ui":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0],"image":{"color":"#102030"}},
   "children":[{"name":"Card","ui":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[-40,-40],"image":{"color":"#ffffff"}}}]},
  {"name":"Clear","ui":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0],"image":{"color":"#10203000"}}}]})";

struct Layout : ::testing::Test {
  ScriptRegistry reg;
  std::unique_ptr<Scene> scene;
  void SetUp() override { scene = loadSceneText(reg, ".", kScene, "layout.json"); }
  ui::RectPx rect(const char* path, const ui::Display& d) {
    std::vector<ui::Item> items;
    ui::layout(*scene, d, items);
    for (const auto& it : items)
      if (it.ref == scene->findPath(path)) return it.rect;
    ADD_FAILURE() << path << " is not laid out";
    return {};
  }
};

void expectRect(const ui::RectPx& r, glm::vec2 min, glm::vec2 max) {
  EXPECT_NEAR(r.min.x, min.x, 0.01f);
  EXPECT_NEAR(r.min.y, min.y, 0.01f);
  EXPECT_NEAR(r.max.x, max.x, 0.01f);
  EXPECT_NEAR(r.max.y, max.y, 0.01f);
}

ui::Display phone1080x2400() {
  ui::Display d;
  d.size = {1080, 2400};
  d.dpi = 420;
  d.safeArea = ui::kPhoneSafeArea;
  return d;
}

TEST_F(Layout, TheDesignFitsTheSafeColumnAndAnchorsHoldItsEdges) {
  struct Case {
    ui::Display display;
    float scale;
    ui::RectPx safe;  // the column less the bars
  } cases[] = {
      {ui::Display::window({540, 960}), 0.5f, {{0, 0}, {540, 960}}},
      {ui::Display::window({1080, 1920}), 1.0f, {{0, 0}, {1080, 1920}}},
      // Landscape: a 3:4 column in the middle, the height deciding the scale.
      {ui::Display::window({1280, 720}), 0.4f, {{370, 0}, {910, 720}}},
      {ui::Display::window({800, 1000}), 1000.0f / 1800.0f, {{25, 0}, {775, 1000}}},
      {ui::Display::window({720, 1600}), 720.0f / 1080.0f, {{0, 0}, {720, 1600}}},
      // 24 dp and 16 dp at 2.625 pixels to the dp.
      {phone1080x2400(), 1.0f, {{0, 63}, {1080, 2358}}},
  };
  for (const Case& c : cases) {
    const ui::Display& d = c.display;
    SCOPED_TRACE(::testing::Message() << d.size.x << "x" << d.size.y << " at " << d.dpi << " dpi");
    const ui::Frame f = ui::frameFor(d);
    EXPECT_NEAR(f.scale, c.scale, 1e-5f);
    expectRect(f.safe, c.safe.min, c.safe.max);
    expectRect(f.column, {c.safe.min.x, 0}, {c.safe.max.x, d.size.y});
    // The whole design box fits inside the safe frame.
    EXPECT_LE(ui::kDesign.x * f.scale, f.safe.size().x + 1e-3f);
    EXPECT_LE(ui::kDesign.y * f.scale, f.safe.size().y + 1e-3f);

    // Sizes and offsets scale; corners stay on the safe frame's corners whatever its shape.
    const float s = c.scale;
    const glm::vec2 lo = c.safe.min, hi = c.safe.max;
    expectRect(rect("TopRight", d), {hi.x - 160 * s, lo.y + 40 * s}, {hi.x - 40 * s, lo.y + 160 * s});
    expectRect(rect("BottomLeft", d), {lo.x + 70 * s, hi.y - 530 * s}, {lo.x + 450 * s, hi.y - 150 * s});
    const glm::vec2 mid = (lo + hi) * 0.5f;
    expectRect(rect("Centre", d), {mid.x - 260 * s, mid.y + 10 * s}, {mid.x + 260 * s, mid.y + 230 * s});
    expectRect(rect("Fill", d), lo, hi);
    expectRect(rect("Fill/Inset", d), {lo.x + 50 * s, lo.y + 100 * s}, {hi.x - 50 * s, hi.y - 100 * s});
    expectRect(rect("Fill/TopBar", d), lo, {hi.x, lo.y + 160 * s});
    // A visible layer over the whole safe frame covers the bars too; what it holds does not.
    expectRect(rect("Backdrop", d), f.column.min, f.column.max);
    expectRect(rect("Backdrop/Card", d), lo + 20 * s, hi - 20 * s);
    expectRect(rect("Clear", d), lo, hi);
  }
}

// Degenerate windows and bars: a scale above 0 and a safe frame of at least a pixel, never inverted.
TEST_F(Layout, TinyWindowsAndHugeBarsLeaveASliverNotANegativeFrame) {
  EXPECT_GT(ui::canvasScale({0, 0}), 0.0f) << "a minimised window divides by nothing";
  ui::Display d = ui::Display::window({200, 300});
  d.safeArea = {400, 400, 300, 300};
  const ui::Frame f = ui::frameFor(d);
  EXPECT_GT(f.scale, 0.0f);
  EXPECT_GE(f.safe.size().x, 1.0f);
  EXPECT_GE(f.safe.size().y, 1.0f);
  EXPECT_GE(f.safe.min.x, 0.0f);
  EXPECT_LE(f.safe.max.y, 300.0f);
}

TEST_F(Layout, HiddenElementsAreNotLaidOutAndParentsComeBeforeChildren) {
  scene->setActive(scene->findPath("Fill/TopBar"), false);
  scene->setActive(scene->findPath("Backdrop"), false);
  scene->setActive(scene->findPath("Clear"), false);
  std::vector<ui::Item> items;
  ui::layout(*scene, {540, 960}, items);
  std::vector<std::string> names;
  for (const auto& it : items) names.push_back(scene->pathOf(it.ref));
  EXPECT_EQ(names, (std::vector<std::string>{"TopRight", "BottomLeft", "Centre", "Fill", "Fill/Inset"}));
  scene->setActive(scene->findPath("Fill"), false);
  ui::layout(*scene, {540, 960}, items);
  EXPECT_EQ(items.size(), 3u) << "a hidden parent hides its children";
}

// One element placed from its parents alone lies exactly where the whole layout puts it: mirrored,
// drifted, nested, a backdrop over the bars; and an element layout leaves out has no place.
TEST_F(Layout, OneElementAlonePlacesAsTheWholeLayoutDoes) {
  scene->get(scene->findPath("TopRight"))->ui->handed = true;
  scene->get(scene->findPath("Fill/Inset"))->ui->handed = true;
  scene->get(scene->findPath("Fill/Inset"))->ui->drift = {30.0f, -20.0f};
  scene->get(scene->findPath("BottomLeft"))->ui->drift = {-15.0f, 45.0f};
  std::vector<ui::Display> displays = {phone1080x2400()};
  for (const glm::vec2 w : kScreens) displays.push_back(ui::Display::window(w));
  for (ui::Display d : displays)
    for (const bool left : {false, true}) {
      d.leftHanded = left;
      std::vector<ui::Item> items;
      ui::layout(*scene, d, items);
      ASSERT_EQ(items.size(), 9u);
      for (const ui::Item& it : items) {
        SCOPED_TRACE(::testing::Message()
                     << scene->pathOf(it.ref) << " on " << d.size.x << "x" << d.size.y << (left ? " left-handed" : ""));
        const std::optional<ui::RectPx> alone = ui::rectOf(*scene, d, it.ref);
        ASSERT_TRUE(alone.has_value());
        EXPECT_EQ(alone->min, it.rect.min);
        EXPECT_EQ(alone->max, it.rect.max);
      }
    }
  scene->setActive(scene->findPath("Fill"), false);
  const ui::Display small = ui::Display::window({540, 960});
  EXPECT_FALSE(ui::rectOf(*scene, small, scene->findPath("Fill/Inset"))) << "under a hidden parent";
  EXPECT_FALSE(ui::rectOf(*scene, small, ObjectRef{}));
  EXPECT_TRUE(ui::rectOf(*scene, small, scene->findPath("Centre")));
}

// Topmost first: children over parents, later siblings over earlier; elements that take no hits
// let the press through; hidden ones are not there.
TEST(HitTest, ThePressGoesToTheTopmostActiveElementThatTakesHits) {
  ScriptRegistry reg;
  STARLANE_SCRIPT(reg, Noop).STARLANE_METHOD(Noop, X);
  auto scene = loadSceneText(reg, ".", R"({"objects":[{"name":"M","scripts":[{"type":"Noop"}]},
    {"name":"Back","ui":{"size":[800,800],"raycast":true}},
    {"name":"Button","ui":{"size":[400,400],"button":{"target":"M","handler":"X"}},"children":[
      {"name":"Label","ui":{"size":[400,400],"text":{"text":"go"}}},
      {"name":"Badge","ui":{"size":[100,100],"raycast":true}}]},
    {"name":"Stick","ui":{"size":[200,200],"joystick":true}},
    {"name":"Hold","ui":{"offset":[0,-576],"size":[200,200],"hold":"Fire"}},
    {"name":"Decor","ui":{"offset":[0,-576],"size":[300,300],"image":{"color":"#ffffff"}}}]})",
                             "hits.json");
  struct Case {
    glm::vec2 refPoint;  // reference units from the centre, y up
    const char* expected;
  } cases[] = {
      {{0, 0}, "Stick"},                                           // the later sibling over the button
      {{150, 0}, "Button"},                                        // through the label, which takes no hits
      {{150, 150}, "Button"}, {{300, 0}, "Back"}, {{500, 0}, ""},  // nothing there
      {{0, -576}, "Hold"},                                         // under an image that takes no hits
  };
  for (const glm::vec2 w : kScreens) {
    const float s = ui::canvasScale(w);
    for (const Case& c : cases) {
      const glm::vec2 p = w * 0.5f + glm::vec2(c.refPoint.x, -c.refPoint.y) * s;
      SCOPED_TRACE(::testing::Message() << w.x << "x" << w.y << " at " << c.refPoint.x << "," << c.refPoint.y);
      const ObjectRef hit = ui::hitTest(*scene, w, p);
      EXPECT_EQ(hit.isSet() ? scene->pathOf(hit) : "", c.expected);
    }
  }
  const glm::vec2 w{540, 960};
  scene->setActive(scene->findPath("Stick"), false);
  EXPECT_EQ(scene->pathOf(ui::hitTest(*scene, w, w * 0.5f)), "Button/Badge") << "the child over its parent";
  scene->setActive(scene->findPath("Button"), false);
  EXPECT_EQ(scene->pathOf(ui::hitTest(*scene, w, w * 0.5f)), "Back");
}

}  // namespace
