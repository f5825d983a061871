// Checks a TrueType font before stb_truetype reads it. stb_truetype trusts every offset, length
// and glyph index in a font, so a cut or damaged file sends it reading past the end of its bytes,
// recursing for ever or asserting; this check walks every structure the text path uses (table
// directory, head, hhea, maxp, hmtx, loca, the cmap subtable it picks, every glyph outline and
// compound reference) and refuses the font unless all of it lies inside the bytes.
#pragma once
#include <cstddef>
#include <string>

namespace text {

// Empty when stb_truetype can use the font safely; otherwise what is wrong, in a few words.
std::string checkFont(const unsigned char* data, size_t size);

}  // namespace text
