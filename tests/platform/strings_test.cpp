// Languages: which table a locale list or the player's setting picks, strict tables with errors
// that name the file and the key, English in place of a missing entry, and labels that follow a
// change of language on the open screen while the texts scripts write stay theirs.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/engine.hpp"
#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"
#include "platform/strings.hpp"
#include "support/temp_dir.hpp"

namespace {

using i18n::Language;

// The list is walked in order and a locale without a table is passed over, not answered with
// English: fr_FR, es_ES, de gives Spanish, because French has no table and Spanish comes before
// German. English counts as a language with a table, so en_GB in front of de_DE stops the walk.
// English is also the answer when the list ends without a match or is empty.
TEST(LanguageChoice, TheFirstPreferredLocaleWithATableWins) {
  const struct {
    std::vector<std::string> locales;
    Language want;
  } cases[] = {
      {{"de_DE"}, Language::German},
      {{"de_AT"}, Language::German},  // region variants share the table
      {{"de-CH"}, Language::German},
      {{"es-419"}, Language::Spanish},       // Latin America
      {{"es_MX.UTF-8"}, Language::Spanish},  // encoding and modifier
      {{"de_DE.UTF-8@euro"}, Language::German},
      {{"DE"}, Language::German},  // case does not matter
      {{"fr_FR", "es_ES", "de"}, Language::Spanish},
      {{"en_GB", "de_DE"}, Language::English},
      {{"fr_FR"}, Language::English},  // no table: English
      {{"deu"}, Language::English},    // a three-letter code is not "de"
      {{"C"}, Language::English},
      {{""}, Language::English},
      {{}, Language::English},
  };
  for (const auto& c : cases) {
    // Each locale is quoted so that a failure tells an empty locale, shown as '', from an empty
    // list, which shows nothing.
    std::string shown;
    for (const auto& l : c.locales) shown += "'" + l + "' ";
    EXPECT_EQ(i18n::languageForLocales(c.locales), c.want) << shown;
  }
}

// The stored setting is a number: 0 follows the locale list, then 1 is English, 2 German and 3
// Spanish. The numbers are kept in preferences, so their order must match the list of choices.
TEST(LanguageChoice, ThePlayersSettingWinsOverTheSystem) {
  const std::vector<std::string> spanish{"es_ES"};
  EXPECT_EQ(i18n::chooseLanguage(0, spanish), Language::Spanish);
  EXPECT_EQ(i18n::chooseLanguage(1, spanish), Language::English);
  EXPECT_EQ(i18n::chooseLanguage(2, spanish), Language::German);
  // The system list is German here on purpose. With the Spanish list used above, a setting of 3
  // that was ignored would still give Spanish and the check would pass.
  EXPECT_EQ(i18n::chooseLanguage(3, {"de"}), Language::Spanish);
  // A stored value out of range follows the system, as 0 does.
  for (int bad : {-1, 4, 99}) EXPECT_EQ(i18n::chooseLanguage(bad, spanish), Language::Spanish) << bad;
  // One entry more than there are languages, since entry 0 stands for following the system. That
  // keeps the index into the list equal to the setting, so entry 2 is German, as setting 2 is.
  ASSERT_EQ(i18n::languageChoices().size(), size_t(i18n::kLanguageCount + 1));
  EXPECT_EQ(i18n::languageChoices()[2], "Deutsch");
}

// LC_ALL and LC_MESSAGES each win over LANG, and that one locale ends the list. LANGUAGE is a list
// split at colons that goes in front of it: es:de with LANG en_US gives es, de, en_US. Empty
// parts, as in "::de:", are dropped.
TEST(LanguageChoice, TheEnvironmentIsReadAsGettextReadsIt) {
  using Env = std::map<std::string, std::string>;
  const struct {
    Env env;
    std::vector<std::string> want;
  } cases[] = {
      {{}, {}},
      {{{"LANG", "de_AT.UTF-8"}}, {"de_AT.UTF-8"}},
      {{{"LANG", "de_DE"}, {"LC_ALL", "es_ES"}}, {"es_ES"}},
      {{{"LANG", "de_DE"}, {"LC_MESSAGES", "es_ES"}}, {"es_ES"}},
      {{{"LANG", "en_US"}, {"LANGUAGE", "es:de"}}, {"es", "de", "en_US"}},
      {{{"LANG", "en_US"}, {"LANGUAGE", "::de:"}}, {"de", "en_US"}},
      // "C" means no language at all, and then LANGUAGE is not read either.
      {{{"LANG", "C"}, {"LANGUAGE", "de"}}, {}},
      {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "de"}}, {}},
      {{{"LANG", "POSIX"}}, {}},
  };
  for (const auto& c : cases) {
    // The lookup is handed in, so the cases never touch the environment of the test process. It
    // answers as getenv does, with null for a variable that is not set.
    const auto got = i18n::localesFromEnvironment([&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      // The pointer leads into the case's own map, which is held by reference and outlives the
      // call.
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(got, c.want) << (c.env.count("LANG") ? c.env.at("LANG") : "no LANG");
  }
}

// A fault in a table throws instead of leaving the entry out, so it can't pass for a missing
// translation. A key given twice is an error even though JSON parsers commonly keep just one of
// the two values.
TEST(StringTables, ABrokenTableNamesTheFileAndTheKey) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {R"({"Play": "Spielen",)", "de.json: not a usable table"},
      {R"(["Play"])", "de.json: a table is one JSON object of texts, not a list"},
      {R"({"Play": 3})", "de.json: the key 'Play' holds a number, not a text"},
      {R"({"Play": {"text": "x"}})", "the key 'Play' holds an object"},
      {R"({"Play": ""})", "the key 'Play' has an empty text"},
      {R"({"": "x"})", "de.json: an empty key"},
      {R"({"Play": "Spielen", "Stop": "Halt", "Play": "Los"})", "de.json: the key 'Play' is given twice"},
      {"{\"Play\": \"Spiel\xC3\"}", "de.json: not a usable table"},  // cut UTF-8
  };
  for (const auto& c : cases) {
    try {
      (void)i18n::Strings::parseTable(c.text, "strings/de.json");
      // Reached only when parsing did not throw. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.text << " was taken";
    } catch (const LoadError& e) {
      // Only a part of the message is compared, which leaves room for the directory in front of
      // the file name and for the parser's own detail after it.
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << ": " << e.what();
    }
  }
}

// Every test gets a new fixture and with it a new directory, so a table one test writes is absent
// in the next. The missing files are part of what the tests check.
struct TableFiles : ::testing::Test {
  testsupport::TempDir dir;
  void write(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(dir.path / "strings");
    // The stream is a temporary: it is flushed and closed at the end of the statement, so a load
    // right after it sees the whole file.
    std::ofstream(dir.path / "strings" / name) << text;
  }
  i18n::Strings load() { return i18n::Strings::load(FileAssetReader(dir.path)); }
};

// The lookup goes from the wanted language to English and then to null. "Stop" is missing in
// German and gives the English text, while "Go" is in neither table and gives null, which a caller
// has to check before using the result.
TEST_F(TableFiles, AMissingEntryOrLanguageShowsEnglish) {
  write("en.json", R"({"Play": "Play", "Stop": "Stop"})");
  write("de.json", R"({"Play": "Spielen"})");
  const i18n::Strings s = load();
  EXPECT_EQ(*s.find(Language::German, "Play"), "Spielen");
  EXPECT_EQ(*s.find(Language::German, "Stop"), "Stop");
  EXPECT_EQ(*s.find(Language::Spanish, "Play"), "Play");  // no es.json at all
  EXPECT_EQ(s.find(Language::German, "Go"), nullptr);     // not a table text in any language
}

TEST_F(TableFiles, NoEnglishTableOrAKeyEnglishLacksIsAnError) {
  write("de.json", R"({"Play": "Spielen"})");
  // English is what the other tables fall back on, so its file must be there even when another
  // language has one. The type is AssetError because a file is missing; a faulty table gives a
  // LoadError.
  EXPECT_THROW(load(), AssetError);
  write("en.json", R"({"Play": "Play"})");
  // The file is valid JSON and its other key is right, so the error can only come from comparing
  // its keys with the English ones.
  write("es.json", R"({"Play": "Jugar", "Plya": "Jugar"})");
  try {
    load();
    ADD_FAILURE() << "a misspelt key was taken";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("es.json: the key 'Plya' is not in the English table"), std::string::npos)
        << e.what();
  }
}

TEST(StringFormat, PlaceholdersTakeTheirValues) {
  EXPECT_EQ(i18n::format("{n} von {all}", {{"n", "3"}, {"all", "90"}}), "3 von 90");
  // A name is replaced at each place it occurs.
  EXPECT_EQ(i18n::format("{n}{n}", {{"n", "7"}}), "77");
  // A name without a value and a brace that is never closed stay as written, and the value for n,
  // which the text does not use, is no error.
  EXPECT_EQ(i18n::format("keep {other} and {", {{"n", "1"}}), "keep {other} and {");
}

// A script that writes its label, as the star total does.
struct Writer : ScriptBase<Writer> {
  ObjectRef label;
  // Writes on every step, so from the first frame on the label's text belongs to the script.
  void Update() override { SetText(label, "12"); }
};

struct Relabel : ::testing::Test {
  // The registry and the log are declared before the engine that is built on them, so they are
  // destroyed after it.
  ScriptRegistry reg;
  Log log;
  std::unique_ptr<Engine> engine;
  void SetUp() override {
    log.setEcho(false);
    reg.add<Writer>("Writer").field("label", &Writer::label);
    engine = std::make_unique<Engine>(reg, log);
    i18n::Strings s;
    s.setTable(Language::English, {{"Settings", "Settings"}, {"Paused", "Paused"}});
    s.setTable(Language::German, {{"Settings", "Einstellungen"}, {"Paused", "Pause"}});
    // "Paused" is left out so that the Spanish screen has one label that must fall back to
    // English.
    s.setTable(Language::Spanish, {{"Settings", "Ajustes"}});
    engine->setStrings(std::move(s));
    engine->setSystemLocales({"es_ES"});
    // The tables and locales are set first, so the scene opens in Spanish. "Count" starts with the
    // same key as "Paused", which makes the script's writing the only difference between the two,
    // and "1-4" is in no table.
    engine->setScene(loadSceneText(reg, ".", R"({"objects":[
      {"name":"Title","ui":{"text":{"text":"Settings"}}},
      {"name":"Paused","ui":{"text":{"text":"Paused"}}},
      {"name":"Round","ui":{"text":{"text":"1-4"}}},
      {"name":"Count","ui":{"text":{"text":"Paused"}}},
      {"name":"W","scripts":[{"type":"Writer","fields":{"label":"Count"}}]}]})",
                                   "t.json"));
  }
  // The path must name an object that has a ui part, as neither is checked here.
  std::string shown(const std::string& path) { return engine->scene().get(engine->scene().findPath(path))->ui->text; }
};

TEST_F(Relabel, TheOpenScreenFollowsEveryChangeOfLanguage) {
  // Loaded in the system's language; a key Spanish lacks is English.
  EXPECT_EQ(shown("Title"), "Ajustes");
  EXPECT_EQ(shown("Paused"), "Paused");
  EXPECT_EQ(shown("Round"), "1-4");
  // The setter relabels the open screen at once, with no frame in between. A value written
  // straight into the preferences is noticed only by the next frame.
  engine->setLanguagePreference(2);
  EXPECT_EQ(shown("Title"), "Einstellungen");
  EXPECT_EQ(shown("Paused"), "Pause");
  // Set straight in the preferences (as a settings handler may): the next step shows it.
  engine->preferences().language = 1;
  engine->frame(1 / 60.f);
  EXPECT_EQ(shown("Title"), "Settings");
  engine->preferences().language = 0;
  engine->frame(1 / 60.f);
  EXPECT_EQ(shown("Title"), "Ajustes");
  // The system's list changing while the setting follows it.
  engine->setSystemLocales({"de_CH"});
  // With the setting at 0 a new system list also shows at once.
  EXPECT_EQ(shown("Title"), "Einstellungen");
  EXPECT_EQ(engine->text("Paused"), "Pause");
  // A text that is no key comes back unchanged.
  EXPECT_EQ(engine->text("not a key"), "not a key");
}

TEST_F(Relabel, ATextAScriptWroteIsNotReplacedByTheTables) {
  // One frame lets the script replace the loaded text with "12" before the language changes.
  engine->frame(1 / 60.f);
  EXPECT_EQ(shown("Count"), "12");
  engine->setLanguagePreference(2);
  EXPECT_EQ(shown("Count"), "12");
  EXPECT_EQ(shown("Paused"), "Pause");
}

}  // namespace

namespace {

// The caller passes a finished English line, not a key. "3 values kept." fits the key "{n} values
// kept.", n is taken as 3 and put into the German text. A line that fits no key comes back as it
// was.
TEST(StringTranslate, LinesBuiltInEnglishAreMatchedByTheirKeysPatterns) {
  i18n::Strings s;
  // The first English text differs from its key by a line break, so English lines have to go
  // through the table as well.
  s.setTable(Language::English,
             {{"Device full: {n} changes not saved yet.", "Device full:\n{n} changes not saved yet."},
              {"{n} value kept.", "{n} value kept."},
              {"{n} values kept.", "{n} values kept."},
              {"Not saved.", "Not saved."}});
  s.setTable(Language::German, {{"Device full: {n} changes not saved yet.", "Gerät voll:\n{n} Änderungen offen."},
                                {"{n} value kept.", "{n} Wert behalten."},
                                {"{n} values kept.", "{n} Werte behalten."},
                                {"Not saved.", "Nicht gespeichert."}});
  const struct {
    const char* in;
    Language l;
    const char* out;
  } cases[] = {
      {"Device full: 12 changes not saved yet.", Language::German, "Ger\xC3\xA4t voll:\n12 \xC3\x84nderungen offen."},
      {"Device full: 12 changes not saved yet.", Language::English, "Device full:\n12 changes not saved yet."},
      {"1 value kept.", Language::German, "1 Wert behalten."},  // singular and plural stay apart
      {"3 values kept.", Language::German, "3 Werte behalten."},
      {"Not saved.\n3 values kept.", Language::German, "Nicht gespeichert.\n3 Werte behalten."},
      {"Device full: 12 changes not saved", Language::German, "Device full: 12 changes not saved"},  // tail differs
      {"Device full:  changes not saved yet.", Language::German, "Device full:  changes not saved yet."},  // no value
      {"Something else.", Language::Spanish, "Something else."},
      {"", Language::German, ""},
  };
  // A text of several lines is matched line by line: "Not saved." and "3 values kept." are
  // separate keys and are joined again with the line break.
  for (const auto& c : cases) EXPECT_EQ(s.translate(c.l, c.in), c.out) << c.in;
}

}  // namespace
