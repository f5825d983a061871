// Replays the kept fuzz inputs under the normal build (and the sanitizer build in CI): each scene
// input either loads and runs a few frames, or fails with a LoadError that names its file; each
// build list either yields safe paths or fails the same way. The faults fuzzing found stay fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_world.hpp"
#include "app/game_scripts.hpp"
#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(STARLANE_SOURCE_DIR) / "fuzz" / "corpus";

std::vector<fs::path> filesOf(const std::string& target) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(kCorpus / target))
    if (e.is_regular_file()) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct LoaderCorpus : ::testing::Test {
  ScriptRegistry reg;
  fs::path root;
  void SetUp() override {
    fuzzworld::registerTypes(reg);
    root = fuzzworld::makeAssetRoot();
    ASSERT_FALSE(root.empty());
  }
  void TearDown() override {
    if (!root.empty()) fs::remove_all(root);
  }

  // The LoadError message, "" when the scene loaded (and ran), or a note for any other failure.
  std::string outcome(const std::string& text, const std::string& name) { return outcomeWith(reg, root, text, name); }
  static std::string outcomeWith(const ScriptRegistry& r, const fs::path& assets, const std::string& text,
                                 const std::string& name) {
    try {
      fuzzworld::play(r, loadSceneText(r, assets, text, name));
      return "";
    } catch (const LoadError& e) {
      const std::string msg = e.what();
      return msg.empty() ? "<empty LoadError>" : msg;
    } catch (const std::exception& e) {
      return std::string("<not a LoadError> ") + e.what();
    }
  }
};

TEST_F(LoaderCorpus, EverySceneInputLoadsOrFailsWithALoadErrorNamingTheFile) {
  const auto files = filesOf("scene_loader_fuzz");
  ASSERT_FALSE(files.empty()) << "no corpus under " << kCorpus;
  for (const auto& f : files) {
    const std::string name = f.filename().string();
    const std::string msg = outcome(readAll(f), name);
    if (msg.empty()) continue;
    EXPECT_EQ(msg.rfind(name, 0), 0u) << name << ": " << msg;
  }
}

TEST_F(LoaderCorpus, EveryGameSceneInputLoadsOrFailsWithALoadErrorNamingTheFile) {
  // These inputs were grown against the game's own script types and the shipped templates.
  ScriptRegistry game;
  registerGameScripts(game);
  const auto files = filesOf("game_scene_fuzz");
  ASSERT_FALSE(files.empty()) << "no corpus under " << kCorpus;
  for (const auto& f : files) {
    const std::string name = f.filename().string();
    const std::string msg = outcomeWith(game, fs::path(STARLANE_SOURCE_DIR) / "assets", readAll(f), name);
    if (msg.empty()) continue;
    EXPECT_EQ(msg.rfind(name, 0), 0u) << name << ": " << msg;
  }
}

TEST_F(LoaderCorpus, EveryBuildListInputYieldsSafePathsOrFailsWithALoadError) {
  const auto files = filesOf("build_list_fuzz");
  ASSERT_FALSE(files.empty()) << "no corpus under " << kCorpus;
  for (const auto& f : files) {
    const std::string name = f.filename().string();
    try {
      for (const auto& p : parseBuildList(readAll(f), name)) {
        const fs::path n = (fs::path("assets") / p).lexically_normal();
        EXPECT_TRUE(isSafeRelativePath(p) && *n.begin() == "assets" && n != "assets") << name << ": " << p;
      }
    } catch (const LoadError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(name, 0), 0u) << name << ": " << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << ": not a LoadError: " << e.what();
    }
  }
}

// The inputs behind each fault fixed in the loader, with what the error must now say.
TEST_F(LoaderCorpus, FixedFaultsGiveTheirLoadError) {
  struct Case {
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      // A number beyond double range escaped as a JSON library exception.
      {"seed-float-overflow.json", "not valid JSON"},
      // A template script entry with a non-string type threw from the instance merge.
      {"seed-template-oddscripts-merge.json", "(/objects/0/scripts/0/type): expected a string"},
      // 2^64-1 read as a signed number wrapped to -1 and was accepted.
      {"seed-int-2.json", "outside the 32-bit range"},
  };
  for (const Case& c : cases) {
    const std::string msg = outcome(readAll(kCorpus / "scene_loader_fuzz" / c.file), c.file);
    EXPECT_NE(msg.find(c.expected), std::string::npos) << c.file << ": " << msg;
  }
}

TEST_F(LoaderCorpus, NestingTooDeepForTheStackIsALoadError) {
  // Deep enough to overflow the stack while parsing or copying the tree, were it not refused.
  const int depth = 200000;
  const std::string value = std::string(depth, '[') + std::string(depth, ']');
  for (const std::string& text : {R"({"objects":[{"comment":)" + value + "}]}", value}) {
    const std::string msg = outcome(text, "deep.json");
    EXPECT_NE(msg.find("deep.json: not valid JSON: nested deeper than"), std::string::npos) << msg.substr(0, 200);
  }
  // Brackets inside strings are text, not nesting.
  const std::string inString = R"({"name":")" + std::string(depth, '[') + R"(","objects":[]})";
  EXPECT_EQ(outcome(inString, "deep.json"), "");
  EXPECT_THROW(parseBuildList(R"({"scenes":)" + value + "}", "build.json"), LoadError);
}

TEST_F(LoaderCorpus, ButtonAimedAtATemplateResolvesThatTemplatesReferences) {
  // The template's own field refers to a child of the template ("./Glow").
  auto scene =
      loadSceneText(reg, root, readAll(kCorpus / "scene_loader_fuzz" / "seed-button-template-target.json"), "b.json");
  const Object* button = scene->get(scene->findPath("B"));
  ASSERT_TRUE(button && button->ui);
  const ObjectRef star = button->ui->buttonTarget;
  const Object* tmpl = scene->get(star);
  ASSERT_TRUE(tmpl && tmpl->isTemplate && !tmpl->scripts.empty());
  const auto& probe = static_cast<const fuzzworld::Probe&>(*tmpl->scripts[0]);
  EXPECT_EQ(probe.target, scene->findChild(star, "Glow"));
  EXPECT_TRUE(probe.target.isSet());
}

}  // namespace
