// A scene's look: its fields load as given, the fog follows the horizon unless set, and bad
// values are refused with the field named.
#include <gtest/gtest.h>

#include "platform/errors.hpp"
#include "platform/registry.hpp"
#include "platform/scene_loader.hpp"

namespace {

// Puts the given JSON text unquoted into a scene without objects, so a caller can pass any JSON
// value, even one that is not an object. The registry can stay empty because no script is named.
std::unique_ptr<Scene> load(const std::string& look) {
  ScriptRegistry reg;
  return loadSceneText(reg, ".", R"({"look":)" + look + R"(,"objects":[]})", "t.json");
}

TEST(SceneLook, FieldsLoadAndFogFollowsTheHorizon) {
  auto s = load(R"({"zenith":"#102030","horizon":[0.5,0.6,0.7],"sun":"#ffffff","sunDirection":[0,2,0],"floorY":-28,
                    "materials":{"ground":"#ff0000","valley":"#00ff00"}})");
  const SceneLook& l = s->look;
  // "#102030" has 0x20 as its green byte, which is 32, so the channel is 32/255, about 0.125.
  EXPECT_NEAR(l.zenith.g, 32 / 255.0f, 1e-6f);
  EXPECT_EQ(l.horizon, glm::vec3(0.5f, 0.6f, 0.7f));
  // The look above gives no fog, so it must equal the horizon.
  EXPECT_EQ(l.fog, l.horizon);
  // The given [0,2,0] has length 2 and comes back scaled to length 1.
  EXPECT_EQ(l.sunDirection, glm::vec3(0, 1, 0));
  // Giving floorY is what turns the floor on; the plain scene at the end of this test has none.
  EXPECT_TRUE(l.hasFloor);
  EXPECT_EQ(l.floorY, -28.0f);
  ASSERT_NE(l.materialColor("ground"), nullptr);
  EXPECT_EQ(*l.materialColor("ground"), glm::vec3(1, 0, 0));
  EXPECT_EQ(*l.materialColor("valley"), glm::vec3(0, 1, 0));
  // A material the look does not name gives a null pointer, so callers must check before reading
  // the colour.
  EXPECT_EQ(l.materialColor("stone"), nullptr);

  // Horizon and fog are opposites here, so a fog wrongly copied from the horizon would show as
  // white.
  auto fogged = load(R"({"horizon":"#ffffff","fog":"#000000"})");
  EXPECT_EQ(fogged->look.fog, glm::vec3(0.0f));
  // No look: the defaults, the same as the menu's.
  ScriptRegistry reg;
  auto plain = loadSceneText(reg, ".", R"({"objects":[]})", "t.json");
  EXPECT_EQ(plain->look.zenith, SceneLook{}.zenith);
  EXPECT_FALSE(plain->look.hasFloor);
}

TEST(SceneLook, BadValuesAreRefusedNamingTheField) {
  // Each expected text holds the JSON path of the offending value and the start of the reason, so
  // an error that blames the wrong field fails as well.
  const struct {
    const char* look;
    const char* expect;
  } cases[] = {
      {R"("dusk")", "(/look): expected an object"},
      {R"({"zenit":"#000000"})", "(/look/zenit): unknown key 'zenit'"},
      {R"({"zenith":"#00000"})", "(/look/zenith): expected a colour"},
      {R"({"zenith":"#0000zz"})", "(/look/zenith): bad hex digit"},
      {R"({"fog":[0.5,1.5,0]})", "(/look/fog): colour channels must lie between 0 and 1"},
      {R"({"horizon":"#ffffff80"})", "(/look/horizon): expected an opaque colour"},
      {R"({"sunDirection":[1,0,0]})", "(/look/sunDirection): the sun must stand above the horizon"},
      {R"({"sunDirection":[0,0,0]})", "(/look/sunDirection): the sun must stand above the horizon"},
      {R"({"sunDirection":[0,1]})", "(/look/sunDirection): expected [x, y, z]"},
      {R"({"materials":{"red":"#000000"}})", "(/look/materials/red): 'red' is not a scenery material"},
      {R"({"materials":{"ground":"#00000"}})", "(/look/materials/ground): expected a colour"},
      {R"({"materials":["ground"]})", "(/look/materials): expected an object"},
      {R"({"floorY":"low"})", "(/look/floorY): expected a number"},
  };
  for (const auto& c : cases) {
    try {
      load(c.look);
      // Not fatal, so the remaining cases still run after a value is wrongly accepted.
      ADD_FAILURE() << "accepted: " << c.look;
    } catch (const LoadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << c.look << " -> " << e.what();
      // rfind with position 0 finds the name only at the very start, so the message must open with
      // the file.
      EXPECT_EQ(std::string(e.what()).rfind("t.json", 0), 0u) << e.what();
    }
  }
}

}  // namespace
