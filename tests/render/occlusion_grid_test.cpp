// The occlusion grid on the CPU alone: what it may call hidden (wholly behind opaque boxes, by more
// than the depth buffer blurs) and what it must not (poking out, level with the front, seen
// through a gap, cut by the near plane, behind a box drawn inside out).
#include "backends/gl/occlusion_grid.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

namespace {

constexpr int kW = 270, kH = 480;

glm::mat4 box(glm::vec3 pos, glm::vec3 scale) { return glm::scale(glm::translate(glm::mat4(1.0f), pos), scale); }

// A camera as the renderer sets one up: left-handed, looking along +z, pitched down by `pitch`.
OcclusionGrid::View view(glm::vec3 cam, float pitch = 0.0f) {
  const glm::quat turn = glm::angleAxis(glm::radians(pitch), glm::vec3(1, 0, 0));
  const glm::vec3 fwd = turn * glm::vec3(0, 0, 1), up = turn * glm::vec3(0, 1, 0);
  OcclusionGrid::View v;
  v.viewProj = glm::perspectiveLH_NO(glm::radians(65.0f), float(kW) / float(kH), 0.1f, 300.0f) *
               glm::lookAtLH(cam, cam + fwd, up);
  v.camPos = cam;
  v.width = kW;
  v.height = kH;
  v.nearPlane = 0.1f;
  v.farPlane = 300.0f;
  return v;
}

struct Case {
  std::string what;
  glm::vec3 pos, scale;
  bool hidden;
};

void expectCases(const OcclusionGrid& grid, const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(grid.hidden(box(c.pos, c.scale)), c.hidden) << c.what;
}

// A wall 4 wide and 4 high, 1 deep, its front face 10 ahead of the camera.
struct Wall : ::testing::Test {
  OcclusionGrid grid;
  void SetUp() override {
    grid.begin(view({0, 0, 0}));
    grid.addBox(box({0, 0, 10.5f}, {4, 4, 1}));
    grid.finish();
  }
};

TEST_F(Wall, WhatIsWhollyBehindIsHiddenAndWhatShowsAnywhereIsNot) {
  expectCases(grid, {
                        {"a block behind the middle", {0, 0, 20}, {1, 1, 1}, true},
                        {"a block resting against its back", {0, 0, 11.5f}, {1, 1, 1}, true},
                        {"a tall box behind it, its top higher than the wall's", {0, 0, 40}, {1, 30, 1}, false},
                        {"a block half out past its left edge", {-2, 0, 12}, {1, 1, 1}, false},
                        {"a block in front of it", {0, 0, 5}, {1, 1, 1}, false},
                        // Level with its front: the depth test may keep either.
                        {"a block level with its front face", {0, 0, 10.5f}, {1, 1, 1}, false},
                        {"a block reaching out of its front face", {0, 0, 10.4f}, {1, 1, 1}, false},
                        {"a block across the near plane", {0, 0, 0.3f}, {1, 1, 1}, false},
                        {"a block off to the side, out of view", {40, 0, 20}, {1, 1, 1}, true},
                    });
}

TEST_F(Wall, ItsCellsAreCoveredInsideItsFaceAndNowhereElse) {
  int covered = 0;
  for (int y = 0; y < grid.rows(); ++y)
    for (int x = 0; x < grid.cols(); ++x) covered += grid.covered(x, y);
  // Its face spans about 150 pixels square of the 270 x 480: some 350 cells, fewer whole ones.
  EXPECT_GT(covered, 250);
  EXPECT_LE(covered, 361);
  EXPECT_TRUE(grid.covered(grid.cols() / 2, grid.rows() / 2));
  EXPECT_FALSE(grid.covered(0, 0));
  EXPECT_FALSE(grid.covered(grid.cols() / 2, grid.rows() - 1));
}

TEST(OcclusionGrid, BoxesSideBySideHideWhatIsBehindTheirSeamButNotBehindAGap) {
  // Two halves of the wall, meeting exactly, meeting a rounding apart (from other centres and
  // sizes), and with a gap a few pixels wide.
  struct Split {
    std::string what;
    float leftEnd, rightStart;
    bool hidden;
  };
  for (const Split& s : std::vector<Split>{{"meeting", 0.0f, 0.0f, true},
                                           {"a rounding apart", 0.0f, 0.0f + 2e-7f, true},
                                           {"a gap", -0.1f, 0.1f, false}}) {
    OcclusionGrid grid;
    grid.begin(view({0, 0, 0}));
    const float l0 = -2.0f, r1 = 2.0f;
    grid.addBox(box({(l0 + s.leftEnd) * 0.5f, 0, 10.5f}, {s.leftEnd - l0, 4, 1}));
    grid.addBox(box({(s.rightStart + r1) * 0.5f, 0, 10.5f}, {r1 - s.rightStart, 4, 1}));
    grid.finish();
    EXPECT_EQ(grid.hidden(box({0, 0, 20}, {1, 1, 1})), s.hidden) << s.what;
  }
}

// The grid keeps some of its work from frame to frame while the same boxes come; what it answers
// must still be what a grid new to the frame answers, as boxes part, join again and the camera moves.
TEST(OcclusionGrid, AGridKeptFromFrameToFrameAnswersAsANewOne) {
  struct Frame {
    std::string what;
    glm::vec3 cam;
    float gap;  // between the wall's two halves
    bool hidden;
  };
  OcclusionGrid kept;
  for (const Frame& f : std::vector<Frame>{{"the halves meeting", {0, 0, 0}, 0.0f, true},
                                           {"the same again", {0, 0, 0}, 0.0f, true},
                                           {"the halves parted", {0, 0, 0}, 0.2f, false},
                                           {"parted, the camera moved", {0.5f, 0.3f, 1}, 0.2f, false},
                                           {"meeting again, the camera moved", {0.5f, 0.3f, 1}, 0.0f, true},
                                           {"meeting, the camera back", {0, 0, 0}, 0.0f, true}}) {
    OcclusionGrid fresh;
    for (OcclusionGrid* grid : {&kept, &fresh}) {
      grid->begin(view(f.cam));
      grid->addBox(box({-1.0f - f.gap * 0.25f, 0, 10.5f}, {2.0f - f.gap * 0.5f, 4, 1}));
      grid->addBox(box({1.0f + f.gap * 0.25f, 0, 10.5f}, {2.0f - f.gap * 0.5f, 4, 1}));
      grid->finish();
    }
    EXPECT_EQ(kept.hidden(box({0, 0, 20}, {1, 1, 1})), f.hidden) << f.what;
    int differ = 0;
    for (int y = 0; y < kept.rows(); ++y)
      for (int x = 0; x < kept.cols(); ++x) differ += kept.covered(x, y) != fresh.covered(x, y);
    EXPECT_EQ(differ, 0) << f.what;
  }
}

TEST(OcclusionGrid, TheGroundHidesWhatStandsUnderItButNotWhatIsBesideIt) {
  // The chase camera high above a long strip of ground made of pieces, looking down along it.
  OcclusionGrid grid;
  grid.begin(view({0, 10, -16}, 26.0f));
  for (float z = -40; z < 200; z += 20) grid.addBox(box({0, -0.5f, z + 10}, {8, 1, 20}));
  grid.finish();
  expectCases(grid, {
                        {"a pillar under the ground", {0, -14.5f, 30}, {2.6f, 27, 2.6f}, true},
                        {"a far pillar under the ground", {0, -14.5f, 80}, {2.6f, 27, 2.6f}, true},
                        {"a pillar beside the ground", {9, -14.5f, 30}, {2.6f, 27, 2.6f}, false},
                        {"a block on the ground", {0, 0.5f, 30}, {1, 1, 1}, false},
                        {"a block sunk into the ground, its top showing", {0, -0.4f, 30}, {1, 1, 1}, false},
                    });
  // A shadow is drawn pulled toward the camera: one on the ground itself shows, one on a pillar's
  // foot far below it does not.
  EXPECT_FALSE(grid.hiddenPlane(box({0, 0.01f, 30}, {2, 1, 2})));
  EXPECT_TRUE(grid.hiddenPlane(box({0, -26.79f, 80}, {4, 1, 4})));
}

TEST(OcclusionGrid, TheOpenPiecesHoldEveryUncoveredCellInAFewLargePieces) {
  // The chase camera over the ground, with a wall across it and a gap in the ground: the sky beside
  // the ground, above it and through the gap.
  OcclusionGrid grid;
  grid.begin(view({0, 10, -16}, 26.0f));
  grid.addBox(box({0, -0.5f, 20}, {8, 1, 80}));
  grid.addBox(box({0, -0.5f, 110}, {8, 1, 80}));
  grid.addBox(box({-1.5f, 1, 30}, {5, 2, 1}));
  grid.finish();
  std::vector<OcclusionGrid::Piece> pieces;
  grid.openPieces(pieces);
  const auto inside = [&](float x, float y) {
    for (const OcclusionGrid::Piece& p : pieces) {
      if (y < p.y0 || y > p.y1) continue;
      const float t = (y - p.y0) / (p.y1 - p.y0);
      if (x >= p.l0 + (p.l1 - p.l0) * t && x <= p.r0 + (p.r1 - p.r0) * t) return true;
    }
    return false;
  };
  int open = 0;
  for (int cy = 0; cy < grid.rows(); ++cy)
    for (int cx = 0; cx < grid.cols(); ++cx) {
      if (grid.covered(cx, cy)) continue;
      ++open;
      for (int py = 0; py < OcclusionGrid::kCell; ++py)
        for (int px = 0; px < OcclusionGrid::kCell; ++px) {
          const float x = float(cx * OcclusionGrid::kCell + px) + 0.5f,
                      y = float(cy * OcclusionGrid::kCell + py) + 0.5f;
          if (x < kW && y < kH) {
            ASSERT_TRUE(inside(x, y)) << "pixel " << x << ", " << y << " of an uncovered cell";
          }
        }
    }
  double area = 0;
  for (const OcclusionGrid::Piece& p : pieces) area += (p.y1 - p.y0) * ((p.r0 - p.l0) + (p.r1 - p.l1)) * 0.5;
  const double cell = OcclusionGrid::kCell * OcclusionGrid::kCell;
  EXPECT_GT(open, 200);
  EXPECT_LT(area, open * cell * 1.15) << "the pieces take in little beside the uncovered cells";
  EXPECT_LT(pieces.size(), 40u) << "few pieces, not one per row";
}

TEST(OcclusionGrid, OnlyBoxesDrawnOutsideOutHide) {
  OcclusionGrid grid;
  grid.begin(view({0, 0, 0}));
  // Mirrored in one axis its winding flips, so GL culls the faces toward the camera.
  grid.addBox(box({0, 0, 10.5f}, {-8, 6, 1}));
  grid.finish();
  EXPECT_FALSE(grid.hidden(box({0, 0, 20}, {1, 1, 1})));
  // A plane is drawn from both sides, and hides what is behind it.
  grid.begin(view({0, 0, 0}));
  grid.addPlane(glm::rotate(box({0, 0, 10}, {8, 1, 6}), glm::radians(-90.0f), glm::vec3(1, 0, 0)));
  grid.finish();
  EXPECT_TRUE(grid.hidden(box({0, 0, 20}, {1, 1, 1})));
}

TEST(OcclusionGrid, ABoxTurnedAboutItsAxesHidesToo) {
  OcclusionGrid grid;
  grid.begin(view({0, 0, 0}));
  grid.addBox(glm::rotate(box({0, 0, 10.5f}, {8, 8, 1}), glm::radians(30.0f), glm::vec3(0, 0, 1)));
  grid.finish();
  EXPECT_TRUE(grid.hidden(box({0, 0, 20}, {1, 1, 1})));
  EXPECT_FALSE(grid.hidden(box({0, 12.5f, 20}, {1, 1, 1})));
}

}  // namespace
