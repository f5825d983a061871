// Every scene of the build list loads, and the round scenes carry the tags the scripts read:
// one of each star, a finish and an end of the ground, and no tag outside the known set.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "app/autopilot.hpp"
#include "app/game_scripts.hpp"
#include "platform/scene_loader.hpp"

namespace {

const std::set<std::string> kKnownTags = {"Player", "Star1", "Star2", "Star3",    "Finish", "GroundEnd",
                                          "Yellow", "Red",   "White", "Black",    "Purple", "Orange",
                                          "Green",  "Pink",  "Blue",  "Untagged", ""};

struct BuildList : ::testing::Test {
  ScriptRegistry reg;
  std::vector<std::string> scenes;
  void SetUp() override {
    registerGameScripts(reg);
    scenes = readBuildList(STARLANE_TEST_ASSETS);
  }
  std::map<std::string, int> tagCounts(const Scene& s) {
    std::map<std::string, int> n;
    // Template roots held for copying are not in play; count what the round itself places.
    for (ObjectRef r : s.order()) {
      const Object* o = s.get(r);
      if (o && !o->isTemplate) ++n[o->tag];
    }
    return n;
  }
};

TEST_F(BuildList, MenuFirstThenThirtyRoundsInRoundNumberOrder) {
  ASSERT_EQ(scenes.size(), 31u);
  EXPECT_EQ(scenes[0], "scenes/menu.json");
  for (int level = 1; level <= 3; ++level)
    for (int round = 1; round <= 10; ++round)
      EXPECT_EQ(scenes[10 * (level - 1) + round],
                "scenes/round_" + std::to_string(level) + "_" + std::to_string(round) + ".json");
}

TEST_F(BuildList, EverySceneLoadsAndUsesOnlyKnownTags) {
  for (const auto& file : scenes) {
    SCOPED_TRACE(file);
    std::unique_ptr<Scene> s;
    ASSERT_NO_THROW(s = loadSceneFile(reg, STARLANE_TEST_ASSETS, file));
    for (const auto& [tag, count] : tagCounts(*s))
      EXPECT_TRUE(kKnownTags.count(tag)) << "tag '" << tag << "' x" << count;
  }
}

TEST_F(BuildList, EachRoundHasOneOfEachStarAFinishAndTheEndOfTheGround) {
  for (size_t i = 1; i < scenes.size(); ++i) {
    SCOPED_TRACE(scenes[i]);
    auto s = loadSceneFile(reg, STARLANE_TEST_ASSETS, scenes[i]);
    auto n = tagCounts(*s);
    EXPECT_EQ(n["Star1"], 1);
    EXPECT_EQ(n["Star2"], 1);
    EXPECT_EQ(n["Star3"], 1);
    EXPECT_EQ(n["Player"], 1);
    EXPECT_GE(n["Finish"], 1);
    EXPECT_GE(n["GroundEnd"], 1);
    EXPECT_TRUE(routeOf(*s) && !routeOf(*s)->empty()) << "no autopilot route";
    // The restart buttons name the round's own build index, the exits the menu.
    for (ObjectRef r : s->order()) {
      const Object* o = s->get(r);
      if (!o || !o->ui || !o->ui->hasButton) continue;
      if (o->ui->buttonHandler == "RestartButton") {
        EXPECT_EQ(o->ui->buttonArg.value_or(-1), static_cast<int>(i)) << s->pathOf(r);
      }
      if (o->ui->buttonHandler == "ExitButton") {
        EXPECT_EQ(o->ui->buttonArg.value_or(-1), 0) << s->pathOf(r);
      }
    }
  }
}

}  // namespace
