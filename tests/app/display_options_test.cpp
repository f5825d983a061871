// What the command line says about the screen reaches the engine's layout: a density given stands
// for a phone's screen, with its status and gesture bars unless a safe area is given too.
#include <gtest/gtest.h>

#include "app/game.hpp"

namespace {

ui::Display displayFor(RunOptions o) {
  Game game(std::move(o));
  return game.engine().display();
}

TEST(DisplayOptions, ADensityMeansAPhoneAndASafeAreaOverridesTheBars) {
  RunOptions desktop;
  const ui::Display d = displayFor(desktop);
  EXPECT_EQ(d.size, glm::vec2(540, 960));
  EXPECT_EQ(d.dpi, ui::kBaseDpi);
  EXPECT_EQ(d.safeArea, ui::Insets{}) << "a desktop window has no bars";

  RunOptions phone;
  phone.width = 1080;
  phone.height = 2400;
  phone.dpi = 420;
  const ui::Display p = displayFor(phone);
  EXPECT_EQ(p.dpi, 420.0f);
  EXPECT_EQ(p.safeArea, ui::kPhoneSafeArea);

  phone.safeArea = ui::Insets{0, 0, 0, 0};
  EXPECT_EQ(displayFor(phone).safeArea, ui::Insets{}) << "a phone drawn edge to edge on request";
  desktop.safeArea = ui::Insets{10, 20, 30, 40};
  EXPECT_EQ(displayFor(desktop).safeArea, (ui::Insets{10, 20, 30, 40}));
}

}  // namespace
