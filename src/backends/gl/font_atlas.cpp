/*
 * Turns font bytes into a glyph bitmap and measures text against it. A face is loaded and checked
 * first, then baked at one pixel size into an atlas that keeps a box, texture coordinates and an
 * advance for each codepoint. Measuring decodes UTF-8 step by step, looks each codepoint up in the
 * atlas and scales its advance to the wanted size, and fitting builds on that measured width.
 */
#include "backends/gl/font_atlas.hpp"

#include <algorithm>
#include <cmath>

#include "backends/gl/font_check.hpp"
#include "backends/sdl_core/sdl_asset_reader.hpp"

namespace text {

namespace {

// Fonts are assets like any other: `file` is <assets>/fonts/NAME, read through the asset reader
// (SDL_RWops, which on a phone reads from inside the app package).
bool readFontBytes(const std::filesystem::path& file, std::vector<unsigned char>& bytes, std::string& error) {
  const std::filesystem::path fonts = file.parent_path();
  const SdlAssetReader assets(fonts.parent_path());
  try {
    const std::string data = assets.read((fonts.filename() / file.filename()).generic_string());
    bytes.assign(data.begin(), data.end());
    return true;
  } catch (const AssetError& e) {
    error = "cannot read the font '" + e.file() + "': " + e.why();
    return false;
  }
}

}  // namespace

bool FontFace::load(const std::filesystem::path& file, std::string& error) {
  std::vector<unsigned char> bytes;
  if (!readFontBytes(file, bytes, error)) return false;
  return loadBytes(std::move(bytes), file.string(), error);
}

bool FontFace::loadBytes(std::vector<unsigned char> bytes, const std::string& name, std::string& error) {
  if (const std::string why = checkFont(bytes.data(), bytes.size()); !why.empty()) {
    error = "the font '" + name + "' cannot be used: " + why;
    return false;
  }
  const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&info_, bytes.data(), offset)) {
    error = "the font '" + name + "' is not a TrueType font";
    return false;
  }
  // loaded() tests data_, so a new face that fails the checks above still reports itself as not
  // loaded.
  data_ = std::move(bytes);
  // stbtt_fontinfo points into the bytes; moving a vector keeps its buffer, but re-init to be plain.
  stbtt_InitFont(&info_, data_.data(), offset);
  stbtt_GetFontVMetrics(&info_, &ascent_, &descent_, &lineGap_);
  int x0, y0, x1, y1;
  // y1 is the top of 'H' in font units; a font without that glyph gets 72% of its ascent instead.
  capHeight_ = stbtt_GetCodepointBox(&info_, 'H', &x0, &y0, &x1, &y1) ? y1 : int(float(ascent_) * 0.72f);
  return true;
}

std::unique_ptr<GlyphAtlas> GlyphAtlas::bake(const FontFace& face, float px, const std::vector<uint32_t>& codepoints,
                                             std::string& error) {
  auto a = std::unique_ptr<GlyphAtlas>(new GlyphAtlas());
  a->px_ = px;
  a->codepoints_ = codepoints;
  // Small text gets horizontal oversampling so it stays sharp between pixel positions.
  const unsigned int ox = px < 48.0f ? 2 : 1;
  // A guess at the room needed, to save failed tries. For 206 codepoints at 20 px it is 206 * 32 *
  // 26 = 171392 texels, so the side doubles from 64 to 512.
  const double area = double(codepoints.size()) * (px * 0.75 * ox + 2) * (px * 1.2 + 2);
  int w = 64;
  while (double(w) * w < area) w *= 2;
  int h = w;
  std::vector<stbtt_packedchar> packed(codepoints.size());
  std::vector<int> cps(codepoints.begin(), codepoints.end());
  for (;;) {
    // Each try starts from a blank bitmap of the current size, since a pack that ran out of room
    // may have drawn some glyphs already.
    a->pixels_.assign(size_t(w) * h, 0);
    stbtt_pack_context ctx;
    if (!stbtt_PackBegin(&ctx, a->pixels_.data(), w, h, 0, 1, nullptr)) {
      error = "cannot start a glyph atlas";
      return nullptr;
    }
    stbtt_PackSetOversampling(&ctx, ox, 1);
    stbtt_pack_range range{};
    // STBTT_POINT_SIZE selects em-based scaling, the same mapping FontFace::scale uses, so the
    // glyphs agree with the face's metrics.
    range.font_size = STBTT_POINT_SIZE(px);
    range.array_of_unicode_codepoints = cps.data();
    range.num_chars = int(cps.size());
    range.chardata_for_range = packed.data();
    const int ok = stbtt_PackFontRanges(&ctx, face.data(), 0, &range, 1);
    stbtt_PackEnd(&ctx);
    if (ok) break;
    if (w >= 4096 && h >= 4096) {
      error = "glyphs at " + std::to_string(int(px)) + " px do not fit a 4096x4096 atlas";
      return nullptr;
    }
    // Width and height double in turn: 512x512 grows to 1024x512, then to 1024x1024.
    if (h < w) h *= 2;
    else w *= 2;
  }
  a->width_ = w;
  a->height_ = h;
  a->glyphs_.resize(codepoints.size());
  a->ascii_.fill(-1);
  for (size_t i = 0; i < codepoints.size(); ++i) {
    const stbtt_packedchar& p = packed[i];
    Glyph& g = a->glyphs_[i];
    // Offsets and advance are in pixels at the baked size, with oversampling already divided out;
    // the texture box spans the oversampled texels, scaled to 0..1.
    g = {p.xoff,          p.yoff,          p.xoff2,         p.yoff2,   float(p.x0) / w,
         float(p.y0) / h, float(p.x1) / w, float(p.y1) / h, p.xadvance};
    if (codepoints[i] < 128) a->ascii_[codepoints[i]] = int16_t(i);
  }
  return a;
}

// ASCII goes through a direct table where -1 marks an absent glyph. The rest is a binary search,
// which relies on the codepoints having been given to bake in ascending order.
const Glyph* GlyphAtlas::find(uint32_t cp) const {
  if (cp < 128) return ascii_[cp] < 0 ? nullptr : &glyphs_[size_t(ascii_[cp])];
  auto it = std::lower_bound(codepoints_.begin(), codepoints_.end(), cp);
  if (it == codepoints_.end() || *it != cp) return nullptr;
  return &glyphs_[size_t(it - codepoints_.begin())];
}

// Built once, in ascending order as bake requires. U+FFFD is included because nextCodepoint
// returns it for malformed text.
const std::vector<uint32_t>& textCharset() {
  static const std::vector<uint32_t> set = [] {
    std::vector<uint32_t> s;
    for (uint32_t c = 32; c < 127; ++c) s.push_back(c);
    for (uint32_t c = 160; c < 256; ++c) s.push_back(c);
    for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x2190u, 0x2192u,
                       0x2605u, 0x2606u, 0x2713u, 0x2715u, 0xFFFDu})
      s.push_back(c);
    return s;
  }();
  return set;
}

// Needs i < s.size(). Each path moves i forward by at least one byte, so loops over a string end.
// The lead byte gives the count of following bytes and the top bits: E2 82 AC starts as 2, becomes
// 0x82, then 0x20AC.
uint32_t nextCodepoint(std::string_view s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  int extra = 0;
  uint32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    extra = 1, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    extra = 2, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    extra = 3, cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + extra >= s.size()) {  // cut short at the end
    i = s.size();
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      // Stops on the offending byte without consuming it, so the next call decodes it as a fresh
      // start.
      i += k;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  i += extra + 1;
  return cp;
}

// Advances are summed without kerning. An empty string has width 0 and one line, and a trailing
// newline counts as a further line.
float measureWidth(const GlyphAtlas& atlas, std::string_view s, float px, int* lines) {
  const float k = px / atlas.pixelSize();
  float widest = 0, line = 0;
  int n = 1;
  for (size_t i = 0; i < s.size();) {
    const uint32_t cp = nextCodepoint(s, i);
    if (cp == '\n') {
      widest = std::max(widest, line);
      line = 0;
      ++n;
      continue;
    }
    const Glyph* g = atlas.find(cp);
    if (!g) g = atlas.find('?');
    if (g) line += g->advance * k;
  }
  if (lines) *lines = n;
  return std::max(widest, line);
}

float fitSize(const FontFace& face, const GlyphAtlas& atlas, std::string_view s, float px, float boxWidth,
              float boxHeight) {
  int lines = 1;
  const float w = measureWidth(atlas, s, px, &lines);
  float fit = px;
  // Width grows in proportion to size, so 300 px of text at size 30 in a 200 px box gives 30 * 200
  // / 300 = 20. The height below works alike, and the smaller result wins.
  if (w > boxWidth && w > 0) fit = std::min(fit, px * boxWidth / w);
  // Height: the ascent-to-descent span of the first line plus the line advance of the others.
  const float h = face.ascent(px) - face.descent(px) + float(lines - 1) * face.lineHeight(px);
  if (h > boxHeight && h > 0) fit = std::min(fit, px * boxHeight / h);
  // The size never drops below 1 px, even for a box of zero width or height.
  return std::max(fit, 1.0f);
}

}  // namespace text
