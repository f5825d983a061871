/*
 * Picks the language to show and turns English texts into it through one table per language. A
 * saved preference or the system's locale names settle the language, while the tables are read
 * from JSON, checked strictly and kept in an array indexed by language. English is the reference:
 * it is loaded first, the other tables may only use its keys, and a lookup falls back to it. Texts
 * built at run time are split into lines, and a line that is not itself a key is matched against
 * the English keys with placeholders, whose captured values then fill the translation.
 */
#include "platform/strings.hpp"

#include <cctype>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/errors.hpp"

using nlohmann::json;

namespace i18n {

// The rows must stay in the enum's order: info() indexes them by enum value, and chooseLanguage()
// by preference less one.
const std::array<LanguageInfo, kLanguageCount>& languages() {
  static const std::array<LanguageInfo, kLanguageCount> all = {{
      {Language::English, "en", "English"},
      {Language::German, "de", "Deutsch"},
      {Language::Spanish, "es", "Espa\xC3\xB1ol"},
  }};
  return all;
}

const LanguageInfo& info(Language l) { return languages()[static_cast<size_t>(l)]; }

const std::vector<std::string>& languageChoices() {
  // Built from languages() after the system entry, so entry n here is the language
  // chooseLanguage() gives for preference n.
  static const std::vector<std::string> choices = [] {
    std::vector<std::string> c{kSystemLanguageKey};
    for (const auto& l : languages()) c.emplace_back(l.name);
    return c;
  }();
  return choices;
}

bool languageOf(std::string_view locale, Language& out) {
  // The language part ends at the region, script, encoding or modifier: de_AT.UTF-8@euro, es-419, zh-Hant.
  const size_t end = locale.find_first_of("_-.@");
  std::string code(locale.substr(0, end));
  // The cast to unsigned char matters because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& l : languages())
    if (code == l.code) {
      out = l.language;
      return true;
    }
  // On failure `out` is left untouched.
  return false;
}

Language languageForLocales(const std::vector<std::string>& locales) {
  Language l = Language::English;
  for (const auto& name : locales)
    if (languageOf(name, l)) return l;
  return Language::English;
}

Language chooseLanguage(int preference, const std::vector<std::string>& systemLocales) {
  // Preference 2 reads row 1, German; 0, 4 or a negative number falls through to the locales.
  if (preference >= 1 && preference <= kLanguageCount) return languages()[size_t(preference - 1)].language;
  return languageForLocales(systemLocales);
}

std::vector<std::string> localesFromEnvironment(const std::function<const char*(const char*)>& getenv) {
  const auto var = [&](const char* name) {
    const char* v = getenv(name);
    return std::string(v ? v : "");
  };
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (locale = var(name); !locale.empty()) break;
  std::vector<std::string> out;
  // "C" is the absence of a language: gettext then ignores LANGUAGE too, and so do we.
  const std::string base = locale.substr(0, locale.find('.'));
  // The encoding was cut off above, so "C.UTF-8" counts as "C" too. An empty locale passes, so
  // LANGUAGE is still read when none of the three variables is set.
  if (base == "C" || base == "POSIX") return out;
  const std::string list = var("LANGUAGE");
  // For "de:es" the first pass takes 0 to 2 and moves to 3, the second takes 3 to 5 and ends at 6.
  // Empty entries, as in "de::es", are skipped.
  for (size_t at = 0; at <= list.size();) {
    const size_t colon = std::min(list.find(':', at), list.size());
    if (colon > at) out.push_back(list.substr(at, colon - at));
    at = colon + 1;
  }
  if (!locale.empty()) out.push_back(locale);
  return out;
}

namespace {

const char* kindOf(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a true or false";
    case json::value_t::object: return "an object";
    case json::value_t::array: return "a list";
    case json::value_t::string: return "a text";
    // The parser's signed, unsigned and floating-point types all end here.
    default: return "a number";
  }
}

}  // namespace

std::map<std::string, std::string, std::less<>> Strings::parseTable(const std::string& text, const std::string& file) {
  // Strict: one flat object of texts, each key once. A second entry for a key would silently win.
  std::set<std::string> seen;
  // The check has to run during parsing, since the finished object holds a key only once. Depth 1
  // is the outer object's own keys; a nested object is refused further down because its value is
  // not a text.
  const json::parser_callback_t noRepeats = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 && !seen.insert(parsed.get<std::string>()).second)
      throw LoadError(file + ": the key '" + parsed.get<std::string>() + "' is given twice");
    return true;
  };
  json doc;
  try {
    doc = json::parse(text, noRepeats);
  } catch (const json::exception& e) {
    throw LoadError(file + ": not a usable table (" + e.what() + ")");
  }
  if (!doc.is_object()) throw LoadError(file + ": a table is one JSON object of texts, not " + kindOf(doc));
  std::map<std::string, std::string, std::less<>> out;
  for (auto& [key, value] : doc.items()) {
    if (key.empty()) throw LoadError(file + ": an empty key");
    if (!value.is_string()) throw LoadError(file + ": the key '" + key + "' holds " + kindOf(value) + ", not a text");
    // find() would return an empty text as a valid translation, with no fallback to English, so
    // the entry is refused here.
    if (value.get_ref<const std::string&>().empty())
      throw LoadError(file + ": the key '" + key + "' has an empty text");
    out.emplace(key, value.get<std::string>());
  }
  return out;
}

Strings Strings::load(const AssetReader& assets) {
  Strings s;
  for (const auto& l : languages()) {
    const std::string rel = std::string("strings/") + l.code + ".json";
    std::string text;
    try {
      text = assets.read(rel);
    } catch (const AssetError&) {
      if (l.language == Language::English) throw;
      continue;  // a language without its file shows English
    }
    auto table = parseTable(text, assets.describe(rel));
    if (l.language != Language::English) {
      // Relies on English being the first row of languages(): its table must already be set when
      // another language is checked.
      const auto& english = s.table(Language::English);
      for (const auto& entry : table)
        if (!english.count(entry.first))
          throw LoadError(assets.describe(rel) + ": the key '" + entry.first + "' is not in the English table");
    }
    s.setTable(l.language, std::move(table));
  }
  return s;
}

// The pointer leads into the table itself, so it holds only until that table is replaced or the
// Strings object goes away.
const std::string* Strings::find(Language l, std::string_view key) const {
  const auto& t = table(l);
  if (const auto it = t.find(key); it != t.end()) return &it->second;
  const auto& en = table(Language::English);
  if (const auto it = en.find(key); it != en.end()) return &it->second;
  return nullptr;
}

namespace {

// Whether `line` is `pattern` with each {name} standing for some text; the values go to `args`.
bool matchPattern(std::string_view pattern, std::string_view line,
                  std::vector<std::pair<std::string, std::string>>& args) {
  // Cleared on each call because translate() reuses one vector, and a failed match can leave
  // values behind.
  args.clear();
  size_t p = 0, at = 0;
  while (p < pattern.size()) {
    const size_t open = pattern.find('{', p);
    const std::string_view literal = pattern.substr(p, open == std::string_view::npos ? open : open - p);
    if (line.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    if (open == std::string_view::npos) return at == line.size();
    const size_t close = pattern.find('}', open);
    if (close == std::string_view::npos) return false;
    const std::string name(pattern.substr(open + 1, close - open - 1));
    p = close + 1;
    // The value runs to the next literal part (the last one ends the line).
    const size_t nextOpen = pattern.find('{', p);
    const std::string_view next = pattern.substr(p, nextOpen == std::string_view::npos ? nextOpen : nextOpen - p);
    size_t end;
    if (nextOpen == std::string_view::npos) {
      // The last literal is compared at the line's end, so the value may contain that same text.
      // For "Device full: {n} changes not saved yet." and a 37-character line with 3 in it, `at`
      // is 13 and the literal takes 23, so the value is the one character from 13 to 14.
      if (line.size() < at + next.size() || line.substr(line.size() - next.size()) != next) return false;
      end = line.size() - next.size();
    } else {
      // Between placeholders the value stops at the first occurrence of the literal. Two
      // placeholders with nothing between them never match: the first takes the rest of the line
      // and leaves the second empty.
      end = next.empty() ? line.size() : line.find(next, at);
      if (end == std::string_view::npos) return false;
    }
    if (end <= at) return false;  // a placeholder stands for something
    args.emplace_back(name, std::string(line.substr(at, end - at)));
    at = end;
  }
  return at == line.size();
}

}  // namespace

std::string Strings::translate(Language l, std::string_view text) const {
  std::string out;
  std::vector<std::pair<std::string, std::string>> args;
  // The `<=` gives a text ending in a newline its last, empty line, so line breaks come out as
  // they went in.
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    if (start > 0) out += '\n';
    if (const std::string* t = find(l, line)) {
      out += *t;
    } else {
      bool matched = false;
      // Walks the English keys in map order and the first match wins. The find() below cannot
      // return null, as the key comes from the English table.
      for (const auto& [key, english] : table(Language::English)) {
        if (key.find('{') == std::string::npos || !matchPattern(key, line, args)) continue;
        out += format(*find(l, key), args);
        matched = true;
        break;
      }
      if (!matched) out += line;
    }
    start = end + 1;
  }
  return out;
}

// Values are appended without being scanned again, so braces inside a value stay as they are.
std::string format(std::string_view text, const std::vector<std::pair<std::string, std::string>>& args) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '{') {
      const size_t close = text.find('}', i);
      if (close != std::string_view::npos) {
        const std::string_view name = text.substr(i + 1, close - i - 1);
        bool done = false;
        for (const auto& [n, v] : args)
          if (n == name) {
            out += v;
            done = true;
            break;
          }
        if (done) {
          i = close + 1;
          continue;
        }
      }
    }
    // After an unknown name only the brace is copied and the scan resumes right behind it: "{x
    // {n}" with n = 3 gives "{x 3".
    out += text[i++];
  }
  return out;
}

}  // namespace i18n
