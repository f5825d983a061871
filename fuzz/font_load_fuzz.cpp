// Loads its input as a font the way the renderer does: the font check first, and only a font it
// accepts goes on to stb_truetype, which then reads its metrics, finds the glyphs of the text set
// and packs them into an atlas at a small and a large size. A crash, hang or sanitizer report
// after an accepted check is a finding (the check let through a font that stb_truetype cannot
// read), and so is a refusal that does not say why.
#include <stb/stb_truetype.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/gl/font_check.hpp"

namespace {

std::vector<int> charset() {
  std::vector<int> cps;
  for (int c = 32; c < 127; ++c) cps.push_back(c);
  for (int c = 160; c < 256; ++c) cps.push_back(c);
  for (int c : {0x2013, 0x2026, 0x2605, 0xF005, 0xF023, 0xFFFD}) cps.push_back(c);
  return cps;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so any read past them is seen by the address sanitizer.
  std::vector<unsigned char> bytes(data, data + size);
  const std::string why = text::checkFont(bytes.data(), bytes.size());
  if (!why.empty()) return 0;
  const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
  stbtt_fontinfo info;
  if (offset < 0 || !stbtt_InitFont(&info, bytes.data(), offset)) return 0;
  int ascent, descent, gap, x0, y0, x1, y1;
  stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
  (void)stbtt_GetCodepointBox(&info, 'H', &x0, &y0, &x1, &y1);
  (void)stbtt_ScaleForMappingEmToPixels(&info, 1.0f);
  static const std::vector<int> cps = charset();
  for (const float px : {14.0f, 60.0f}) {
    std::vector<unsigned char> pixels(512 * 512);
    std::vector<stbtt_packedchar> packed(cps.size());
    stbtt_pack_context ctx;
    if (!stbtt_PackBegin(&ctx, pixels.data(), 512, 512, 0, 1, nullptr)) continue;
    stbtt_PackSetOversampling(&ctx, px < 48 ? 2 : 1, 1);
    stbtt_pack_range range{};
    range.font_size = STBTT_POINT_SIZE(px);
    range.array_of_unicode_codepoints = const_cast<int*>(cps.data());
    range.num_chars = int(cps.size());
    range.chardata_for_range = packed.data();
    (void)stbtt_PackFontRanges(&ctx, bytes.data(), 0, &range, 1);
    stbtt_PackEnd(&ctx);
  }
  return 0;
}
