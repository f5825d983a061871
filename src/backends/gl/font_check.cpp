// The font check: bounds, counts and references of every part of a TrueType font that
// stb_truetype reads, checked in 64-bit arithmetic against the font's own size.
#include "backends/gl/font_check.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace text {

namespace {

// Deeper compound glyphs than this do not occur in real fonts; stb_truetype recurses once per level.
constexpr int kMaxCompoundDepth = 8;
// Glyphs visited to draw one glyph, parts of parts included.
constexpr uint64_t kMaxGlyphWork = 1 << 16;
// A glyph's outline, compound parts included, may not exceed this many points.
constexpr uint64_t kMaxGlyphPoints = 1 << 16;

struct Range {
  uint64_t offset = 0, length = 0;
};

class Reader {
 public:
  Reader(const unsigned char* d, size_t n) : data_(d), size_(n) {}
  bool has(uint64_t at, uint64_t n) const { return at <= size_ && n <= size_ - at; }
  uint32_t u8(uint64_t at) const { return data_[at]; }
  uint32_t u16(uint64_t at) const { return uint32_t(data_[at]) << 8 | data_[at + 1]; }
  int32_t s16(uint64_t at) const { return int16_t(u16(at)); }
  uint32_t u32(uint64_t at) const { return u16(at) << 16 | u16(at + 2); }

 private:
  const unsigned char* data_;
  size_t size_;
};

struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty = true;
  void add(double x, double y) {
    if (empty) x0 = x1 = x, y0 = y1 = y, empty = false;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  double maxAbs() const { return std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)}); }
};

struct Font {
  Font(const unsigned char* d, size_t n) : r(d, n) {}
  Reader r;
  Range cmap, head, hhea, hmtx, loca, glyf, maxp;
  uint32_t numGlyphs = 0;
  uint32_t unitsPerEm = 0;
  uint32_t longMetrics = 0;
  bool longLoca = false;
  std::vector<uint64_t> glyphStart, glyphEnd;  // within glyf, per glyph
  // Per glyph: 0 unvisited, 1 being visited, 2 done; and its point count.
  std::vector<uint8_t> state;
  std::vector<uint64_t> points;
  // Per glyph: how many glyphs stb_truetype visits to draw it, and how deep its parts nest.
  std::vector<uint64_t> work;
  std::vector<int> depth;
  // Per glyph: the box of the points stb_truetype makes of it (parts transformed its way).
  std::vector<Box> box;
};

bool tagIs(const Reader& r, uint64_t at, const char* tag) {
  for (int i = 0; i < 4; ++i)
    if (r.u8(at + uint64_t(i)) != uint8_t(tag[i])) return false;
  return true;
}

std::string tables(Font& f) {
  const Reader& r = f.r;
  if (!r.has(0, 12)) return "too short for a font header";
  const uint32_t version = r.u32(0);
  if (version == 0x4F54544F) return "CFF outlines are not supported";
  if (version == 0x74746366) return "font collections are not supported";
  if (version != 0x00010000 && !tagIs(r, 0, "true")) return "not a TrueType font";
  const uint32_t count = r.u16(4);
  if (!r.has(12, uint64_t(count) * 16)) return "its table directory runs past the end";
  // Every table, used or not: a file cut short or damaged anywhere in its directory is refused.
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t rec = 12 + uint64_t(i) * 16;
    if (!r.has(r.u32(rec + 8), r.u32(rec + 12))) return "a table runs past the end of the file";
  }
  struct Want {
    const char* tag;
    Range* range;
  } wanted[] = {{"cmap", &f.cmap}, {"head", &f.head}, {"hhea", &f.hhea}, {"hmtx", &f.hmtx},
                {"loca", &f.loca}, {"glyf", &f.glyf}, {"maxp", &f.maxp}};
  for (auto& w : wanted) {
    bool found = false;
    // stb_truetype takes the first record with the tag.
    for (uint32_t i = 0; i < count && !found; ++i) {
      const uint64_t rec = 12 + uint64_t(i) * 16;
      if (!tagIs(r, rec, w.tag)) continue;
      found = true;
      *w.range = {r.u32(rec + 8), r.u32(rec + 12)};
      if (!r.has(w.range->offset, w.range->length)) return std::string("its ") + w.tag + " table runs past the end";
    }
    if (!found) return std::string("it has no ") + w.tag + " table";
  }
  return {};
}

std::string metrics(Font& f) {
  const Reader& r = f.r;
  if (f.head.length < 54) return "its head table is too short";
  f.unitsPerEm = r.u16(f.head.offset + 18);
  if (f.unitsPerEm < 16 || f.unitsPerEm > 16384) return "its units per em are out of range";
  const uint32_t locFormat = r.u16(f.head.offset + 50);
  if (locFormat > 1) return "its glyph location format is unknown";
  f.longLoca = locFormat == 1;
  if (f.maxp.length < 6) return "its maxp table is too short";
  f.numGlyphs = r.u16(f.maxp.offset + 4);
  if (f.numGlyphs == 0) return "it has no glyphs";
  if (f.hhea.length < 36) return "its hhea table is too short";
  f.longMetrics = r.u16(f.hhea.offset + 34);
  if (f.longMetrics == 0 || f.longMetrics > f.numGlyphs) return "its count of glyph metrics is out of range";
  const uint64_t need = uint64_t(f.longMetrics) * 4 + uint64_t(f.numGlyphs - f.longMetrics) * 2;
  if (f.hmtx.length < need) return "its hmtx table is too short for its glyphs";
  const uint64_t entry = f.longLoca ? 4 : 2;
  if (f.loca.length < (uint64_t(f.numGlyphs) + 1) * entry) return "its loca table is too short for its glyphs";
  f.glyphStart.resize(f.numGlyphs);
  f.glyphEnd.resize(f.numGlyphs);
  const auto at = [&](uint32_t i) {
    const uint64_t p = f.loca.offset + uint64_t(i) * entry;
    return f.longLoca ? uint64_t(r.u32(p)) : uint64_t(r.u16(p)) * 2;
  };
  uint64_t prev = at(0);
  for (uint32_t i = 0; i < f.numGlyphs; ++i) {
    const uint64_t next = at(i + 1);
    if (next < prev || next > f.glyf.length) return "its glyph locations are out of order or past the glyf table";
    f.glyphStart[i] = prev;
    f.glyphEnd[i] = next;
    prev = next;
  }
  return {};
}

std::string glyph(Font& f, uint32_t g);

std::string simpleGlyph(Font& f, uint32_t g, uint64_t p, uint64_t end, int contours) {
  const Reader& r = f.r;
  if (p + 10 + uint64_t(contours) * 2 + 2 > end) return "a glyph's contour list runs past its end";
  uint32_t last = 0;
  for (int c = 0; c < contours; ++c) {
    const uint32_t e = r.u16(p + 10 + uint64_t(c) * 2);
    if (c > 0 && e <= last) return "a glyph's contours are out of order";
    last = e;
  }
  const uint64_t n = uint64_t(last) + 1;
  const uint64_t ins = r.u16(p + 10 + uint64_t(contours) * 2);
  uint64_t q = p + 10 + uint64_t(contours) * 2 + 2 + ins;
  if (q > end) return "a glyph's instructions run past its end";
  std::vector<uint8_t> flags(n);
  for (uint64_t i = 0; i < n;) {
    if (q >= end) return "a glyph's flags run past its end";
    const uint8_t fl = uint8_t(r.u8(q++));
    uint64_t repeat = 0;
    if (fl & 8) {
      if (q >= end) return "a glyph's flags run past its end";
      repeat = r.u8(q++);
    }
    for (uint64_t k = 0; k <= repeat && i < n; ++k) flags[i++] = fl;
  }
  std::vector<int16_t> coords[2];
  for (int axis = 0; axis < 2; ++axis) {
    const uint8_t shortBit = axis == 0 ? 2 : 4, sameBit = axis == 0 ? 16 : 32;
    int32_t v = 0;
    for (uint64_t i = 0; i < n; ++i) {
      if (flags[i] & shortBit) {
        if (q + 1 > end) return "a glyph's points run past its end";
        v += (flags[i] & sameBit) ? int32_t(r.u8(q)) : -int32_t(r.u8(q));
        q += 1;
      } else if (!(flags[i] & sameBit)) {
        if (q + 2 > end) return "a glyph's points run past its end";
        v += r.s16(q);
        q += 2;
      }
      // stb_truetype keeps each coordinate in 16 bits.
      coords[axis].push_back(int16_t(v));
    }
  }
  // A contour of one point off the curve makes stb_truetype read one point past its outline.
  uint32_t first = 0;
  for (int c = 0; c < contours; ++c) {
    const uint32_t e = r.u16(p + 10 + uint64_t(c) * 2);
    if (e == first && !(flags[first] & 1)) return "a glyph has a contour of one point off the curve";
    first = e + 1;
  }
  f.points[g] = n + 2 * uint64_t(contours);
  for (uint64_t i = 0; i < n; ++i) f.box[g].add(coords[0][i], coords[1][i]);
  return {};
}

std::string compoundGlyph(Font& f, uint32_t g, uint64_t p, uint64_t end) {
  const Reader& r = f.r;
  uint64_t q = p + 10;
  uint64_t points = 0, work = 1;
  int depth = 0;
  Box box;
  for (bool more = true; more;) {
    if (q + 4 > end) return "a compound glyph runs past its end";
    const uint32_t flags = r.u16(q), child = r.u16(q + 2);
    q += 4;
    // Parts placed by matching points are not supported by stb_truetype (it asserts).
    if (!(flags & 2)) return "a compound glyph places a part by matching points";
    double dx = 0, dy = 0;
    if (flags & 1) {
      if (q + 4 > end) return "a compound glyph runs past its end";
      dx = r.s16(q), dy = r.s16(q + 2);
      q += 4;
    } else {
      if (q + 2 > end) return "a compound glyph runs past its end";
      dx = int8_t(r.u8(q)), dy = int8_t(r.u8(q + 1));
      q += 2;
    }
    double m[4] = {1, 0, 0, 1};
    const auto f2dot14 = [&](uint64_t at) { return r.s16(at) / 16384.0; };
    if (flags & 8) {
      if (q + 2 > end) return "a compound glyph runs past its end";
      m[0] = m[3] = f2dot14(q);
      q += 2;
    } else if (flags & 64) {
      if (q + 4 > end) return "a compound glyph runs past its end";
      m[0] = f2dot14(q), m[3] = f2dot14(q + 2);
      q += 4;
    } else if (flags & 128) {
      if (q + 8 > end) return "a compound glyph runs past its end";
      m[0] = f2dot14(q), m[1] = f2dot14(q + 2), m[2] = f2dot14(q + 4), m[3] = f2dot14(q + 6);
      q += 8;
    }
    more = (flags & 32) != 0;
    if (child >= f.numGlyphs) continue;  // stb_truetype draws nothing for it
    if (std::string why = glyph(f, child); !why.empty()) return why;
    points += f.points[child];
    work += f.work[child];
    depth = std::max(depth, f.depth[child] + 1);
    if (points > kMaxGlyphPoints) return "a compound glyph has too many points";
    if (work > kMaxGlyphWork) return "a compound glyph has too many parts";
    if (depth > kMaxCompoundDepth) return "compound glyphs nest too deep";
    // The same arithmetic stb_truetype applies to the part's corners: its result goes back into
    // 16 bits, so it must stay in range.
    const Box& b = f.box[child];
    if (b.empty) continue;
    const double sx = std::sqrt(m[0] * m[0] + m[1] * m[1]), sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
    for (const double x : {b.x0, b.x1})
      for (const double y : {b.y0, b.y1}) box.add(sx * (m[0] * x + m[2] * y + dx), sy * (m[1] * x + m[3] * y + dy));
    if (box.maxAbs() > 32767) return "a compound glyph is placed out of range";
  }
  f.points[g] = points;
  f.work[g] = work;
  f.depth[g] = depth;
  f.box[g] = box;
  return {};
}

std::string glyph(Font& f, uint32_t g) {
  if (f.state[g] == 2) return {};
  if (f.state[g] == 1) return "a compound glyph contains itself";
  f.state[g] = 1;
  std::string why;
  const uint64_t start = f.glyf.offset + f.glyphStart[g], end = f.glyf.offset + f.glyphEnd[g];
  if (end > start) {
    if (end - start < 10) {
      why = "a glyph is too short";
    } else {
      const int contours = f.r.s16(start);
      // stb_truetype sizes a glyph's bitmap from this box: a box turned inside out gives a
      // negative size.
      const int32_t xMin = f.r.s16(start + 2), yMin = f.r.s16(start + 4), xMax = f.r.s16(start + 6),
                    yMax = f.r.s16(start + 8);
      if (xMin > xMax || yMin > yMax) why = "a glyph's box is inside out";
      else if (contours > 0) why = simpleGlyph(f, g, start, end, contours);
      else if (contours < 0) why = compoundGlyph(f, g, start, end);
      // Its rasterizer asserts on an outline that rises above the top of its box when that top
      // lies within a pixel of the baseline (at any size from 2 px); fonts draw control points a
      // little above their box elsewhere, which is harmless.
      const int32_t nearBaseline = int32_t(f.unitsPerEm / 2);
      if (why.empty() && !f.box[g].empty && f.box[g].y1 > yMax && yMax > -nearBaseline && yMax < nearBaseline)
        why = "a glyph's outline rises above its box";
    }
  }
  f.state[g] = 2;
  return why;
}

std::string glyphs(Font& f) {
  f.state.assign(f.numGlyphs, 0);
  f.points.assign(f.numGlyphs, 0);
  f.work.assign(f.numGlyphs, 1);
  f.depth.assign(f.numGlyphs, 0);
  f.box.assign(f.numGlyphs, Box{});
  for (uint32_t g = 0; g < f.numGlyphs; ++g)
    if (std::string why = glyph(f, g); !why.empty()) return why;
  return {};
}

// The character map subtable stb_truetype picks (the last Unicode one), and every glyph it can
// yield: each must be a glyph of the font, and each of its lookups must stay inside the subtable.
std::string characterMap(Font& f) {
  const Reader& r = f.r;
  const uint64_t cmap = f.cmap.offset, cmapEnd = f.cmap.offset + f.cmap.length;
  if (f.cmap.length < 4) return "its cmap table is too short";
  const uint32_t records = r.u16(cmap + 2);
  if (4 + uint64_t(records) * 8 > f.cmap.length) return "its cmap records run past the table";
  std::optional<uint64_t> chosen;
  for (uint32_t i = 0; i < records; ++i) {
    const uint64_t rec = cmap + 4 + uint64_t(i) * 8;
    const uint32_t platform = r.u16(rec), encoding = r.u16(rec + 2);
    if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0) chosen = cmap + r.u32(rec + 4);
  }
  if (!chosen) return "it has no Unicode character map";
  const uint64_t t = *chosen;
  if (t + 2 > cmapEnd) return "its character map lies past the cmap table";
  const uint32_t format = r.u16(t);
  const auto glyphOk = [&](uint64_t gl) { return gl < f.numGlyphs; };
  const char* const badGlyph = "its character map names glyphs it does not have";
  if (format == 0) {
    if (t + 6 > cmapEnd) return "its character map is too short";
    const uint64_t bytes = r.u16(t + 2);
    if (bytes < 6 || t + bytes > cmapEnd) return "its character map runs past the cmap table";
    for (uint64_t i = 6; i < bytes; ++i)
      if (!glyphOk(r.u8(t + i))) return badGlyph;
    return {};
  }
  if (format == 6) {
    if (t + 10 > cmapEnd) return "its character map is too short";
    const uint64_t count = r.u16(t + 8);
    if (t + 10 + count * 2 > cmapEnd) return "its character map runs past the cmap table";
    for (uint64_t i = 0; i < count; ++i)
      if (!glyphOk(r.u16(t + 10 + i * 2))) return badGlyph;
    return {};
  }
  if (format == 4) {
    if (t + 14 > cmapEnd) return "its character map is too short";
    const uint32_t segX2 = r.u16(t + 6);
    const uint32_t seg = segX2 / 2;
    if (seg == 0 || segX2 % 2) return "its character map has no segments";
    // stb_truetype's binary search trusts these three; they must be the ones the count implies.
    uint32_t pow = 1, log = 0;
    while (pow * 2 <= seg) pow *= 2, ++log;
    if (r.u16(t + 8) != pow * 2 || r.u16(t + 10) != log || r.u16(t + 12) != segX2 - pow * 2)
      return "its character map's search fields disagree with its segments";
    const uint64_t ends = t + 14, starts = ends + seg * 2 + 2, deltas = starts + seg * 2, offsets = deltas + seg * 2;
    if (offsets + seg * 2 > cmapEnd) return "its character map runs past the cmap table";
    int64_t prevEnd = -1;
    for (uint32_t i = 0; i < seg; ++i) {
      const int64_t end = r.u16(ends + i * 2), start = r.u16(starts + i * 2);
      if (end <= prevEnd) return "its character map's segments are out of order";
      const uint32_t delta = r.u16(deltas + i * 2), rangeOffset = r.u16(offsets + i * 2);
      const int64_t from = std::max(start, prevEnd + 1);
      prevEnd = end;
      for (int64_t cp = from; cp <= end; ++cp) {
        uint64_t gl;
        if (rangeOffset == 0) {
          gl = uint64_t((cp + delta) & 0xFFFF);
        } else {
          const uint64_t at = offsets + i * 2 + rangeOffset + uint64_t(cp - start) * 2;
          if (at + 2 > cmapEnd) return "its character map points past the cmap table";
          gl = r.u16(at);
        }
        if (!glyphOk(gl)) return badGlyph;
      }
    }
    return {};
  }
  if (format == 12 || format == 13) {
    if (t + 16 > cmapEnd) return "its character map is too short";
    const uint64_t groups = r.u32(t + 12);
    if (groups > (cmapEnd - t - 16) / 12) return "its character map runs past the cmap table";
    for (uint64_t i = 0; i < groups; ++i) {
      const uint64_t g = t + 16 + i * 12;
      const uint64_t first = r.u32(g), last = r.u32(g + 4), glyph = r.u32(g + 8);
      if (first > last || last > 0x10FFFF) return "its character map has a bad group";
      if (!glyphOk(format == 12 ? glyph + (last - first) : glyph)) return badGlyph;
    }
    return {};
  }
  return "its character map has a format that is not supported";
}

}  // namespace

std::string checkFont(const unsigned char* data, size_t size) {
  if (!data || size == 0) return "it is empty";
  if (size > (size_t(1) << 30)) return "it is too large";
  Font f(data, size);
  std::string why = tables(f);
  if (why.empty()) why = metrics(f);
  if (why.empty()) why = glyphs(f);
  if (why.empty()) why = characterMap(f);
  return why;
}

}  // namespace text
