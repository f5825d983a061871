// Geometry and text helpers that need no GL: mesh winding, UTF-8 decoding, measuring and fitting.
#include <gtest/gtest.h>

#include "backends/gl/font_atlas.hpp"
#include "backends/gl/mesh_data.hpp"

namespace {

// Every triangle must face outward (counter-clockwise seen from outside) and agree with its
// normals, or back-face culling removes it. The meshes are all star-shaped about the origin.
TEST(Meshes, EveryTriangleFacesOutwardAndAgreesWithItsNormals) {
  const struct {
    const char* name;
    meshes::MeshData mesh;
    glm::vec3 halfExtent;  // unit sized: what scene data scales from
  } cases[] = {{"box", meshes::box(), {0.5f, 0.5f, 0.5f}},       {"plane", meshes::plane(), {0.5f, 0.0f, 0.5f}},
               {"sphere", meshes::sphere(), {0.5f, 0.5f, 0.5f}}, {"cylinder", meshes::cylinder(), {0.5f, 0.5f, 0.5f}},
               {"star", meshes::star(), {0.4755f, 0.5f, 0.22f}}, {"dome", meshes::dome(), {0.5f, 0.5f, 0.4924f}},
               {"bolt", meshes::bolt(), {0.15f, 0.1299f, 0.5f}}};
  for (const auto& c : cases) {
    const auto& m = c.mesh;
    ASSERT_EQ(m.indices.size() % 3, 0u) << c.name;
    ASSERT_GT(m.indices.size(), 0u) << c.name;
    glm::vec3 ext{0.0f};
    for (const auto& v : m.vertices) ext = glm::max(ext, glm::abs(v.pos));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ext[k], c.halfExtent[k], 1e-3f) << c.name << " axis " << k;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      const auto& a = m.vertices.at(m.indices[i]);
      const auto& b = m.vertices.at(m.indices[i + 1]);
      const auto& d = m.vertices.at(m.indices[i + 2]);
      const glm::vec3 n = glm::cross(b.pos - a.pos, d.pos - a.pos);
      ASSERT_GT(glm::length(n), 1e-7f) << c.name << " degenerate triangle " << i / 3;
      EXPECT_GT(glm::dot(n, a.normal + b.normal + d.normal), 0.0f) << c.name << " triangle " << i / 3;
      if (std::string(c.name) != "plane") {
        EXPECT_GT(glm::dot(n, a.pos + b.pos + d.pos), 0.0f) << c.name << " triangle " << i / 3 << " faces in";
      }
    }
  }
}

TEST(Meshes, TheStarHasFivePointsAtHalfAUnit) {
  const meshes::MeshData m = meshes::star();
  // Directions of the rim vertices that reach the outer radius.
  std::vector<float> angles;
  for (const auto& v : m.vertices) {
    const float r = glm::length(glm::vec2(v.pos));
    if (std::abs(r - 0.5f) < 1e-4f) {
      const float a = std::atan2(v.pos.y, v.pos.x);
      if (std::none_of(angles.begin(), angles.end(), [&](float b) { return std::abs(a - b) < 1e-3f; }))
        angles.push_back(a);
    }
  }
  ASSERT_EQ(angles.size(), 5u);
  EXPECT_TRUE(std::any_of(angles.begin(), angles.end(), [](float a) { return std::abs(a - 1.5708f) < 1e-3f; }))
      << "a point straight up";
}

TEST(Utf8, DecodesAndReplacesMalformedSequences) {
  const struct {
    std::string in;
    std::vector<uint32_t> out;
  } cases[] = {
      {"Ab", {'A', 'b'}},           {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},
      {"\xE2\x98\x85", {0x2605}},   {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xFFx", {0xFFFD, 'x'}},      // not a lead byte
      {"\xC3x", {0xFFFD, 'x'}},      // continuation missing
      {"a\xE2\x98", {'a', 0xFFFD}},  // cut short at the end
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> got;
    for (size_t i = 0; i < c.in.size();) got.push_back(text::nextCodepoint(c.in, i));
    EXPECT_EQ(got, c.out) << c.in;
  }
}

struct TextFit : ::testing::Test {
  text::FontFace face;
  std::unique_ptr<text::GlyphAtlas> atlas;
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(face.load(std::string(STARLANE_TEST_ASSETS) + "/fonts/DejaVuSans.ttf", error)) << error;
    atlas = text::GlyphAtlas::bake(face, 32, text::textCharset(), error);
    ASSERT_TRUE(atlas) << error;
  }
};

TEST_F(TextFit, WidthScalesWithSizeAndCountsTheWidestLine) {
  int lines = 0;
  const float w32 = text::measureWidth(*atlas, "Level 1", 32, &lines);
  EXPECT_EQ(lines, 1);
  EXPECT_GT(w32, 32 * 2.0f);
  EXPECT_NEAR(text::measureWidth(*atlas, "Level 1", 64), 2 * w32, 0.5f);
  EXPECT_NEAR(text::measureWidth(*atlas, "ab\nLevel 1\nc", 32, &lines), w32, 0.01f);
  EXPECT_EQ(lines, 3);
  // A character the atlas lacks is measured as the '?' drawn in its place.
  EXPECT_NEAR(text::measureWidth(*atlas, "\xE4\xB8\x80", 32), text::measureWidth(*atlas, "?", 32), 0.01f);
}

TEST_F(TextFit, TextKeepsItsSizeWhenItFitsAndShrinksToTheBoxWhenNot) {
  const float w = text::measureWidth(*atlas, "Play", 40);
  EXPECT_FLOAT_EQ(text::fitSize(face, *atlas, "Play", 40, w + 10, 100), 40);
  const float narrow = text::fitSize(face, *atlas, "Play", 40, w / 2, 100);
  EXPECT_NEAR(narrow, 20, 0.1f);
  EXPECT_LE(text::measureWidth(*atlas, "Play", narrow), w / 2 + 0.01f);
  // Too low a box shrinks it too: three lines in the height of one.
  const float low = text::fitSize(face, *atlas, "a\nb\nc", 40, 1000, face.lineHeight(40));
  EXPECT_LT(low, 40.0f / 2.5f);
  EXPECT_GE(low, 1.0f);
}

}  // namespace
