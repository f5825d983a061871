// Laying out UI rectangles from the 1080x1920 reference to windows of other sizes and shapes, and
// finding the element a point hits.
#include <gtest/gtest.h>

#include "platform/scene_loader.hpp"
#include "platform/ui/ui_layout.hpp"

namespace {

struct Noop : ScriptBase<Noop> {
  void X() {}
};

// Portrait at and below the reference, wide, squarish, and a phone taller than the reference.
const glm::vec2 kScreens[] = {{540, 960}, {1080, 1920}, {1280, 720}, {800, 1000}, {720, 1600}};

// Corner, edge, centre and stretched elements, one nested in a stretched parent.
const char* kScene = R"({"objects":[
  {"name":"TopRight","ui":{"anchor":[1,1],"pivot":[1,1],"offset":[-40,-40],"size":[120,120]}},
  {"name":"BottomLeft","ui":{"anchor":[0,0],"pivot":[0,0],"offset":[70,150],"size":[380,380]}},
  {"name":"Centre","ui":{"anchor":[0.5,0.5],"offset":[0,-120],"size":[520,220]}},
  {"name":"Fill","ui":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[0,0]},"children":[
    {"name":"Inset","ui":{"anchorMin":[0,0],"anchorMax":[1,1],"size":[-100,-200]}},
    {"name":"TopBar","ui":{"anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],"size":[0,160]}}]}]})";

struct Layout : ::testing::Test {
  ScriptRegistry reg;
  std::unique_ptr<Scene> scene;
  void SetUp() override { scene = loadSceneText(reg, ".", kScene, "layout.json"); }
  ui::RectPx rect(const char* path, glm::vec2 screen) {
    std::vector<ui::Item> items;
    ui::layout(*scene, screen, items);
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

TEST_F(Layout, TheReferenceFitsInsideEveryWindowAndAnchorsHoldTheirEdges) {
  const float expectedScale[] = {0.5f, 1.0f, 0.375f, 1000.0f / 1920.0f, 720.0f / 1080.0f};
  for (size_t i = 0; i < std::size(kScreens); ++i) {
    const glm::vec2 w = kScreens[i];
    SCOPED_TRACE(::testing::Message() << w.x << "x" << w.y);
    const float s = ui::canvasScale(w);
    EXPECT_NEAR(s, expectedScale[i], 1e-6f);
    EXPECT_LE(1080.0f * s, w.x + 1e-3f);
    EXPECT_LE(1920.0f * s, w.y + 1e-3f);

    // Sizes and offsets scale; corners stay on their corners whatever the window's shape.
    expectRect(rect("TopRight", w), {w.x - 160 * s, 40 * s}, {w.x - 40 * s, 160 * s});
    expectRect(rect("BottomLeft", w), {70 * s, w.y - 530 * s}, {450 * s, w.y - 150 * s});
    expectRect(rect("Centre", w), {w.x / 2 - 260 * s, w.y / 2 + 10 * s}, {w.x / 2 + 260 * s, w.y / 2 + 230 * s});
    expectRect(rect("Fill", w), {0, 0}, w);
    expectRect(rect("Fill/Inset", w), {50 * s, 100 * s}, {w.x - 50 * s, w.y - 100 * s});
    expectRect(rect("Fill/TopBar", w), {0, 0}, {w.x, 160 * s});
  }
  EXPECT_GT(ui::canvasScale({0, 0}), 0.0f) << "a minimised window divides by nothing";
}

TEST_F(Layout, HiddenElementsAreNotLaidOutAndParentsComeBeforeChildren) {
  scene->setActive(scene->findPath("Fill/TopBar"), false);
  std::vector<ui::Item> items;
  ui::layout(*scene, {540, 960}, items);
  std::vector<std::string> names;
  for (const auto& it : items) names.push_back(scene->pathOf(it.ref));
  EXPECT_EQ(names, (std::vector<std::string>{"TopRight", "BottomLeft", "Centre", "Fill", "Fill/Inset"}));
  scene->setActive(scene->findPath("Fill"), false);
  ui::layout(*scene, {540, 960}, items);
  EXPECT_EQ(items.size(), 3u) << "a hidden parent hides its children";
}

// Topmost first: children over parents, later siblings over earlier; elements that take no hits
// let the press through; hidden ones are not there.
TEST(HitTest, ThePressGoesToTheTopmostActiveElementThatTakesHits) {
  ScriptRegistry reg;
  reg.add<Noop>("Noop").method("X", &Noop::X);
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
      {{0, 0}, "Stick"},             // the later sibling over the button
      {{150, 0}, "Button"},          // through the label, which takes no hits
      {{150, 150}, "Button"},
      {{300, 0}, "Back"},
      {{500, 0}, ""},                // nothing there
      {{0, -576}, "Hold"},           // under an image that takes no hits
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
