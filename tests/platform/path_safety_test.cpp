// No path taken from scene data, a build list or a build index reaches outside the assets folder,
// even when the file it would reach exists and holds valid JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"

namespace {

using namespace std::string_literals;

struct Marker : ScriptBase<Marker> {
  ObjectRef target;
};

// An asset folder inside a scratch folder; beside the assets lies a valid template and scene that
// an escaping path would reach.
struct PathSafety : ::testing::Test {
  std::filesystem::path base, assets;
  ScriptRegistry reg;

  void SetUp() override {
    STARLANE_SCRIPT(reg, Marker).STARLANE_FIELD(Marker, target);
    char dir[] = "/tmp/starlane-paths-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    base = dir;
    assets = base / "assets";
    std::filesystem::create_directories(assets / "templates");
    std::filesystem::create_directories(assets / "scenes");
    write(assets / "templates" / "star.json", R"({"name":"Star"})");
    write(assets / "scenes" / "menu.json", R"({"name":"menu","objects":[]})");
    write(base / "secret.json", R"({"name":"Secret"})");
    write(assets / "secret.json", R"({"name":"Secret"})");
  }
  void TearDown() override { std::filesystem::remove_all(base); }
  static void write(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

  // The loader's message for a scene, or "" when it loaded.
  std::string loadError(const std::string& sceneText) {
    try {
      loadSceneText(reg, assets, sceneText, "paths.json");
    } catch (const LoadError& e) {
      return e.what();
    }
    return "";
  }
};

// Names that would leave templates/ (or smuggle a separator or NUL through) if used as given.
const std::vector<std::string> kEscapingNames = {
    "../../etc/passwd",
    "/etc/passwd",
    "a/../../x",
    "templates\\..\\x",
    "..\\secret",
    "../secret",
    "../../secret",
    "/tmp/x",
    "..",
    ".",
    "",
    "star\0../../secret"s,
    "a\0b"s,
    "C:secret",
    "star.json",
    "star/",
    " star",
};

TEST_F(PathSafety, TemplateNamesThatCouldLeaveTheTemplatesFolderAreLoadErrors) {
  ASSERT_EQ(loadError(R"({"objects":[{"template":"star"}]})"), "");  // the fixture itself loads
  for (const std::string& name : kEscapingNames) {
    const std::string quoted = nlohmann::json(name).dump();
    const std::string asInstance = loadError(R"({"objects":[{"template":)" + quoted + "}]}");
    EXPECT_NE(asInstance.find("not a plain name"), std::string::npos) << quoted << ": " << asInstance;
    EXPECT_NE(asInstance.find("paths.json"), std::string::npos) << quoted;
    // A NUL is shown, not left to cut the message short.
    if (name.find('\0') != std::string::npos) {
      EXPECT_NE(asInstance.find("\\x00"), std::string::npos) << asInstance;
    }
    // The same name as a field's template reference.
    const std::string asField =
        loadError(R"({"objects":[{"scripts":[{"type":"Marker","fields":{"target":{"template":)" + quoted + "}}}]}]}");
    EXPECT_NE(asField.find("not a plain name"), std::string::npos) << quoted << ": " << asField;
  }
}

TEST(PathSafetyRule, RelativeAssetPaths) {
  struct Case {
    std::string path;
    bool safe;
  };
  const std::vector<Case> cases = {
      {"scenes/menu.json", true},
      {"scenes/Leve1Round2.json", true},
      {"a.b/c-d_e.json", true},
      {"", false},
      {"/etc/passwd", false},
      {"\\etc\\passwd", false},
      {"../x.json", false},
      {"a/../../x", false},
      {"scenes/../../x", false},
      {"scenes/..", false},
      {"scenes\\..\\x", false},
      {"C:/x", false},
      {"c:x", false},
      {"a/./b", false},
      {"a//b", false},
      {"a/", false},
      {".", false},
      {"..", false},
      {".../x", false},
      {"scenes/....", false},
      {"a\0b"s, false},
      {"scenes/menu.json\0../x"s, false},
      {"~/x", false},
      {"a b", false},
      {std::string(257, 'a'), false},
      {"\\\\server\\share", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << '"' << c.path << '"';
}

TEST_F(PathSafety, BuildListsNamingPathsOutsideTheAssetsAreLoadErrors) {
  for (const std::string bad : {"../secret.json", "/etc/passwd", "a/../../x", "scenes\\..\\x", "scenes/../secret.json",
                                "C:/secret.json", "scenes/\u0000menu.json"}) {
    const std::string list = R"({"scenes":["scenes/menu.json",)" + nlohmann::json(bad).dump() + "]}";
    try {
      parseBuildList(list, "build.json");
      ADD_FAILURE() << bad << " was accepted";
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find("build.json (/scenes/1)"), std::string::npos) << e.what();
    }
    // Read from disk the same way the program reads it.
    write(assets / "build.json", list);
    EXPECT_THROW(readBuildList(assets), LoadError) << bad;
  }
}

TEST_F(PathSafety, ScenePathsAndBuildIndicesCannotLeaveTheAssets) {
  // A list that slipped past parsing (set directly) is still refused when a scene is opened.
  Log log;
  log.setEcho(false);
  Engine engine(reg, log);
  engine.setAssetRoot(assets);
  engine.setBuildList({"scenes/menu.json", "../secret.json", "/etc/passwd"});
  EXPECT_NO_THROW(engine.loadSceneNow(0));
  for (int index : {1, 2, -1, 3, 1 << 30}) EXPECT_THROW(engine.loadSceneNow(index), LoadError) << index;
  EXPECT_EQ(engine.scene().name, "menu");  // the refused loads left the scene alone
  EXPECT_THROW(loadSceneFile(reg, assets, "../secret.json"), LoadError);
  EXPECT_THROW(loadSceneFile(reg, assets, (base / "secret.json").string()), LoadError);
}

}  // namespace
