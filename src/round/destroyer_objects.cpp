#include "round/destroyer_objects.hpp"

#include "round/ball_player.hpp"
#include "round/manager.hpp"
#include "round/player_controller.hpp"

void DestroyerObjects::OnCollisionEnter(ObjectRef other) {
  // Removing the ball alone would leave a round with no ball and no game over: it ends the
  // round the way the end of the ground does.
  if (TagOf(other) == "Player") {
    if (Object* ball = scene().get(other))
      for (const auto& s : ball->scripts)
        if (auto* player = dynamic_cast<BallPlayer*>(s.get())) {
          player->fallOffGround();
          return;
        }
    Manager::gameOverBool = true;
    PlayerController::boolGun = false;
  }
  Destroy(other);
}
