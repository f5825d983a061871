// The shipped string tables: every language has every key, with the same placeholders; every text
// a scene shows goes through them; and the fonts' atlases hold every character they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "backends/gl/font_atlas.hpp"
#include "platform/strings.hpp"

namespace fs = std::filesystem;
using i18n::Language;

namespace {

// The scene files and string tables are read from the source tree's assets here, while the fonts
// further down come from STARLANE_TEST_ASSETS.
const fs::path kAssets = STARLANE_SOURCE_DIR "/assets";

i18n::Strings shipped() { return i18n::Strings::load(FileAssetReader(kAssets)); }

// Collects each "{...}" with its braces. Being a set, the result ignores order and repeats: "{0}
// of {1}" and "{1}: {0}, {0}" both give {"{0}", "{1}"}, so a translation may reorder its
// placeholders. A '{' with no '}' after it adds nothing.
std::set<std::string> placeholders(const std::string& s) {
  std::set<std::string> out;
  for (size_t at = s.find('{'); at != std::string::npos; at = s.find('{', at + 1))
    if (const size_t close = s.find('}', at); close != std::string::npos) out.insert(s.substr(at, close - at + 1));
  return out;
}

TEST(ShippedStrings, EveryLanguageHasEveryKeyWithItsPlaceholders) {
  const i18n::Strings s = shipped();
  const auto& english = s.table(Language::English);
  // With an empty English table the loop below would compare nothing and pass.
  ASSERT_FALSE(english.empty());
  for (const auto& l : i18n::languages()) {
    SCOPED_TRACE(l.code);
    const auto& t = s.table(l.language);
    for (const auto& [key, text] : english) {
      const auto it = t.find(key);
      if (it == t.end()) {
        ADD_FAILURE() << "strings/" << l.code << ".json has no entry for '" << key << "'";
        // Moving on keeps `it` from being dereferenced at the end of the table, and lets one run
        // report every missing key.
        continue;
      }
      EXPECT_EQ(placeholders(it->second), placeholders(text)) << "'" << key << "' -> '" << it->second << "'";
    }
    // The loader already refuses keys English lacks; the sizes then say the sets are equal.
    EXPECT_EQ(t.size(), english.size());
  }
}

// Letters make a text something to read; "0", "1-4" and "" are numbers and round names.
bool hasLetters(const std::string& s) {
  // The cast matters because isalpha is undefined for negative values, which the bytes of accented
  // UTF-8 letters are where char is signed.
  return std::any_of(s.begin(), s.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// Walks objects and arrays to any depth, so the texts of nested objects are found too. Empty and
// numeric strings are gathered as well; the caller drops them with hasLetters.
void collectTexts(const nlohmann::json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) {
      if (k == "text" && v.is_string()) out.insert(v.get<std::string>());
      collectTexts(v, out);
    }
  } else if (j.is_array()) {
    for (const auto& v : j) collectTexts(v, out);
  }
}

TEST(ShippedStrings, EveryTextASceneShowsIsATableKey) {
  const i18n::Strings s = shipped();
  size_t files = 0;
  for (const char* dir : {"scenes", "templates"})
    for (const auto& f : fs::directory_iterator(kAssets / dir)) {
      if (f.path().extension() != ".json") continue;
      ++files;
      std::ifstream in(f.path());
      std::set<std::string> texts;
      collectTexts(nlohmann::json::parse(in), texts);
      for (const auto& t : texts)
        if (hasLetters(t)) {
          // The text as written in the scene is itself the key looked up.
          EXPECT_NE(s.find(Language::English, t), nullptr)
              << f.path().filename() << " shows \"" << t << "\", which no string table has";
        }
    }
  // Guards against a pass with few or no files read, since the checks above run once per file
  // found.
  EXPECT_GT(files, 30u);
}

TEST(ShippedStrings, TheTextAtlasHoldsEveryCharacterOfEveryLanguage) {
  const i18n::Strings s = shipped();
  // The binary search below needs this set in ascending order.
  const auto& charset = text::textCharset();
  text::FontFace regular, bold;
  std::string error;
  ASSERT_TRUE(regular.load(std::string(STARLANE_TEST_ASSETS) + "/fonts/DejaVuSans.ttf", error)) << error;
  ASSERT_TRUE(bold.load(std::string(STARLANE_TEST_ASSETS) + "/fonts/DejaVuSans-Bold.ttf", error)) << error;
  // Only the regular face is baked; the bold one is checked through hasGlyph alone.
  auto atlas = text::GlyphAtlas::bake(regular, 24, charset, error);
  ASSERT_TRUE(atlas) << error;
  for (const auto& l : i18n::languages())
    for (const auto& [key, value] : s.table(l.language))
      for (size_t i = 0; i < value.size();) {
        // Decoding moves `i` past the bytes it read, which is why the loop header has no
        // increment.
        const uint32_t cp = text::nextCodepoint(value, i);
        // A newline breaks the line and is not drawn, so it needs no glyph.
        if (cp == '\n') continue;
        EXPECT_TRUE(std::binary_search(charset.begin(), charset.end(), cp))
            << l.code << " '" << value << "': U+" << std::hex << cp << " is not in the text character set";
        EXPECT_TRUE(regular.hasGlyph(cp) && bold.hasGlyph(cp)) << l.code << ": U+" << std::hex << cp << " has no glyph";
        EXPECT_NE(atlas->find(cp), nullptr) << l.code << ": U+" << std::hex << cp << " is not baked";
      }
}

}  // namespace
