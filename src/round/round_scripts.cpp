#include "round/round_scripts.hpp"

#include "round/ammo.hpp"
#include "round/attach_to_objects.hpp"
#include "round/ball_player.hpp"
#include "round/camera_movement.hpp"
#include "round/color_changer.hpp"
#include "round/color_gun_changer.hpp"
#include "round/color_slots.hpp"
#include "round/destroyer.hpp"
#include "round/destroyer_objects.hpp"
#include "round/gun_script.hpp"
#include "round/hint_zone.hpp"
#include "round/manager.hpp"
#include "round/moving_block.hpp"
#include "round/moving_crasher.hpp"
#include "round/player_controller.hpp"
#include "round/rider_turn.hpp"
#include "round/rotation_script.hpp"
#include "round/show_transition.hpp"
#include "round/star.hpp"

void registerRoundScripts(ScriptRegistry& registry) {
  registry.add<Manager>("Manager")
      .field("starNumbers", &Manager::starNumbers)
      .field("finishManu", &Manager::finishManu)
      .field("pauseManu", &Manager::pauseManu)
      .field("gameOverManu", &Manager::gameOverManu)
      .field("goButton", &Manager::goButton)
      .field("pauseButton", &Manager::pauseButton)
      .field("iconStar1", &Manager::iconStar1)
      .field("iconStar2", &Manager::iconStar2)
      .field("iconStar3", &Manager::iconStar3)
      .field("objectStar1", &Manager::objectStar1)
      .field("objectStar2", &Manager::objectStar2)
      .field("objectStar3", &Manager::objectStar3)
      .field("finishStar1", &Manager::finishStar1)
      .field("finishStar2", &Manager::finishStar2)
      .field("finishStar3", &Manager::finishStar3)
      .field("nextButton", &Manager::nextButton)
      .method("GOButton", &Manager::GOButton)
      .method("PauseButton", &Manager::PauseButton)
      .method("ResumeButton", &Manager::ResumeButton)
      .method("RestartButton", &Manager::RestartButton)
      .method("ExitButton", &Manager::ExitButton)
      .method("NextButton", &Manager::NextButton);

  auto ball = registry.add<BallPlayer>("BallPlayer");
  ball.field("destroyedEffect", &BallPlayer::destroyedEffect)
      .field("playerSpeed", &BallPlayer::playerSpeed)
      .field("forceSpeed", &BallPlayer::forceSpeed);
  round_colors::addSlots(ball);

  registry.add<Star>("Star");

  registry.add<PlayerController>("PlayerController")
      .field("playerSpeed", &PlayerController::playerSpeed)
      .field("forceSpeed", &PlayerController::forceSpeed)
      .field("gun", &PlayerController::gun)
      .field("gunIcon", &PlayerController::gunIcon);

  registry.add<CameraMovement>("CameraMovement").field("forceSpeed", &CameraMovement::forceSpeed);

  registry.add<ColorChanger>("ColorChanger").field("selectedColor", &ColorChanger::selectedColor);
  registry.add<ColorGunChanger>("ColorGunChanger").field("selectedColor", &ColorGunChanger::selectedColor);
  registry.add<Destroyer>("Destroyer").field("colorName", &Destroyer::colorName);
  registry.add<DestroyerObjects>("DestroyerObjects");

  auto gun = registry.add<GunScript>("GunScript");
  gun.field("ammo", &GunScript::ammo).field("spawnPoint", &GunScript::spawnPoint);
  round_colors::addSlots(gun);
  gun.method("SpawnAmmo", &GunScript::SpawnAmmo).method("FireButton", &GunScript::FireButton);

  auto ammo = registry.add<Ammo>("Ammo");
  round_colors::addSlots(ammo);

  registry.add<MovingBlock>("MovingBlock")
      .field("forceSpeed", &MovingBlock::forceSpeed)
      .field("DirectionName", &MovingBlock::DirectionName);
  registry.add<MovingCrasher>("MovingCrasher")
      .field("blockObjet", &MovingCrasher::blockObjet)
      .field("spawnPoint", &MovingCrasher::spawnPoint)
      .field("spawnTimeBlock", &MovingCrasher::spawnTimeBlock)
      .method("SpawnBlock", &MovingCrasher::SpawnBlock);
  registry.add<RotationScript>("RotationScript").field("speed", &RotationScript::speed);
  registry.add<AttachToObjects>("AttachToObjects");
  registry.add<ShowTransition>("ShowTransition")
      .field("duration", &ShowTransition::duration)
      .field("panel", &ShowTransition::panel)
      .field("panelAnchorY", &ShowTransition::panelAnchorY)
      .field("backdropAlpha", &ShowTransition::backdropAlpha);
  registry.add<HintZone>("HintZone").field("hint", &HintZone::hint);
  registry.add<RiderTurn>("RiderTurn").field("degrees", &RiderTurn::degrees).field("reach", &RiderTurn::reach);
}
