// Template parameters: one value given on an instance reaches every place its template names it
// (tag, material, script fields, nested templates it refers to), and every misuse is a load error
// naming the file, the object and the parameter.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/errors.hpp"
#include "platform/scene_loader.hpp"

namespace {

// One field each of text, fraction, whole number and object reference, so a parameter must arrive
// in the field's own type.
struct Paint : ScriptBase<Paint> {
  OptString colorName;
  // Starts at 0, so the 4 the test reads later can only have come from the template's default.
  float speed = 0.0f;
  int count = 0;
  ObjectRef source;
};

struct TemplateParams : ::testing::Test {
  std::filesystem::path assets;
  ScriptRegistry reg;

  void SetUp() override {
    // The names given here are the keys scene and template texts use under "fields".
    reg.add<Paint>("Paint")
        .field("colorName", &Paint::colorName)
        .field("speed", &Paint::speed)
        .field("count", &Paint::count)
        .field("source", &Paint::source);
    char dir[] = "/tmp/starlane-params-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    assets = dir;
    std::filesystem::create_directories(assets / "templates");
    // {colour} puts in the value as given and {Colour} raises its first letter, so red gives the
    // tag "Red" and the material "redGate". A text that is nothing but "{speed}" becomes the
    // number itself, which a float field needs.
    tpl("block", R"({"params":{"colour":{"type":"colour"},"speed":{"type":"number","default":4}},
      "name":"{Colour}Block","tag":"{Colour}","renderer":{"mesh":"box","material":"{colour}Gate"},
      "scripts":[{"type":"Paint","fields":{"colorName":"{colour}","speed":"{speed}"}}]})");
    // A template on a template: its own parameters pass on to the block it sends, by reference.
    tpl("sender", R"({"template":"plain","params":{"colour":{"type":"colour"},"every":{"type":"integer"}},
      "scripts":[{"type":"Paint","fields":{"source":{"template":"block","colour":"{colour}"},"count":"{every}"}}]})");
    // A template that declares no parameters keeps braces as plain text. In one that does declare
    // some, an unknown name in braces is an error.
    tpl("plain", R"({"name":"Plain","comment":"no parameters, and a {brace} in plain text"})");
  }
  void TearDown() override { std::filesystem::remove_all(assets); }

  void tpl(const std::string& name, const std::string& text) const {
    std::ofstream(assets / "templates" / (name + ".json")) << text;
  }
  std::unique_ptr<Scene> load(const std::string& objects) const {
    // No cache is passed, so what one call loaded has no effect on the next.
    return loadSceneText(reg, assets, R"({"objects":[)" + objects + "]}", "params.json");
  }
  // Gives the message of a LoadError, or an empty text when the load went well. An empty text
  // contains none of the expected parts, so a misuse that was accepted fails the caller's checks.
  // Exceptions of other types pass through and fail the test.
  std::string loadError(const std::string& objects) const {
    try {
      load(objects);
    } catch (const LoadError& e) {
      return e.what();
    }
    return "";
  }
  static const Paint& paintOf(const Scene& s, ObjectRef r) {
    // The script must be the object's first: at() throws when there is none, but a script of
    // another type would give a null pointer here.
    return *dynamic_cast<const Paint*>(s.get(r)->scripts.at(0).get());
  }
};

TEST_F(TemplateParams, OneColourDrivesNameTagMaterialAndFieldsAndANumberKeepsItsType) {
  auto s = load(R"({"template":"block","colour":"red","position":[1,0,2]},
                   {"template":"block","colour":"pink","speed":7.5,"name":"Named"})");
  // The instance has no name of its own, so finding it at this path already proves that
  // "{Colour}Block" became "RedBlock".
  const ObjectRef red = s->findPath("RedBlock");
  ASSERT_TRUE(red.isSet());
  EXPECT_EQ(s->get(red)->tag, "Red");
  EXPECT_EQ(s->get(red)->renderer->material, "redGate");
  EXPECT_EQ(paintOf(*s, red).colorName, "red");
  EXPECT_EQ(paintOf(*s, red).speed, 4.0f);  // the default
  EXPECT_EQ(s->get(red)->transform.position, glm::vec3(1, 0, 2));
  // An instance's own name still wins over the template's.
  const ObjectRef pink = s->findPath("Named");
  // Checked before use, because the lines below dereference what the reference leads to.
  ASSERT_TRUE(pink.isSet());
  EXPECT_EQ(s->get(pink)->tag, "Pink");
  EXPECT_EQ(paintOf(*s, pink).speed, 7.5f);
}

// The sender hands its colour on to the block its script refers to, so the value passes through
// two templates. Such a reference leads to a template root, and roots are shared by template and
// parameter values, not made for each object that refers to them.
TEST_F(TemplateParams, ParametersPassThroughATemplateChainAndEachSetOfValuesHasItsOwnRoot) {
  auto s = load(R"({"template":"sender","name":"A","colour":"blue","every":3},
                   {"template":"sender","name":"B","colour":"blue","every":5},
                   {"template":"sender","name":"C","colour":"green","every":3})");
  const Paint& a = paintOf(*s, s->findPath("A"));
  const Paint& b = paintOf(*s, s->findPath("B"));
  const Paint& c = paintOf(*s, s->findPath("C"));
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(b.count, 5);
  ASSERT_TRUE(a.source.isSet());
  // A and B differ in "every", but the block is given only the colour. Both ask for a blue block
  // with the default speed and get the same root, while C's green one is another.
  EXPECT_EQ(a.source, b.source);  // the same block: one root
  EXPECT_NE(a.source, c.source);
  EXPECT_TRUE(s->get(a.source)->isTemplate);
  EXPECT_EQ(s->get(a.source)->tag, "Blue");
  EXPECT_EQ(s->get(c.source)->tag, "Green");
}

TEST_F(TemplateParams, InstancesMadeFromOneTemplateBaseAreEachTheirOwn) {
  // B writes out a speed of 4, which is the default A relies on. Both therefore have the same
  // parameter values, and whatever is shared between them must not carry A's position or B's tag
  // across.
  auto s = load(R"({"template":"block","name":"A","colour":"red","position":[1,0,0]},
                   {"template":"block","name":"B","colour":"red","tag":"Other","speed":4})");
  const ObjectRef a = s->findPath("A");
  const ObjectRef b = s->findPath("B");
  ASSERT_TRUE(a.isSet() && b.isSet());
  EXPECT_EQ(s->get(a)->tag, "Red");
  EXPECT_EQ(s->get(b)->tag, "Other");
  EXPECT_EQ(s->get(b)->transform.position, glm::vec3(0));
  const Script& sa = *s->get(a)->scripts.at(0);
  const Script& sb = *s->get(b)->scripts.at(0);
  // Each instance owns its script object, and each script refers to the object it sits on. A
  // shared script would act for the wrong object.
  EXPECT_NE(&sa, &sb);
  EXPECT_EQ(sa.gameObject, a);
  EXPECT_EQ(sb.gameObject, b);
  EXPECT_EQ(paintOf(*s, b).colorName, "red");
  // A value of the template that every instance replaces is never used, so it is no error; an
  // instance that keeps it is, and the error names that instance.
  tpl("odd", R"({"name":"Odd","position":"up","scripts":[{"type":"Paint","fields":{"count":2}}]})");
  // The template's position "up" is not a valid one, but the instance replaces it before positions
  // are read, so the load succeeds.
  auto ok = load(R"({"template":"odd","position":[0,1,0]})");
  EXPECT_EQ(paintOf(*ok, ok->findPath("Odd")).count, 2);
  // The first instance replaces the bad position and the second keeps it, so the error has to
  // point at index 1.
  const std::string msg = loadError(R"({"template":"odd","position":[0,1,0]},{"template":"odd","name":"Kept"})");
  EXPECT_NE(msg.find("object 'Kept' (/objects/1/position): expected [x, y, z]"), std::string::npos) << msg;
}

// The cache may save work but must not show old text. What it holds for a template depends on that
// template's file and on the files of those it is built on or refers to.
TEST_F(TemplateParams, LoadsSharingACacheSeeEveryTemplateFileAsItIsNow) {
  TemplateCache cache;
  const FileAssetReader files(assets);
  const std::string text = R"({"objects":[{"template":"sender","name":"A","colour":"blue","every":3},
                                           {"template":"block","name":"B","colour":"red"}]})";
  const auto loadShared = [&] { return loadSceneText(reg, files, text, "params.json", cache); };
  {
    // The scene is dropped at the end of this block, so what the next load shows comes from the
    // cache or the files.
    auto s = loadShared();
    EXPECT_EQ(s->get(s->findPath("B"))->tag, "Red");
    EXPECT_EQ(paintOf(*s, s->findPath("A")).count, 3);
  }
  // The block's default changes, and the template under the sender gains a tag: both the block
  // placed directly and the sender built on the changed template show the new text.
  tpl("block", R"({"params":{"colour":{"type":"colour"},"speed":{"type":"number","default":9}},
    "name":"{Colour}Block","tag":"New{Colour}","scripts":[{"type":"Paint","fields":{"speed":"{speed}"}}]})");
  // Only the file at the bottom changes; the sender's own file stays the same. A cache that looked
  // at sender.json alone would still give A an empty tag.
  tpl("plain", R"({"name":"Plain","tag":"Changed"})");
  {
    auto s = loadShared();
    EXPECT_EQ(s->get(s->findPath("B"))->tag, "NewRed");
    EXPECT_EQ(paintOf(*s, s->findPath("B")).speed, 9.0f);
    const ObjectRef a = s->findPath("A");
    EXPECT_EQ(s->get(a)->tag, "Changed");
    // The block is also reached by reference from the sender's script, and this way has to see the
    // new file too: "New{Colour}" with blue gives "NewBlue".
    EXPECT_EQ(s->get(paintOf(*s, a).source)->tag, "NewBlue");
  }
  // A template spoilt after a good load is an error again, and the file put right loads again.
  tpl("plain", R"({"name":)");
  // The error names the template that is broken, not the sender the scene asked for.
  try {
    loadShared();
    ADD_FAILURE() << "a spoilt template loaded";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("template 'plain' is not valid JSON"), std::string::npos) << e.what();
  }
  tpl("plain", R"({"name":"Plain"})");
  auto s = loadShared();
  // Neither the earlier tag "Changed" nor the failed load is remembered.
  EXPECT_EQ(s->get(s->findPath("A"))->tag, "");
}

// Plain files, counting what is read.
struct CountingReader : FileAssetReader {
  using FileAssetReader::FileAssetReader;
  // Mutable because read() is const in the base class and must stay so to override it.
  mutable int reads = 0;
  std::string read(const std::string& relPath) const override {
    // Counted before the file is opened, so an attempt that fails counts as well.
    ++reads;
    return FileAssetReader::read(relPath);
  }
};

// A file's stamp is relied on only if the file had already been left alone for a while when it was
// read. One changed again right after a read could otherwise carry the same stamp with other
// contents.
TEST_F(TemplateParams, ATemplateLeftAloneIsKnownByItsStampAndAChangedOneIsReadAgain) {
  TemplateCache cache;
  const CountingReader files(assets);
  const std::string text = R"({"objects":[{"template":"block","name":"B","colour":"red"}]})";
  const auto loadShared = [&] { return loadSceneText(reg, files, text, "params.json", cache); };
  // Read just after it was written, a file is read again however it looks.
  loadShared();
  loadShared();
  // The scene uses a single template file, so each load that does not rely on the stamp adds
  // exactly one read.
  EXPECT_EQ(files.reads, 2);
  // After this wait the third load still reads the file, since the earlier reads came too soon
  // after the write. The fourth finds it unchanged and reads nothing, so the count goes from 2 to
  // 3 and stays there.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  loadShared();
  loadShared();
  EXPECT_EQ(files.reads, 3) << "a file left alone before it was read is not read again";
  // The same size, other bytes: the stamp still tells.
  const auto size = std::filesystem::file_size(assets / "templates" / "block.json");
  // "Brick" has as many letters as "Block", so the size can't give the change away.
  tpl("block", R"({"params":{"colour":{"type":"colour"},"speed":{"type":"number","default":4}},
      "name":"{Colour}Brick","tag":"{Colour}","renderer":{"mesh":"box","material":"{colour}Gate"},
      "scripts":[{"type":"Paint","fields":{"colorName":"{colour}","speed":"{speed}"}}]})");
  // Guards the premise: with another size, the next load would not show that the stamp alone is
  // enough.
  ASSERT_EQ(std::filesystem::file_size(assets / "templates" / "block.json"), size);
  auto s = loadShared();
  EXPECT_EQ(files.reads, 4);
  EXPECT_TRUE(s->findPath("B").isSet());
  EXPECT_EQ(s->get(s->findPath("B"))->tag, "Red");
  // B has a name of its own and hides the template's, so an instance without one is needed to see
  // that "Brick" has arrived.
  auto unnamed =
      loadSceneText(reg, files, R"({"objects":[{"template":"block","colour":"red"}]})", "params.json", cache);
  EXPECT_TRUE(unnamed->findPath("RedBrick").isSet());
}

TEST_F(TemplateParams, EveryMisuseNamesTheFileTheObjectAndTheParameter) {
  struct Case {
    const char* objects;
    // All of these parts must occur in the message, in whatever order.
    std::vector<std::string> says;
  };
  // The first case gives "colour" correctly beside the misspelt "color", so the unknown name is
  // the only fault. The message lists the names the template does take.
  const Case cases[] = {
      {R"({"template":"block","name":"W","colour":"red","color":"red"})",
       {"object 'W'", "no parameter 'color'", "colour, speed"}},
      {R"({"template":"block","name":"W"})", {"object 'W'", "needs the parameter 'colour'"}},
      {R"({"template":"block","name":"W","colour":"teal"})",
       {"object 'W'", "/objects/0/colour", "'teal' is not a colour"}},
      {R"({"template":"block","name":"W","colour":"red","speed":"fast"})", {"parameter 'speed'", "expected a number"}},
      {R"({"template":"sender","name":"S","colour":"red","every":2.5})",
       {"object 'S'", "parameter 'every'", "whole number"}},
      {R"({"template":"plain","name":"P","colour":"red"})", {"object 'P'", "no parameter 'colour'", "takes none"}},
      // Without a name of its own, the instance is named by its template.
      {R"({"template":"block"})", {"object 'block'", "needs the parameter 'colour'"}},
      // A reference to a template gives parameters, not overrides.
      {R"({"name":"R","scripts":[{"type":"Paint","fields":{"source":{"template":"block","colour":"red","tag":"X"}}}]})",
       {"object 'R'", "parameters only, not 'tag'"}},
      {R"({"name":"R","scripts":[{"type":"Paint","fields":{"source":{"template":"block"}}}]})",
       {"object 'R'", "needs the parameter 'colour'"}},
  };
  for (const Case& c : cases) {
    const std::string msg = loadError(c.objects);
    // True only when the message begins with the file name. An empty message, from a load that
    // succeeded, fails here too.
    EXPECT_EQ(msg.rfind("params.json", 0), 0u) << c.objects << "\n -> " << msg;
    for (const auto& part : c.says) EXPECT_NE(msg.find(part), std::string::npos) << c.objects << "\n -> " << msg;
  }
}

// Faults in a template come to light when an instance uses it. In the first case the colour has a
// default, so the error can't be a missing value and must be the misspelt placeholder. A name the
// object format itself uses, such as "position", can't be a parameter.
TEST_F(TemplateParams, AFaultyTemplateIsALoadErrorNamingTheTemplate) {
  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {R"({"params":{"colour":{"type":"colour","default":"red"}},"tag":"{color}"})",
       "uses '{color}', which is not one of its parameters"},
      {R"({"params":{"position":{"type":"number"}}})", "'position' cannot name a parameter"},
      {R"({"params":{"Colour":{"type":"colour"}}})", "'Colour' cannot name a parameter"},
      {R"({"params":{"n":{"type":"vector"}}})", "'type' must be"},
      {R"({"params":{"n":{"type":"number","max":3}}})", "unknown key 'max'"},
      {R"({"params":{"n":{"type":"number","default":"four"}}})", "the default of parameter 'n'"},
      {R"({"params":{"n":{"type":"number","default":4}},"tag":"{N}"})", "raises '{N}', which is not a word"},
      {R"({"params":["colour"]})", "expected an object of parameters"},
  };
  for (const Case& c : cases) {
    // The same file is written over for each case; since loadError() shares no cache between
    // calls, each load sees the new text.
    tpl("faulty", c.text);
    const std::string msg = loadError(R"({"template":"faulty","name":"F"})");
    // The message names the instance as well as the fault, so the place in the scene that uses the
    // template can be found.
    EXPECT_NE(msg.find("object 'F'"), std::string::npos) << c.text << "\n -> " << msg;
    EXPECT_NE(msg.find(c.says), std::string::npos) << c.text << "\n -> " << msg;
  }
}

}  // namespace
