// The game's words in each language: one string table per language (assets/strings/<code>.json),
// keyed by the English text as the scenes carry it, and the choice of language from the player's
// setting or the system's preferred locales.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/asset_reader.hpp"

namespace i18n {

enum class Language { English, German, Spanish };
inline constexpr int kLanguageCount = 3;

struct LanguageInfo {
  Language language;
  const char* code;  // ISO 639-1, also the table's file name
  const char* name;  // the language's own name, as the settings row shows it whatever the language
};
const std::array<LanguageInfo, kLanguageCount>& languages();
const LanguageInfo& info(Language l);

// The settings row's choices in `Preferences::language` order: 0 follows the system, 1.. pick a
// table. Entry 0 is an English key for the tables to translate; the others are names that read the
// same in every language.
const std::vector<std::string>& languageChoices();
inline constexpr const char* kSystemLanguageKey = "Device language";

// The language of one locale name ("de_AT.UTF-8", "es-419", "en"), or none for names the game has
// no table for ("fr_FR", "C", "").
bool languageOf(std::string_view locale, Language& out);
// The first of the preferred locales (most wanted first) that has a table; English when none has.
Language languageForLocales(const std::vector<std::string>& locales);
// The language shown: the player's choice (`preference` 1..kLanguageCount), or the system's for
// 0 and any value out of range.
Language chooseLanguage(int preference, const std::vector<std::string>& systemLocales);
// Preferred locales from the environment, as gettext reads it: the first set of LC_ALL,
// LC_MESSAGES, LANG names the locale, and LANGUAGE (a colon-separated list) comes before it unless
// the locale is "C" or "POSIX". `getenv` is the environment (std::getenv in the program).
std::vector<std::string> localesFromEnvironment(const std::function<const char*(const char*)>& getenv);

// Every table, read at start. A text is looked up by its English key; a key the chosen language
// lacks falls back to the English entry, and a key English lacks is not a table text at all.
class Strings {
 public:
  // Reads strings/<code>.json for every language; throws LoadError naming the file and the key
  // (or the place in the file) of anything it cannot use. English must exist; another language's
  // file may be absent (its texts are then English).
  static Strings load(const AssetReader& assets);
  // One table from its text; `file` names it in errors. Throws LoadError.
  static std::map<std::string, std::string, std::less<>> parseTable(const std::string& text, const std::string& file);

  bool empty() const { return tables_[0].empty(); }
  // The text of `key` in `l`, its English text when `l` lacks it; null when English lacks it.
  const std::string* find(Language l, std::string_view key) const;
  // A text built in English by code (a store notice: "Device full: 3 changes not saved yet."), line
  // by line in `l`: a line that is a key, or that a key with placeholders ("Device full: {n}
  // changes not saved yet.") matches, takes its translation with the placeholders' values; other
  // lines stay as they are.
  std::string translate(Language l, std::string_view text) const;
  const std::map<std::string, std::string, std::less<>>& table(Language l) const {
    return tables_[static_cast<size_t>(l)];
  }
  void setTable(Language l, std::map<std::string, std::string, std::less<>> t) {
    tables_[static_cast<size_t>(l)] = std::move(t);
  }

 private:
  std::array<std::map<std::string, std::string, std::less<>>, kLanguageCount> tables_;
};

// `text` with each "{name}" replaced by its value from `args` (names without a value stay as they are).
std::string format(std::string_view text, const std::vector<std::pair<std::string, std::string>>& args);

}  // namespace i18n
