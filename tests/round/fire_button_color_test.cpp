// The Fire button wears the gun's colour: it follows the gun's own paint rule, exact palette names
// only; anything else leaves both as they were.
#include "round/color_gun_changer.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

class FireButtonColorTest : public RoundFixture {
 protected:
  void SetUp() override {
    RoundFixture::SetUp();
    // The gun and the button side by side, as in a round: both follow the same gun colour.
    load(R"({"objects":[{"name":"Gun","renderer":{"mesh":"box","material":"white"},
      "scripts":[{"type":"GunScript","fields":{"ammo":{"template":"ammo"},"spawnPoint":"Gun",)" +
         slotFields() + R"(}}]},
      {"name":"Fire","ui":{"size":[300,300],"hold":"Fire","image":{"color":"#e74c3ccc","icon":"crosshairs"}},
       "scripts":[{"type":"FireButtonColor","fields":{)" +
         slotFields() + R"(}}]}]})");
  }
  const std::string& button() { return obj("Fire").ui->material; }
  const std::string& gun() { return obj("Gun").renderer->material; }
};

TEST_F(FireButtonColorTest, TheButtonWearsWhatTheGunWears) {
  frames();
  EXPECT_TRUE(button().empty()) << "no gun colour yet: the button as the scene made it";
  for (const char* name : {"yellow", "orange", "red", "blue", "pink", "green", "purple", "black", "white", "blue"}) {
    ColorGunChanger::gunColorName = name;
    frames();
    ASSERT_EQ(gun(), name);
    EXPECT_EQ(button(), name);
  }
  for (const char* odd : {"Red", "cyan", "redGate", ""}) {
    ColorGunChanger::gunColorName = odd;
    frames();
    EXPECT_EQ(gun(), "blue") << odd;
    EXPECT_EQ(button(), "blue") << odd;
  }
  ColorGunChanger::gunColorName.reset();
  frames();
  EXPECT_EQ(button(), "blue");
}

}  // namespace
}  // namespace round_test
