// The program and its languages: the system's locales reach the language choice through SDL, and a
// broken string table stops the start with one message naming the file and the key.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "app/program_runner.hpp"
#include "backends/sdl_core/sdl_locale.hpp"
#include "platform/strings.hpp"

namespace fs = std::filesystem;

namespace {

// Sets environment variables for the test's lifetime, putting back what was there.
class EnvScope {
 public:
  void set(const char* name, const char* value) {
    // The old value is copied into a string before the change, because setenv and unsetenv may
    // invalidate the pointer getenv returned. A null `value` unsets the variable.
    const char* old = getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvScope() {
    // Newest first: if a name was set twice, its original value is the last one put back.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }

 private:
  // An empty optional means the variable was not set, which differs from set to an empty text.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// French has no match and falls back to English; in the last row LANGUAGE puts Spanish ahead of
// the English in LANG.
TEST(Languages, TheSystemsLocalesReachTheChoice) {
  const struct {
    const char* lang;
    const char* language;
    i18n::Language want;
  } cases[] = {
      {"de_AT.UTF-8", nullptr, i18n::Language::German},
      {"es_MX.UTF-8", nullptr, i18n::Language::Spanish},
      {"fr_FR.UTF-8", nullptr, i18n::Language::English},
      {"en_US.UTF-8", "es:en", i18n::Language::Spanish},
  };
  for (const auto& c : cases) {
    EnvScope env;
    // LC_ALL and LC_MESSAGES take precedence over LANG, so values from the machine running the
    // test would hide the case.
    env.set("LC_ALL", nullptr);
    env.set("LC_MESSAGES", nullptr);
    env.set("LANG", c.lang);
    env.set("LANGUAGE", c.language);
    const auto locales = preferredLocales();
    EXPECT_EQ(i18n::languageForLocales(locales), c.want) << c.lang << (locales.empty() ? " (none)" : "");
  }
}

TEST(Languages, ABrokenTableStopsTheStartNamingTheFileAndTheKey) {
  const apptest::TempDir tmp;
  const fs::path assets = tmp / "assets";
  // A private copy, since the next step overwrites one table with valid JSON whose second value
  // has the wrong type.
  fs::copy(STARLANE_TEST_ASSETS, assets, fs::copy_options::recursive);
  { std::ofstream(assets / "strings/de.json") << R"({"Settings": "Optionen", "Done": 7})"; }
  const auto r = apptest::runProgram(
      {"--headless", "--frames", "2", "--assets", assets.string(), "--data-dir", (tmp / "d").string()}, tmp.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find((assets / "strings/de.json").string() + ": the key 'Done' holds a number, not a text"),
            std::string::npos)
      << r.err;
  // One newline means one line of output, so no follow-up error was printed after the first.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
