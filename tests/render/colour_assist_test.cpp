// Colour assist as drawn: each palette colour carries its symbol (and nothing does with assist
// off), the symbol follows a material changed between frames, UI elements draw a colour's symbol,
// and a gate is a frame that leaves what is seen through it as it is.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "backends/gl/gl_renderer.hpp"
#include "platform/engine.hpp"
#include "platform/render/palette.hpp"
#include "render/gl_scene_fixture.hpp"

namespace {

constexpr int kW = 270, kH = 480;

struct AssistFixture : GlSceneFixture {
  std::vector<uint8_t> draw(bool assist = true) {
    engine->preferences().colourAssist = assist;
    return renderAndRead();
  }
  // Pixels of a box of the screen where two frames differ by more than `tol` in any channel.
  static std::vector<bool> diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, glm::ivec2 min,
                                glm::ivec2 max, int tol) {
    std::vector<bool> out;
    for (int y = min.y; y < max.y; ++y)
      for (int x = min.x; x < max.x; ++x) {
        const size_t i = (size_t(y) * kW + x) * 4;
        bool d = false;
        for (int c = 0; c < 3; ++c) d |= std::abs(int(a[i + c]) - int(b[i + c])) > tol;
        out.push_back(d);
      }
    return out;
  }
  static float share(const std::vector<bool>& m) {
    return float(std::count(m.begin(), m.end(), true)) / float(std::max<size_t>(1, m.size()));
  }
  // Of the pixels set in either mask, the share set in only one: 0 for the same shape.
  static float apart(const std::vector<bool>& a, const std::vector<bool>& b) {
    int either = 0, one = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      either += a[i] || b[i];
      one += a[i] != b[i];
    }
    return either ? float(one) / float(either) : 0.0f;
  }
};

// Around the middle of the screen, where the test objects stand; the face of the wall fills it.
constexpr glm::ivec2 kPatchMin{kW / 2 - 64, kH / 2 - 64}, kPatchMax{kW / 2 + 64, kH / 2 + 64};

TEST_F(AssistFixture, EveryColourCarriesItsOwnSymbolOnlyWhileAssistIsOn) {
  build::camera(scene(), {0, 0, 0});
  const ObjectRef wall = build::prop(scene(), "Wall", Mesh::Box, "red", {0, 0, 3}, {1.0f, 1.0f, 1});
  std::vector<std::vector<bool>> masks;
  for (std::string_view colour : palette::kColorNames) {
    scene().get(wall)->renderer->material = std::string(colour);
    const auto plain = draw(false);
    // The wall alone in its colour: one flat face, no pattern on it.
    const auto again = draw(false);
    EXPECT_EQ(share(diff(plain, again, kPatchMin, kPatchMax, 2)), 0.0f);
    const size_t mid = (size_t(kH / 2) * kW + kW / 2) * 4;
    int off = 0;
    for (int y = kH / 2 - 25; y < kH / 2 + 25; ++y)
      for (int x = kW / 2 - 25; x < kW / 2 + 25; ++x)
        for (int c = 0; c < 3; ++c)
          off += std::abs(int(plain[(size_t(y) * kW + x) * 4 + c]) - int(plain[mid + c])) > 12;
    EXPECT_EQ(off, 0) << colour << ": assist off draws the face in its colour only";
    masks.push_back(diff(draw(true), plain, kPatchMin, kPatchMax, 60));
    if (const char* dir = std::getenv("STARLANE_RENDER_SHOTS")) {
      std::string error;
      renderer->writePng(std::filesystem::path(dir) / ("assist_" + std::string(colour) + ".png"), error);
    }
    EXPECT_GT(share(masks.back()), 0.08f) << colour << ": too little of the symbol shows";
    EXPECT_LT(share(masks.back()), 0.6f) << colour << ": the symbol should leave the colour around it";
  }
  for (size_t a = 0; a < masks.size(); ++a)
    for (size_t b = a + 1; b < masks.size(); ++b)
      EXPECT_GT(apart(masks[a], masks[b]), 0.3f) << palette::kColorNames[a] << " and " << palette::kColorNames[b];
}

// What the ball script does at a gate and the gun script at a gun gate: a new material between
// frames. The symbol drawn must be the new colour's, as on an object that always had it.
TEST_F(AssistFixture, TheSymbolFollowsAMaterialChangedBetweenFrames) {
  build::camera(scene(), {0, 0, 0});
  const struct {
    const char* what;
    Mesh mesh;
    glm::vec3 scale;
  } cases[] = {{"ball", Mesh::Sphere, glm::vec3(1.6f)}, {"gun", Mesh::Box, {0.8f, 0.8f, 2.0f}}};
  for (const auto& c : cases) {
    const ObjectRef o = build::prop(scene(), c.what, c.mesh, "white", {0, 0, 4}, c.scale);
    const auto mask = [&] { return diff(draw(true), draw(false), kPatchMin, kPatchMax, 60); };
    const auto white = mask();
    scene().get(o)->renderer->material = "red";
    const auto recoloured = mask();
    scene().remove(o);
    scene().flushRemovals();
    const ObjectRef fresh = build::prop(scene(), c.what, c.mesh, "red", {0, 0, 4}, c.scale);
    const auto red = mask();
    scene().remove(fresh);
    scene().flushRemovals();
    EXPECT_GT(share(white), 0.03f) << c.what;
    EXPECT_LT(apart(recoloured, red), 0.02f) << c.what << " carries the red symbol once red";
    EXPECT_GT(apart(recoloured, white), 0.3f) << c.what << " no longer carries the white symbol";
  }
}

// The Fire button wears the gun's material: filled in its colour, ringed in its ink, and with
// assist on its symbol stands in for the icon.
TEST_F(AssistFixture, AUiElementWearingAColourIsFilledInItAndCarriesItsSymbol) {
  const ObjectRef b = build::panel(scene(), "Fire", {0.5f, 0.5f}, {600, 600}, {0.2f, 0.2f, 0.2f, 1.0f}, 300);
  UiElement& e = *scene().get(b)->ui;
  e.icon = "crosshairs";
  const auto at = [](const std::vector<uint8_t>& px, int dx, int dy) {
    const size_t i = (size_t(kH / 2 + dy) * kW + kW / 2 + dx) * 4;
    return glm::ivec3(px[i], px[i + 1], px[i + 2]);
  };
  auto px = draw();
  EXPECT_LT(at(px, 28, -28).r, 80) << "wearing nothing: its own colour";
  e.material = "red";
  px = draw();
  EXPECT_GT(at(px, 28, -28).r, 180) << "between the plus's arms: the red fill";
  EXPECT_LT(at(px, 28, -28).g, 80);
  EXPECT_GT(at(px, 0, 0).g, 220) << "the plus's middle, in light ink";
  EXPECT_GT(at(px, 0, -30).g, 220) << "its upper arm";
  // The ring: the edge of the disc (radius 75 px on this screen) in the ink, red inside it.
  int ring = 0;
  for (int dx = -80; dx < -66; ++dx) ring = std::max(ring, at(px, dx, 0).g);
  EXPECT_GT(ring, 200);
  EXPECT_LT(at(px, -60, 0).g, 80);
  e.icon.clear();
  EXPECT_EQ(draw(), px) << "the symbol stands in for the icon";
  px = draw(false);
  EXPECT_GT(at(px, 28, -28).r, 180) << "assist off: still red";
  EXPECT_LT(at(px, 0, -30).g, 80) << "assist off: no plus";
}

// A blue gate in front of a green wall and a red ball: through its opening both look exactly as
// without the gate, and only its frame is drawn, in blue.
TEST_F(AssistFixture, AGateChangesNoPixelBehindItBeyondItsFrame) {
  build::camera(scene(), {0, 0, 0});
  build::prop(scene(), "Wall", Mesh::Box, "green", {0, 0, 20}, {40, 40, 1});
  build::prop(scene(), "Ball", Mesh::Sphere, "red", {0.8f, -0.6f, 16}, glm::vec3(2.0f));
  const ObjectRef gate = build::prop(scene(), "Gate", Mesh::Box, "blueGate", {0, 0, 12}, {6, 5, 0.3f});
  for (bool assist : {true, false}) {
    const auto with = draw(assist);
    scene().setActive(gate, false);
    const auto without = draw(assist);
    scene().setActive(gate, true);
    // The opening (posts 0.5 wide, beam 0.75 high, sill 0.05) at the frame's far side, where it is
    // narrowest on screen, less two pixels for edge smoothing.
    const float t = std::tan(glm::radians(CameraComp{}.fovY) * 0.5f), aspect = float(kW) / kH, z = 12.15f;
    const auto sx = [&](float x) { return int((x / (z * t * aspect) * 0.5f + 0.5f) * kW); };
    const auto sy = [&](float y) { return int((0.5f - y / (z * t) * 0.5f) * kH); };
    const glm::ivec2 min{sx(-2.5f) + 2, sy(2.5f - 0.75f) + 2}, max{sx(2.5f) - 2, sy(-2.5f + 0.05f) - 2};
    ASSERT_TRUE(min.x > 0 && min.y > 0 && max.x < kW && max.y < kH && max.x - min.x > kW / 2);
    EXPECT_EQ(share(diff(with, without, min, max, 2)), 0.0f) << "assist " << assist;
    // The frame itself shows: the left post's middle is blue.
    const size_t i = (size_t(kH / 2) * kW + (sx(-3.0f) + sx(-2.5f)) / 2) * 4;
    EXPECT_GT(int(with[i + 2]), int(with[i]) + 60) << "assist " << assist;
  }
}

}  // namespace

// A box marks its own symbol in its lit pass; a box that rolls gets it as a decal over the lit
// pass, read from the symbol atlas. Standing still, the two must draw the same shape at the same
// place: near and square on, far, turned, steeply slanted and deep in the fog.
TEST_F(AssistFixture, ABoxMarksTheSameSymbolAsTheDecalOnARollingBoxAtAnyDistanceAndSlant) {
  build::camera(scene(), {0, 0, 0});
  const struct {
    const char* what;
    glm::vec3 pos, scale;
    glm::quat turn;
  } poses[] = {
      {"near", {0, 0, 3}, glm::vec3(1.0f), glm::quat(1, 0, 0, 0)},
      {"far", {0, 0, 30}, {6, 6, 1}, glm::quat(1, 0, 0, 0)},
      {"turned", {0, 0, 4}, {2.0f, 1.0f, 1.0f}, glm::angleAxis(glm::radians(55.0f), glm::vec3(0, 1, 0))},
      {"slanted", {0, 0, 4}, {1.0f, 1.0f, 1.0f}, glm::angleAxis(glm::radians(72.0f), glm::vec3(1, 0, 0))},
      {"in fog", {0, 0, 120}, {24, 24, 1}, glm::quat(1, 0, 0, 0)},
  };
  const ObjectRef box = build::prop(scene(), "Box", Mesh::Box, "red", {0, 0, 3});
  Object& o = *scene().get(box);
  for (const auto& p : poses) {
    o.transform.position = p.pos;
    o.transform.scale = p.scale;
    o.transform.rotation = p.turn;
    for (std::string_view colour : palette::kColorNames) {
      o.renderer->material = std::string(colour);
      o.renderer->spin = false;
      const auto plain = draw(false), marked = draw(true);
      o.renderer->spin = true;
      const auto decal = draw(true);
      const glm::ivec2 all{kW, kH};
      const auto symbol = diff(marked, plain, {0, 0}, all, 40), decalSymbol = diff(decal, plain, {0, 0}, all, 40);
      EXPECT_GT(share(symbol), 0.0005f) << p.what << " " << colour << ": no symbol drawn";
      EXPECT_LT(apart(symbol, decalSymbol), 0.1f) << p.what << " " << colour << ": the shapes differ";
      // Where they differ at all it is along the edges, by a little.
      EXPECT_LT(share(diff(marked, decal, {0, 0}, all, 24)), 0.003f) << p.what << " " << colour;
    }
  }
}

// A ball draws its symbol in its own lit pass, where the mesh rolls: the symbol must not roll
// with it, but sit where it sits on a ball that has not rolled.
TEST_F(AssistFixture, ABallsSymbolKeepsStillWhileTheBallRolls) {
  build::camera(scene(), {0, 0, 0});
  const glm::vec3 from{-1.2f, 0, 4}, to{0, 0, 4};
  for (const char* colour : {"red", "white", "green"}) {
    const ObjectRef still = build::prop(scene(), "Still", Mesh::Sphere, colour, to, glm::vec3(1.6f));
    const auto stillMask = diff(draw(true), draw(false), kPatchMin, kPatchMax, 60);
    scene().remove(still);
    scene().flushRemovals();
    const ObjectRef ball = build::prop(scene(), "Ball", Mesh::Sphere, colour, from, glm::vec3(1.6f));
    scene().get(ball)->renderer->spin = true;
    draw(true);
    // Rolled by 1.5 radians on the way: its great circles turn, its symbol must not.
    scene().get(ball)->transform.position = to;
    const auto rolled = draw(true), rolledPlain = draw(false);
    scene().remove(ball);
    scene().flushRemovals();
    const auto rolledMask = diff(rolled, rolledPlain, kPatchMin, kPatchMax, 60);
    EXPECT_GT(share(stillMask), 0.03f) << colour;
    EXPECT_LT(apart(rolledMask, stillMask), 0.05f) << colour << ": the symbol rolled with the ball";
  }
}
