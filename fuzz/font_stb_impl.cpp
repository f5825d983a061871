// stb_truetype compiled into the font fuzzer itself, so that the sanitizers see every read it
// makes (the system library is not instrumented). Like the system library, it packs glyphs with
// stb_rect_pack. The game links the system library instead.
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
