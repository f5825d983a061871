#include "round/destroyer.hpp"

#include "round/ball_player.hpp"
#include "round/color_changer.hpp"
#include "round/manager.hpp"
#include "round/player_controller.hpp"

void Destroyer::OnCollisionEnter(ObjectRef other) {
  if (TagOf(other) != "Player") return;
  // Unset names compare equal only to each other, so an unset wall colour destroys any set ball.
  if (ColorChanger::colorName == colorName) return;
  Manager::gameOverBool = true;
  BallPlayer::destroyed = true;
  PlayerController::boolGun = false;
}
