// What the opaque pass certainly covers, cell by cell over the view, and how near it is there: a
// software rasteriser shades every triangle it is sent before its depth test, so what lies wholly
// behind nearer boxes (supports under the ground, walls behind walls) is better not sent. Pure CPU,
// filled each frame with the opaque boxes in view, then asked about everything else.
#pragma once
#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

class OcclusionGrid {
 public:
  static constexpr int kCell = 8;  // pixels on a side of a cell

  struct View {
    glm::mat4 viewProj{1.0f};  // world to clip, depth -w..w as GL's
    glm::vec3 camPos{0.0f};
    int width = 1, height = 1;  // of the viewport, in pixels
    float nearPlane = 0.1f, farPlane = 100.0f;
    int depthBits = 24;  // of the depth buffer the pass draws into
  };

  // Starts a frame: forgets every occluder.
  void begin(const View& view);
  // An opaque box drawn this frame with its back faces culled: the unit cube under `model`.
  void addBox(const glm::mat4& model);
  // An opaque plane drawn from both sides: the unit square at y = 0 under `model`.
  void addPlane(const glm::mat4& model);
  // Lays what was added into the cells; once a frame, after the last add and before any question.
  void finish();

  // Whether every fragment drawn within the unit cube under `model` lands behind what was added,
  // by more than the depth buffer can blur: then the depth test rejects all of it, and it need not
  // be sent.
  bool hidden(const glm::mat4& model) const;
  // The same for a flat quad, the unit square at y = 0 under `model`, drawn with a polygon offset
  // of up to one slope and a few units (pulled toward the camera, as shadows are).
  bool hiddenPlane(const glm::mat4& model) const;
  // Whether every pixel of the cell is drawn by an occluder (cells count from the lower left).
  bool covered(int cx, int cy) const { return cells_[size_t(cy * cols_ + cx)].nearest >= 0.0f; }
  // A four-sided piece of the view between two rows of pixels (y0 < y1, y up), its left and right
  // edges straight: left from l0 at y0 to l1 at y1, right from r0 to r1.
  struct Piece {
    float y0, y1, l0, l1, r0, r1;
  };
  // Pieces that together hold every cell not covered, few and large: a row's uncovered runs join
  // the run above into one piece while straight edges can follow them, taking in at most a little
  // of the covered cells beside them (software GL shades every 4x4 block a triangle touches, those
  // along the diagonal of a thin piece twice).
  void openPieces(std::vector<Piece>& out);
  int cols() const { return cols_; }
  int rows() const { return rows_; }
  int width() const { return view_.width; }
  int height() const { return view_.height; }

 private:
  // The nearest occluder over a cell: 1/w as a plane over the view's pixels, 1/w = a x + b y + c,
  // and its least value over the cell; nearest < 0 for a cell nothing covers wholly.
  struct Cell {
    float nearest = -1.0f;
    float a = 0, b = 0, c = 0;
  };
  struct Aligned {
    glm::vec3 min, max;
  };
  // A corner as the view sees it: pixel position and 1/w.
  struct Seen {
    float x, y, iw;
  };
  void layBox(glm::vec3 centre, const glm::vec3 (&half)[3]);
  void layFace(glm::vec3 centre, glm::vec3 u, glm::vec3 v);
  Seen see(const glm::vec4& clip) const;
  bool seeCorner(glm::vec3 p, Seen& s) const;
  bool faceHidden(const Seen (&q)[4], bool offset) const;

  View view_;
  int cols_ = 0, rows_ = 0;
  float slack_ = 0.0f;  // in 1/w: a few steps of the depth buffer
  std::vector<Cell> cells_;
  // Per row, the cells any face has written since the last clear: [lo, hi).
  struct Span {
    int lo = 1 << 30, hi = 0;
  };
  std::vector<Span> reached_;
  std::vector<Aligned> aligned_;  // axis-aligned boxes, merged where they meet face to face
  // The last boxes merged, as they came and as merged: when the same come again, the same result.
  std::vector<Aligned> alignedIn_, alignedJoined_;
  // The joining's scratch: each box's sort key (its extents as integers, and its index), the boxes
  // in that order.
  std::vector<std::array<uint64_t, 3>> sortKeys_;
  std::vector<Aligned> sortedBoxes_;
  std::vector<glm::mat4> turned_, planes_;
  // openPieces' scratch: the runs of uncovered cells of each row, and one column of joined runs.
  struct Run {
    int x0, x1, up;  // cells; the run above it joins (its index in runs_), -1 none
    bool joined;     // a run below joined it
  };
  std::vector<Run> runs_;
  std::vector<int> rowStart_;
};
