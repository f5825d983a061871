#include "backends/gl/occlusion_grid.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Boxes whose sides lie along the world's axes, with no mirroring: these can be joined.
bool axisAligned(const glm::mat4& m) {
  return m[0].y == 0 && m[0].z == 0 && m[1].x == 0 && m[1].z == 0 && m[2].x == 0 && m[2].y == 0 && m[0].x > 0 &&
         m[1].y > 0 && m[2].z > 0;
}

float det3(const glm::mat4& m) { return glm::determinant(glm::mat3(m)); }

// Within a few roundings of a float of that size.
bool near(float a, float b) { return std::abs(a - b) <= 1e-6f * std::max({1.0f, std::abs(a), std::abs(b)}); }

// A float's bits as an unsigned number in the same order, negative zero as zero (as they compare).
uint32_t ordered(float f) {
  f += 0.0f;
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

// Joins boxes that meet or overlap along `axis` with the same extent across it: the pieces of the
// ground, blocks side by side. Joined, a cell across their seam is covered by one face; apart, by
// neither. Corners found from different centres and sizes may miss each other by a rounding, and
// GL may leave a crack between them that thin; through it the camera sees the next box's face
// toward it, no farther than the crack is wide, so the join still hides what lies behind.
template <class Box>
void mergeAlong(std::vector<Box>& boxes, std::vector<std::array<uint64_t, 3>>& keys, std::vector<Box>& sorted,
                int axis) {
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  // In the order of (min i, max i, min j, max j, min along), as integers that sort as the floats;
  // the box's index last (the order among boxes alike in all five does not change what is joined).
  keys.clear();
  for (size_t n = 0; n < boxes.size(); ++n) {
    const Box& b = boxes[n];
    keys.push_back({uint64_t(ordered(b.min[i])) << 32 | ordered(b.max[i]),
                    uint64_t(ordered(b.min[j])) << 32 | ordered(b.max[j]), uint64_t(ordered(b.min[axis])) << 32 | n});
  }
  std::sort(keys.begin(), keys.end());
  sorted.clear();
  for (const std::array<uint64_t, 3>& k : keys) {
    const Box& b = boxes[k[2] & 0xffffffffu];
    if (!sorted.empty()) {
      Box& p = sorted.back();
      if (near(p.min[i], b.min[i]) && near(p.max[i], b.max[i]) && near(p.min[j], b.min[j]) &&
          near(p.max[j], b.max[j]) && (b.min[axis] <= p.max[axis] || near(b.min[axis], p.max[axis]))) {
        p.min = glm::min(p.min, b.min);
        p.max = glm::max(p.max, b.max);
        continue;
      }
    }
    sorted.push_back(b);
  }
  boxes.swap(sorted);
}

// Cuts a convex polygon of n corners down to where dist(corner) >= 0: one plane of a clip.
template <class V, class Dist>
void clipTo(std::array<V, 8>& poly, int& n, Dist dist) {
  std::array<float, 8> d{};
  bool inside = true;
  for (int k = 0; k < n; ++k) {
    d[size_t(k)] = dist(poly[size_t(k)]);
    inside = inside && d[size_t(k)] >= 0;
  }
  if (inside) return;  // the usual case, and nothing to cut
  std::array<V, 8> cut{};
  int m = 0;
  for (int k = 0; k < n; ++k) {
    const V& p = poly[size_t(k)];
    const V& q = poly[size_t((k + 1) % n)];
    const float dp = d[size_t(k)], dq = d[size_t((k + 1) % n)];
    if (dp >= 0) cut[size_t(m++)] = p;
    if ((dp >= 0) != (dq >= 0)) cut[size_t(m++)] = p + (q - p) * (dp / (dp - dq));
  }
  poly = cut;
  n = m;
}

// Where the line at height y crosses a convex polygon: its leftmost and rightmost points, or an
// empty span (lo > hi) when it misses.
template <class P>
void span(const P* poly, int n, float y, float& lo, float& hi) {
  lo = 1e30f, hi = -1e30f;
  for (int k = 0; k < n; ++k) {
    const P& a = poly[k];
    const P& b = poly[(k + 1) % n];
    if ((y < a.y && y < b.y) || (y > a.y && y > b.y)) continue;
    if (a.y == b.y) {
      lo = std::min({lo, a.x, b.x}), hi = std::max({hi, a.x, b.x});
      continue;
    }
    const float x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
    lo = std::min(lo, x), hi = std::max(hi, x);
  }
}

// 1/w over the view's pixels for a flat polygon (it is affine there): from the three corners that
// span the largest triangle. False when the polygon is too thin on screen to fit.
template <class P>
bool fitPlane(const P* q, int n, float& a, float& b, float& c) {
  double best = 0;
  int bi = 1;
  for (int k = 1; k + 1 < n; ++k) {
    const double d = (double(q[k].x) - q[0].x) * (double(q[k + 1].y) - q[0].y) -
                     (double(q[k].y) - q[0].y) * (double(q[k + 1].x) - q[0].x);
    if (std::abs(d) > std::abs(best)) best = d, bi = k;
  }
  if (std::abs(best) < 0.5) return false;  // under a pixel's area
  const P &p0 = q[0], &p1 = q[bi], &p2 = q[bi + 1];
  const double x1 = double(p1.x) - p0.x, y1 = double(p1.y) - p0.y, x2 = double(p2.x) - p0.x, y2 = double(p2.y) - p0.y;
  const double e1 = double(p1.iw) - p0.iw, e2 = double(p2.iw) - p0.iw;
  const double da = (e1 * y2 - e2 * y1) / best, db = (x1 * e2 - x2 * e1) / best;
  a = float(da), b = float(db), c = float(double(p0.iw) - da * p0.x - db * p0.y);
  return true;
}

}  // namespace

void OcclusionGrid::begin(const View& view) {
  view_ = view;
  view_.width = std::max(1, view.width);
  view_.height = std::max(1, view.height);
  cols_ = (view_.width + kCell - 1) / kCell;
  rows_ = (view_.height + kCell - 1) / kCell;
  // Only what last frame's faces reached is cleared: at a phone's size the cells are over half a
  // megabyte, and the sky above the course is seldom covered.
  if (cells_.size() == size_t(cols_) * size_t(rows_) && reached_.size() == size_t(rows_)) {
    for (int y = 0; y < rows_; ++y) {
      Span& r = reached_[size_t(y)];
      if (r.lo < r.hi) std::fill(cells_.begin() + (y * cols_ + r.lo), cells_.begin() + (y * cols_ + r.hi), Cell{});
      r = Span{};
    }
  } else {
    cells_.assign(size_t(cols_) * size_t(rows_), Cell{});
    reached_.assign(size_t(rows_), Span{});
  }
  // Window depth is 0.5 + 0.5 (p22 + p32 / w) with |p32| = 2 f n / (f - n): one step of the depth
  // buffer is (f - n) / (f n) in 1/w. Sixteen steps cover its rounding, the rasteriser's and ours.
  const float n = std::max(1e-4f, view.nearPlane), f = std::max(n * 1.001f, view.farPlane);
  slack_ = 16.0f * std::ldexp(1.0f, -std::clamp(view.depthBits, 8, 32)) * (f - n) / (f * n);
  aligned_.clear();
  turned_.clear();
  planes_.clear();
}

void OcclusionGrid::addBox(const glm::mat4& model) {
  // A mirrored box is drawn inside out (its winding flips), so it hides nothing for certain.
  if (!(det3(model) > 0.0f)) return;
  if (!axisAligned(model)) {
    turned_.push_back(model);
    return;
  }
  const glm::vec3 c(model[3]), h(model[0].x * 0.5f, model[1].y * 0.5f, model[2].z * 0.5f);
  // As the vertex shader finds the corners: centre plus or minus half the scale.
  aligned_.push_back({c - h, c + h});
}

void OcclusionGrid::addPlane(const glm::mat4& model) { planes_.push_back(model); }

void OcclusionGrid::finish() {
  // The joins depend on the boxes alone, not on the view: while the same boxes come (the course
  // stands still, nothing entered or left the view), last frame's joined boxes serve again.
  if (aligned_.size() == alignedIn_.size() &&
      (aligned_.empty() || std::memcmp(aligned_.data(), alignedIn_.data(), aligned_.size() * sizeof(Aligned)) == 0)) {
    aligned_ = alignedJoined_;
  } else {
    alignedIn_ = aligned_;
    for (int axis : {2, 0, 1}) mergeAlong(aligned_, sortKeys_, sortedBoxes_, axis);
    alignedJoined_ = aligned_;
  }
  for (const Aligned& a : aligned_) {
    const glm::vec3 c = 0.5f * (a.min + a.max), h = 0.5f * (a.max - a.min);
    const glm::vec3 half[3] = {{h.x, 0, 0}, {0, h.y, 0}, {0, 0, h.z}};
    layBox(c, half);
  }
  for (const glm::mat4& m : turned_) {
    const glm::vec3 half[3] = {glm::vec3(m[0]) * 0.5f, glm::vec3(m[1]) * 0.5f, glm::vec3(m[2]) * 0.5f};
    layBox(glm::vec3(m[3]), half);
  }
  for (const glm::mat4& m : planes_) layFace(glm::vec3(m[3]), glm::vec3(m[0]) * 0.5f, glm::vec3(m[2]) * 0.5f);
}

// The faces the camera sees; a face seen edge-on or from behind is not drawn.
void OcclusionGrid::layBox(glm::vec3 centre, const glm::vec3 (&half)[3]) {
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {1.0f, -1.0f}) {
      const glm::vec3 out = half[axis] * side, fc = centre + out;
      if (glm::dot(out, view_.camPos - fc) <= 0.0f) continue;
      layFace(fc, half[(axis + 1) % 3], half[(axis + 2) % 3]);
    }
}

OcclusionGrid::Seen OcclusionGrid::see(const glm::vec4& p) const {
  const float iw = 1.0f / p.w;
  return {(p.x * iw * 0.5f + 0.5f) * float(view_.width), (p.y * iw * 0.5f + 0.5f) * float(view_.height), iw};
}

// Marks the cells the face (centre, half edges u and v) covers wholly, cut at the near and far
// planes (GL draws nothing beyond them). A cell counts when its whole square, half a pixel beyond
// its pixels' centres, lies inside: the polygon is convex, so its four corners inside suffice.
void OcclusionGrid::layFace(glm::vec3 centre, glm::vec3 u, glm::vec3 v) {
  const glm::mat4& vp = view_.viewProj;
  std::array<glm::vec4, 8> a{};
  a[0] = vp * glm::vec4(centre - u - v, 1.0f);
  a[1] = vp * glm::vec4(centre + u - v, 1.0f);
  a[2] = vp * glm::vec4(centre + u + v, 1.0f);
  a[3] = vp * glm::vec4(centre - u + v, 1.0f);
  int n = 4;
  for (float sign : {1.0f, -1.0f}) {
    clipTo(a, n, [sign](const glm::vec4& p) { return p.w + sign * p.z - 1e-4f * std::abs(p.w); });
    if (n < 3) return;
  }
  std::array<Seen, 8> poly{};
  float ymin = 1e30f, ymax = -1e30f;
  for (int i = 0; i < n; ++i) {
    if (!(a[size_t(i)].w > 0.0f)) return;
    poly[size_t(i)] = see(a[size_t(i)]);
    ymin = std::min(ymin, poly[size_t(i)].y), ymax = std::max(ymax, poly[size_t(i)].y);
  }
  float pa = 0, pb = 0, pc = 0;
  if (!fitPlane(poly.data(), n, pa, pb, pc)) return;
  const int w = view_.width, h = view_.height;
  const int first = int(std::ceil(std::clamp(ymin, 0.0f, float(h)) / kCell));
  // A row's top edge is the next row's bottom: its span is found once for both.
  int spanAt = -1;
  float topLo = 0, topHi = 0;
  for (int cy = first; cy < rows_; ++cy) {
    const int y0 = cy * kCell, y1 = std::min(y0 + kCell, h);
    if (float(y1) > ymax) break;
    float lo0 = topLo, hi0 = topHi, lo1, hi1;
    if (spanAt != y0) span(poly.data(), n, float(y0), lo0, hi0);
    span(poly.data(), n, float(y1), lo1, hi1);
    spanAt = y1, topLo = lo1, topHi = hi1;
    const float lo = std::max({lo0, lo1, 0.0f}), hi = std::min({hi0, hi1, float(w)});
    if (!(hi - lo >= 1.0f)) continue;
    // 1/w is least at the corner its slope points away from.
    const float upTerm = pb * float(pb < 0 ? y1 : y0);
    Cell* row = &cells_[size_t(cy * cols_)];
    const int from = int(std::ceil(lo / kCell));
    int cx = from;
    for (; cx < cols_; ++cx) {
      const int x0 = cx * kCell, x1 = std::min(x0 + kCell, w);
      if (float(x1) > hi) break;
      const float least = pc + pa * float(pa < 0 ? x1 : x0) + upTerm;
      Cell& cell = row[cx];
      if (least > cell.nearest) cell = {least, pa, pb, pc};
    }
    Span& reached = reached_[size_t(cy)];
    if (from < cx) reached.lo = std::min(reached.lo, from), reached.hi = std::max(reached.hi, cx);
  }
}

bool OcclusionGrid::hidden(const glm::mat4& model) const {
  std::array<Seen, 8> seen{};
  unsigned found = 0;  // the corners seen so far, a bit each
  const glm::vec3 c(model[3]);
  const glm::vec3 half[3] = {glm::vec3(model[0]) * 0.5f, glm::vec3(model[1]) * 0.5f, glm::vec3(model[2]) * 0.5f};
  // Corner k has bit a set where it lies on the + side of axis a. Each is seen when first needed:
  // most boxes asked show, and are found to at their first face.
  const auto corner = [&](int k) {
    if (found >> k & 1) return true;
    glm::vec3 p = c;
    for (int ax = 0; ax < 3; ++ax) p += half[ax] * ((k >> ax & 1) ? 1.0f : -1.0f);
    if (!seeCorner(p, seen[size_t(k)])) return false;
    found |= 1u << k;
    return true;
  };
  // Everything inside a box lies behind the faces the camera sees (a flat box's own face counts:
  // seen edge-on it is also the whole of it), at each pixel they cover.
  bool any = false;
  for (int ax = 0; ax < 3; ++ax)
    for (int side = 0; side < 2; ++side) {
      const glm::vec3 out = half[ax] * (side ? 1.0f : -1.0f);
      if (glm::dot(out, view_.camPos - (c + out)) < 0.0f) continue;
      // The face's corners in order around it: the other two axes' bits walk 00, 10, 11, 01.
      const int i = (ax + 1) % 3, j = (ax + 2) % 3, base = side << ax;
      const int k[4] = {base, base | 1 << i, base | 1 << i | 1 << j, base | 1 << j};
      for (int n : k)
        if (!corner(n)) return false;
      const Seen q[4] = {seen[size_t(k[0])], seen[size_t(k[1])], seen[size_t(k[2])], seen[size_t(k[3])]};
      if (!faceHidden(q, false)) return false;
      any = true;
    }
  // A corner no face showed may still reach the near plane, where the box is cut and may show.
  for (int n = 0; n < 8 && any; ++n)
    if (!corner(n)) return false;
  return any;
}

bool OcclusionGrid::seeCorner(glm::vec3 p, Seen& s) const {
  const glm::vec4 clip = view_.viewProj * glm::vec4(p, 1.0f);
  // Reaching the near plane, it is cut there and may show anywhere.
  if (!(clip.w > 0.0f) || clip.z < -clip.w) return false;
  s = see(clip);
  return true;
}

bool OcclusionGrid::hiddenPlane(const glm::mat4& model) const {
  const glm::vec3 c(model[3]), u = glm::vec3(model[0]) * 0.5f, v = glm::vec3(model[2]) * 0.5f;
  Seen q[4];
  return seeCorner(c - u - v, q[0]) && seeCorner(c + u - v, q[1]) && seeCorner(c + u + v, q[2]) &&
         seeCorner(c - u + v, q[3]) && faceHidden(q, true);
}

// Every cell that the face's rectangle on screen touches holds an occluder nearer than the face
// anywhere in that cell: the difference of their 1/w planes is affine, so its least value over the
// cell is at a corner. For a face drawn with a polygon offset, its 1/w is raised by its slope over
// a pixel in x and y, which is at least what an offset of one slope pulls it forward.
bool OcclusionGrid::faceHidden(const Seen (&q)[4], bool offset) const {
  float xmin = q[0].x, xmax = q[0].x, ymin = q[0].y, ymax = q[0].y, iwMax = q[0].iw;
  for (const Seen& s : q) {
    xmin = std::min(xmin, s.x), xmax = std::max(xmax, s.x);
    ymin = std::min(ymin, s.y), ymax = std::max(ymax, s.y);
    iwMax = std::max(iwMax, s.iw);
  }
  const int w = view_.width, h = view_.height;
  xmin -= 1.0f, ymin -= 1.0f, xmax += 1.0f, ymax += 1.0f;
  if (xmax < 0 || ymax < 0 || xmin > float(w) || ymin > float(h)) return true;  // off the view: nothing drawn
  xmin = std::max(xmin, 0.0f), ymin = std::max(ymin, 0.0f);
  xmax = std::min(xmax, float(w)), ymax = std::min(ymax, float(h));
  float a = 0, b = 0, c = iwMax;
  if (!fitPlane(q, 4, a, b, c)) {
    // Seen edge-on: an offset by its slope could pull it anywhere; else no point of it is nearer
    // than its nearest corner.
    if (offset) return false;
    a = b = 0, c = iwMax;
  }
  const float lift = (offset ? std::abs(a) + std::abs(b) : 0.0f) + slack_;
  const int cx0 = std::max(0, int(std::floor(xmin / kCell))), cx1 = std::min(cols_ - 1, int(std::floor(xmax / kCell)));
  const int cy0 = std::max(0, int(std::floor(ymin / kCell))), cy1 = std::min(rows_ - 1, int(std::floor(ymax / kCell)));
  // The face's greatest 1/w over a cell is at the corner its slope points to: the cell's right or
  // left edge for every cell, its top or bottom for every row.
  const int xAt = a > 0 ? kCell : 0, yAt = b > 0 ? kCell : 0;
  for (int cy = cy0; cy <= cy1; ++cy) {
    const float y0 = float(cy * kCell), y1 = float(std::min(cy * kCell + kCell, h));
    const float upTerm = b * float(std::min(cy * kCell + yAt, h));
    const Cell* row = &cells_[size_t(cy * cols_)];
    for (int cx = cx0; cx <= cx1; ++cx) {
      const Cell& o = row[cx];
      if (o.nearest < 0.0f) return false;
      // The face's greatest 1/w over the cell (how near it can come), with a little for rounding.
      const float most = std::min(iwMax, c + a * float(std::min(cx * kCell + xAt, w)) + upTerm);
      const float margin = lift + most * 1e-5f;
      if (o.nearest > most + margin) continue;
      // Closer: the two planes over the part of the face inside the cell (a little beyond it).
      const float x0 = float(cx * kCell), x1 = float(std::min(cx * kCell + kCell, w));
      std::array<glm::vec2, 8> poly{};
      for (int k = 0; k < 4; ++k) poly[size_t(k)] = {q[k].x, q[k].y};
      int n = 4;
      const float edges[4] = {-(x0 - 0.5f), x1 + 0.5f, -(y0 - 0.5f), y1 + 0.5f};
      for (int e = 0; e < 4 && n > 0; ++e) {
        // Keep where sign * coordinate <= limit.
        const int axis = e / 2;
        const float sign = (e % 2) ? 1.0f : -1.0f, limit = edges[e];
        clipTo(poly, n, [=](const glm::vec2& p) { return limit - sign * p[axis]; });
      }
      const float da = o.a - a, db = o.b - b, dc = o.c - c;
      for (int k = 0; k < n; ++k)
        if (dc + da * poly[size_t(k)].x + db * poly[size_t(k)].y <= margin) return false;
    }
  }
  return true;
}

void OcclusionGrid::openPieces(std::vector<Piece>& out) {
  out.clear();
  runs_.clear();
  rowStart_.assign(size_t(rows_) + 1, 0);
  for (int y = 0; y < rows_; ++y) {
    rowStart_[size_t(y)] = int(runs_.size());
    for (int x = 0; x < cols_;) {
      if (covered(x, y)) {
        ++x;
        continue;
      }
      const int x0 = x;
      while (x < cols_ && !covered(x, y)) ++x;
      runs_.push_back({x0, x, -1, false});
    }
  }
  rowStart_[size_t(rows_)] = int(runs_.size());
  // A run joins the one run above it that it overlaps, when that one overlaps no other below.
  for (int y = 0; y + 1 < rows_; ++y)
    for (int i = rowStart_[size_t(y)]; i < rowStart_[size_t(y) + 1]; ++i) {
      int found = -1, count = 0;
      for (int j = rowStart_[size_t(y) + 1]; j < rowStart_[size_t(y) + 2]; ++j)
        if (runs_[size_t(j)].x0 < runs_[size_t(i)].x1 && runs_[size_t(i)].x0 < runs_[size_t(j)].x1) found = j, ++count;
      if (count != 1) continue;
      int below = 0;
      for (int k = rowStart_[size_t(y)]; k < rowStart_[size_t(y) + 1]; ++k)
        below += runs_[size_t(k)].x0 < runs_[size_t(found)].x1 && runs_[size_t(found)].x0 < runs_[size_t(k)].x1;
      if (below != 1) continue;
      runs_[size_t(i)].up = found;
      runs_[size_t(found)].joined = true;
    }
  const float w = float(view_.width), h = float(view_.height), cell = float(kCell);
  const auto left = [&](const Run& r) { return float(r.x0) * cell; };
  const auto right = [&](const Run& r) { return std::min(float(r.x1) * cell, w); };
  constexpr int kLongest = 48;  // rows of one piece at most, which bounds the fitting's work
  std::array<int, kLongest> chain{};
  std::array<float, kLongest> lefts{}, rights{};  // of the chain's runs, in pixels
  for (int y = 0; y < rows_; ++y)
    for (int i = rowStart_[size_t(y)]; i < rowStart_[size_t(y) + 1]; ++i) {
      if (runs_[size_t(i)].joined) continue;  // a piece starting lower holds it
      // Walk the joined runs upward, a piece at a time.
      for (int at = i, row = y; at >= 0;) {
        int n = 0;
        Piece best{};
        for (int k = at; k >= 0 && n < kLongest; k = runs_[size_t(k)].up) {
          chain[size_t(n)] = k;
          lefts[size_t(n)] = left(runs_[size_t(k)]), rights[size_t(n)] = right(runs_[size_t(k)]);
          ++n;
          // Straight edges through the first and last run's ends, moved out until every run fits.
          const float y0 = float(row * kCell), y1 = std::min(float((row + n) * kCell), h);
          const float l0 = lefts[0], r0 = rights[0];
          const float ls = (lefts[size_t(n - 1)] - l0) / std::max(1.0f, y1 - y0);
          const float rs = (rights[size_t(n - 1)] - r0) / std::max(1.0f, y1 - y0);
          float lOut = 0, rOut = 0, waste = 0, area = 0;
          for (int m = 0; m < n; ++m) {
            const float l = lefts[size_t(m)], r = rights[size_t(m)];
            const float ya = float(m * kCell), yb = float((m + 1) * kCell);
            lOut = std::max({lOut, l0 + ls * ya - l, l0 + ls * yb - l});
            rOut = std::max({rOut, r - r0 - rs * ya, r - r0 - rs * yb});
          }
          for (int m = 0; m < n; ++m) {
            const float l = lefts[size_t(m)], r = rights[size_t(m)];
            const float mid = (float(m) + 0.5f) * cell;
            waste += (l - (l0 + ls * mid - lOut)) + ((r0 + rs * mid + rOut) - r);
            area += r - l;
          }
          if (n > 1 && waste > 0.1f * area + 4.0f * cell) {
            --n;
            break;
          }
          best = {y0, y1, l0 - lOut, l0 + ls * (y1 - y0) - lOut, r0 + rOut, r0 + rs * (y1 - y0) + rOut};
        }
        out.push_back(best);
        row += n;
        at = chain[size_t(n - 1)];
        at = runs_[size_t(at)].up;
      }
    }
}
