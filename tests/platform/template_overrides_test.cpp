// An instance's "overrides" patch named descendants of its template and nothing else: not the
// same template's other instances, not the template itself for the next load; a descendant
// reached through another template's instance (its own children) or lying under another patched
// one gets its patch as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"

namespace {

// The cache lives as long as the fixture, so the loads within one test share it while each test
// starts with an empty one.
struct TemplateOverrides : ::testing::Test {
  std::filesystem::path assets;
  ScriptRegistry reg;
  TemplateCache cache;  // kept across loads, as the engine keeps it

  void SetUp() override {
    // A writable array, because mkdtemp puts the name it made over the X characters.
    char dir[] = "/tmp/starlane-overrides-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    assets = dir;
    std::filesystem::create_directories(assets / "templates");
    // Panel holds two children named Ok, told apart by their tags, to show which one a path means.
    // The row template is written after the menu that uses it; this does no harm, as templates are
    // read only when a scene loads.
    tpl("menu", R"({"name":"Menu","tag":"M","children":[
      {"name":"Panel","children":[
        {"name":"Ok","tag":"ok","renderer":{"mesh":"box","material":"grey","alpha":0.5}},
        {"name":"Ok","tag":"second ok"},
        {"name":"Cancel","tag":"cancel"}]},
      {"template":"row","name":"Row","children":[{"name":"Extra","tag":"extra"}]}]})");
    tpl("row", R"({"name":"Row","children":[{"name":"Cell","tag":"cell"}]})");
  }
  void TearDown() override { std::filesystem::remove_all(assets); }

  void tpl(const std::string& name, const std::string& text) const {
    std::ofstream(assets / "templates" / (name + ".json")) << text;
  }
  std::unique_ptr<Scene> load(const std::string& objects) {
    return loadSceneText(reg, FileAssetReader(assets), R"({"objects":[)" + objects + "]}", "o.json", cache);
  }
  // A missing object becomes a text with its path, so a wrong path shows up as a readable mismatch
  // instead of a null dereference.
  static std::string tagOf(const Scene& s, const std::string& path) {
    const Object* o = s.get(s.findPath(path));
    return o ? o->tag : "(none at " + path + ")";
  }
};

TEST_F(TemplateOverrides, EachInstanceGetsOnlyItsOwnPatches) {
  for (int pass = 0; pass < 2; ++pass) {  // the second load finds the template made already
    // A and C patch the same child in different ways and B patches nothing, so a patch written
    // into a shared copy would show in one of the others.
    auto s = load(R"({"template":"menu","name":"A","overrides":{"Panel/Ok":{"tag":"a","renderer":{"alpha":1}}}},
                     {"template":"menu","name":"B"},
                     {"template":"menu","name":"C","tag":"c","overrides":{"Panel/Cancel":{"tag":"c cancel"},
                                                                        "Panel/Ok":{"active":false}}})");
    EXPECT_EQ(tagOf(*s, "A/Panel/Ok"), "a");
    const Object& aOk = *s->get(s->findPath("A/Panel/Ok"));
    ASSERT_TRUE(aOk.renderer);
    EXPECT_EQ(aOk.renderer->alpha, 1.0f);
    EXPECT_EQ(aOk.renderer->material, "grey");  // an object patch is merged, not replaced
    EXPECT_EQ(tagOf(*s, "A/Panel/Cancel"), "cancel");
    // Patching descendants leaves the root's own tag alone.
    EXPECT_EQ(tagOf(*s, "A"), "M");
    for (const char* path : {"B/Panel/Ok", "C/Panel/Ok"}) EXPECT_EQ(tagOf(*s, path), "ok") << path;
    // A set this to 1. Were that change kept in the cached template, B would show 1 here, at the
    // latest on the second pass.
    EXPECT_EQ(s->get(s->findPath("B/Panel/Ok"))->renderer->alpha, 0.5f);
    EXPECT_TRUE(s->get(s->findPath("B/Panel/Ok"))->activeSelf);
    EXPECT_FALSE(s->get(s->findPath("C/Panel/Ok"))->activeSelf);
    EXPECT_EQ(tagOf(*s, "C"), "c");
    EXPECT_EQ(tagOf(*s, "C/Panel/Cancel"), "c cancel");
    EXPECT_EQ(tagOf(*s, "B/Panel/Cancel"), "cancel");
    // The first of two children of one name is the one patched.
    size_t oks = 0;
    for (ObjectRef k : s->get(s->findPath("A/Panel"))->children)
      if (s->get(k)->name == "Ok") {
        // The children are met in the order the template lists them: the first Ok carries the
        // patch and the second keeps its tag.
        EXPECT_EQ(s->get(k)->tag, oks++ == 0 ? "a" : "second ok");
      }
    EXPECT_EQ(oks, 2u);
  }
}

// Extra is a child the menu adds to its row instance, while Cell comes from the row template
// itself. A path has to find Extra without disturbing Cell. B patches Panel and also a child below
// it, and neither patch may undo the other.
TEST_F(TemplateOverrides, PatchesReachThroughNestedInstancesAndUnderOtherPatches) {
  auto s = load(R"({"template":"menu","name":"A","overrides":{"Row/Extra":{"tag":"deep"}}},
                   {"template":"menu","name":"B","overrides":{"Panel":{"tag":"panel"},
                                                            "Panel/Cancel":{"tag":"under a patched one"}}},
                   {"template":"menu","name":"C","overrides":{"Panel/Ok":{"children":[{"name":"New"}]}}})");
  EXPECT_EQ(tagOf(*s, "A/Row/Extra"), "deep");
  EXPECT_EQ(tagOf(*s, "A/Row/Cell"), "cell");
  EXPECT_EQ(tagOf(*s, "B/Row/Extra"), "extra");
  EXPECT_EQ(tagOf(*s, "B/Panel"), "panel");
  EXPECT_EQ(tagOf(*s, "B/Panel/Cancel"), "under a patched one");
  EXPECT_EQ(tagOf(*s, "B/Panel/Ok"), "ok");
  // Panel has no tag in the template, so the empty text shows that B's patch stayed with B.
  EXPECT_EQ(tagOf(*s, "A/Panel"), "");
  // A patch can also give a descendant children of its own, and the new child is then found by the
  // longer path.
  EXPECT_TRUE(s->findPath("C/Panel/Ok/New").isSet());
  EXPECT_FALSE(s->findPath("A/Panel/Ok/New").isSet());
}

// The place in the message is the object's index in the scene, then "overrides", then the name
// path as it was written. Failing on an unknown path keeps a renamed child from silently losing
// its patch.
TEST_F(TemplateOverrides, AMissingDescendantOrABadPatchIsALoadErrorAtItsPath) {
  const struct {
    const char* overrides;
    const char* expected;
  } cases[] = {
      {R"({"Panel/Nope":{"tag":"x"}})", "(/objects/0/overrides/Panel/Nope): the template has no child 'Panel/Nope'"},
      {R"({"Panel/Ok":3})", "(/objects/0/overrides/Panel/Ok): expected an object"},
      {R"(["Panel"])", "(/objects/0/overrides): expected an object of name paths"},
  };
  for (const auto& c : cases) {
    try {
      // The patch text is pasted in as raw JSON, which lets the last case give a list where an
      // object is expected.
      load(std::string(R"({"template":"menu","name":"A","overrides":)") + c.overrides + "}");
      ADD_FAILURE() << "accepted " << c.overrides;
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

}  // namespace
