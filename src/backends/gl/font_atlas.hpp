// Fonts and glyph atlases for the UI: TrueType faces read from disk, glyph sets baked with
// stb_truetype at a given pixel size, and the text measuring that layout and shrink-to-fit use.
#pragma once
#include <stb/stb_truetype.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace text {

class FontFace {
 public:
  bool load(const std::filesystem::path& file, std::string& error);
  // The same from bytes already read; `name` names the font in the error. A font that the font
  // check refuses is an error here, never handed to stb_truetype.
  bool loadBytes(std::vector<unsigned char> bytes, const std::string& name, std::string& error);
  bool loaded() const { return !data_.empty(); }
  const unsigned char* data() const { return data_.data(); }
  const stbtt_fontinfo& info() const { return info_; }
  // Vertical metrics in pixels for an em size of `px` (descent is negative).
  float ascent(float px) const { return float(ascent_) * scale(px); }
  float descent(float px) const { return float(descent_) * scale(px); }
  float lineHeight(float px) const { return float(ascent_ - descent_ + lineGap_) * scale(px); }
  float capHeight(float px) const { return float(capHeight_) * scale(px); }
  bool hasGlyph(uint32_t cp) const { return stbtt_FindGlyphIndex(&info_, int(cp)) != 0; }

 private:
  float scale(float px) const { return stbtt_ScaleForMappingEmToPixels(&info_, px); }
  std::vector<unsigned char> data_;
  stbtt_fontinfo info_{};
  int ascent_ = 0, descent_ = 0, lineGap_ = 0, capHeight_ = 0;
};

// A glyph at the atlas's pixel size: its box from the pen on the baseline (y down) and its place in
// the atlas (texture coordinates).
struct Glyph {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  float advance = 0;
};

class GlyphAtlas {
 public:
  // Bakes `codepoints` (sorted ascending) of `face` at em size `px` into one 8-bit coverage bitmap.
  static std::unique_ptr<GlyphAtlas> bake(const FontFace& face, float px, const std::vector<uint32_t>& codepoints,
                                          std::string& error);
  float pixelSize() const { return px_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // The codepoints it holds, ascending.
  const std::vector<uint32_t>& codepoints() const { return codepoints_; }
  // Null when the atlas does not hold the codepoint.
  const Glyph* find(uint32_t cp) const;

 private:
  float px_ = 0;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  std::vector<uint32_t> codepoints_;
  std::vector<Glyph> glyphs_;
  std::array<int16_t, 128> ascii_{};
};

// The characters every text atlas holds: printable ASCII, Latin-1 and a few typographic marks.
const std::vector<uint32_t>& textCharset();

// Decodes one UTF-8 sequence at `i`, advancing it; malformed bytes come out as U+FFFD.
uint32_t nextCodepoint(std::string_view s, size_t& i);

// Width in pixels of the widest line of `s` drawn at em size `px` with glyphs from `atlas`, and the
// number of lines. Characters the atlas lacks are measured as '?', the way they are drawn.
float measureWidth(const GlyphAtlas& atlas, std::string_view s, float px, int* lines = nullptr);

// The em size at which text fits a box: the requested size, or smaller when the text would spill
// out of `boxWidth` x `boxHeight` (never cut).
float fitSize(const FontFace& face, const GlyphAtlas& atlas, std::string_view s, float px, float boxWidth,
              float boxHeight);

}  // namespace text
