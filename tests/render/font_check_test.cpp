// Damaged fonts fail with one line naming the file, never a crash inside the font reader: cut
// copies of the shipped fonts, flipped bytes, and the kept inputs of the font fuzzer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "backends/gl/font_atlas.hpp"
#include "backends/gl/font_check.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path kFonts = fs::path(STARLANE_TEST_ASSETS) / "fonts";

std::vector<unsigned char> bytesOf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads `bytes` as the renderer does and, when it loads, bakes and measures text with it. Returns
// the error, or "" when the font loaded and worked.
std::string useFont(std::vector<unsigned char> bytes, const std::string& name) {
  text::FontFace face;
  std::string error;
  if (!face.loadBytes(std::move(bytes), name, error)) return error;
  auto atlas = text::GlyphAtlas::bake(face, 20.0f, text::textCharset(), error);
  if (atlas) (void)text::measureWidth(*atlas, "Starlane", 20.0f);
  return "";
}

void expectOneLineNaming(const std::string& error, const std::string& name) {
  EXPECT_NE(error.find(name), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(FontCheck, TheShippedFontsPass) {
  for (const char* name : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "fontawesome-webfont.ttf"}) {
    const auto bytes = bytesOf(kFonts / name);
    ASSERT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(text::checkFont(bytes.data(), bytes.size()), "") << name;
  }
}

// The cuts that crashed the window start, then a sweep of cuts across each font.
TEST(FontCheck, CutFontsAreRefusedWithOneLineNamingTheFile) {
  const testsupport::TempDir dir;
  for (const char* name : {"DejaVuSans.ttf", "fontawesome-webfont.ttf"}) {
    const auto whole = bytesOf(kFonts / name);
    std::vector<size_t> cuts = {0, 1, 11, 12, 100, 2000, 20000, whole.size() / 2, whole.size() - 1};
    for (size_t n = 37; n < whole.size(); n += whole.size() / 97) cuts.push_back(n);
    for (const size_t n : cuts) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(n));
      const fs::path file = dir / (std::to_string(n) + "-" + name);
      std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(whole.data()), std::streamsize(n));
      text::FontFace face;
      std::string error;
      EXPECT_FALSE(face.load(file, error));
      expectOneLineNaming(error, file.string());
    }
  }
}

// Bytes flipped at random places: each damaged font is refused or, where the damage is harmless,
// loads and draws; nothing may crash (the sanitizer build watches the reads).
TEST(FontCheck, FlippedBytesAreRefusedOrHarmless) {
  const auto whole = bytesOf(kFonts / "fontawesome-webfont.ttf");
  std::mt19937 rng(7);
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    auto bytes = whole;
    // The table directory and the small tables at the front are where damage bites.
    const size_t at = i % 2 ? rng() % std::min<size_t>(bytes.size(), 4096) : rng() % bytes.size();
    bytes[at] = static_cast<unsigned char>(~bytes[at]);
    const std::string error = useFont(bytes, "flipped.ttf");
    if (error.empty()) continue;
    ++refused;
    expectOneLineNaming(error, "flipped.ttf");
  }
  EXPECT_GT(refused, 0);
}

TEST(FontCheck, KeptFuzzInputsLoadOrFailCleanly) {
  const fs::path corpus = fs::path(STARLANE_SOURCE_DIR) / "fuzz" / "corpus" / "font_load_fuzz";
  int files = 0, loaded = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string name = e.path().filename().string();
    const std::string error = useFont(bytesOf(e.path()), name);
    if (error.empty()) ++loaded;
    else expectOneLineNaming(error, name);
  }
  EXPECT_GT(files, 0) << "no corpus under " << corpus;
  EXPECT_GT(loaded, 0) << "the seeds at least must load";
}

}  // namespace
