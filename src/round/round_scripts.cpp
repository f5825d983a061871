/*
 * Adds the round's script types to the registry, with the fields and methods that are exposed by
 * name. A statement names one class and chains its members onto it; types that also need the
 * colour slots are held in a variable and handed to round_colors::addSlots. Members a script fills
 * for itself, such as the object PlayerController takes in Start, are not listed.
 */
#include "round/round_scripts.hpp"

#include "round/ammo.hpp"
#include "round/attach_to_objects.hpp"
#include "round/ball_player.hpp"
#include "round/camera_movement.hpp"
#include "round/camera_shake.hpp"
#include "round/color_changer.hpp"
#include "round/color_gun_changer.hpp"
#include "round/color_slots.hpp"
#include "round/destroyer.hpp"
#include "round/destroyer_objects.hpp"
#include "round/fire_button_color.hpp"
#include "round/gun_script.hpp"
#include "round/hint_zone.hpp"
#include "round/manager.hpp"
#include "round/moving_block.hpp"
#include "round/moving_crasher.hpp"
#include "round/player_controller.hpp"
#include "round/pop_in.hpp"
#include "round/rider_turn.hpp"
#include "round/rotation_script.hpp"
#include "round/screen_fade.hpp"
#include "round/show_transition.hpp"
#include "round/star.hpp"

void registerRoundScripts(ScriptRegistry& registry) {
  // UI buttons name their handler as a string, such as GOButton, so renaming a method here also
  // means changing the buttons that use it.
  STARLANE_SCRIPT(registry, Manager)
      .STARLANE_FIELD(Manager, starNumbers)
      .STARLANE_FIELD(Manager, finishManu)
      .STARLANE_FIELD(Manager, pauseManu)
      .STARLANE_FIELD(Manager, gameOverManu)
      .STARLANE_FIELD(Manager, goButton)
      .STARLANE_FIELD(Manager, pauseButton)
      .STARLANE_FIELD(Manager, iconStar1)
      .STARLANE_FIELD(Manager, iconStar2)
      .STARLANE_FIELD(Manager, iconStar3)
      .STARLANE_FIELD(Manager, objectStar1)
      .STARLANE_FIELD(Manager, objectStar2)
      .STARLANE_FIELD(Manager, objectStar3)
      .STARLANE_FIELD(Manager, finishStar1)
      .STARLANE_FIELD(Manager, finishStar2)
      .STARLANE_FIELD(Manager, finishStar3)
      .STARLANE_FIELD(Manager, nextButton)
      .STARLANE_METHOD(Manager, GOButton)
      .STARLANE_METHOD(Manager, PauseButton)
      .STARLANE_METHOD(Manager, ResumeButton)
      .STARLANE_METHOD(Manager, RestartButton)
      .STARLANE_METHOD(Manager, ExitButton)
      .STARLANE_METHOD(Manager, NextButton);

  auto ball = STARLANE_SCRIPT(registry, BallPlayer);
  ball.STARLANE_FIELD(BallPlayer, destroyedEffect)
      .STARLANE_FIELD(BallPlayer, playerSpeed)
      .STARLANE_FIELD(BallPlayer, forceSpeed);
  // addSlots is a free function and cannot join the chain, hence the variable.
  round_colors::addSlots(ball);

  STARLANE_SCRIPT(registry, Star).STARLANE_FIELD(Star, takenEffect);

  // boolGun is absent because it refers to the shared progress table and is not a value of one
  // object.
  STARLANE_SCRIPT(registry, PlayerController)
      .STARLANE_FIELD(PlayerController, playerSpeed)
      .STARLANE_FIELD(PlayerController, forceSpeed)
      .STARLANE_FIELD(PlayerController, gun)
      .STARLANE_FIELD(PlayerController, gunIcon);

  STARLANE_SCRIPT(registry, CameraMovement).STARLANE_FIELD(CameraMovement, forceSpeed);

  STARLANE_SCRIPT(registry, ColorChanger).STARLANE_FIELD(ColorChanger, selectedColor);
  STARLANE_SCRIPT(registry, ColorGunChanger).STARLANE_FIELD(ColorGunChanger, selectedColor);
  STARLANE_SCRIPT(registry, Destroyer).STARLANE_FIELD(Destroyer, colorName);
  // It lists no fields, yet MovingCrasher looks for this type ahead of its spawn point to work out
  // how many copies to reserve.
  STARLANE_SCRIPT(registry, DestroyerObjects);

  auto gun = STARLANE_SCRIPT(registry, GunScript);
  gun.STARLANE_FIELD(GunScript, ammo).STARLANE_FIELD(GunScript, spawnPoint);
  round_colors::addSlots(gun);
  gun.STARLANE_METHOD(GunScript, SpawnAmmo).STARLANE_METHOD(GunScript, FireButton);

  auto ammo = STARLANE_SCRIPT(registry, Ammo);
  round_colors::addSlots(ammo);

  // A DirectionName that is unset or matches no known direction leaves the block still, whatever
  // its forceSpeed.
  STARLANE_SCRIPT(registry, MovingBlock)
      .STARLANE_FIELD(MovingBlock, forceSpeed)
      .STARLANE_FIELD(MovingBlock, DirectionName);
  // SpawnBlock must be listed under this exact name, since Start schedules it by string. An
  // interval above 0 but below 0.1 s is refused, and nothing is released.
  STARLANE_SCRIPT(registry, MovingCrasher)
      .STARLANE_FIELD(MovingCrasher, blockObjet)
      .STARLANE_FIELD(MovingCrasher, spawnPoint)
      .STARLANE_FIELD(MovingCrasher, spawnTimeBlock)
      .STARLANE_METHOD(MovingCrasher, SpawnBlock);
  STARLANE_SCRIPT(registry, RotationScript).STARLANE_FIELD(RotationScript, speed);
  STARLANE_SCRIPT(registry, AttachToObjects);
  STARLANE_SCRIPT(registry, ShowTransition)
      .STARLANE_FIELD(ShowTransition, duration)
      .STARLANE_FIELD(ShowTransition, panel)
      .STARLANE_FIELD(ShowTransition, panelAnchorY)
      .STARLANE_FIELD(ShowTransition, backdropAlpha);
  STARLANE_SCRIPT(registry, HintZone).STARLANE_FIELD(HintZone, hint);
  STARLANE_SCRIPT(registry, CameraShake).STARLANE_FIELD(CameraShake, amplitude).STARLANE_FIELD(CameraShake, duration);
  // With scale 1.4, the element is at 1.1 times its size halfway through, before rounding.
  STARLANE_SCRIPT(registry, PopIn).STARLANE_FIELD(PopIn, scale).STARLANE_FIELD(PopIn, duration);
  registerScreenFade(registry);
  auto fire = STARLANE_SCRIPT(registry, FireButtonColor);
  round_colors::addSlots(fire);
  // With degrees 180 and reach 5, a rider 2.5 from the centre gives a 90 degree turn; a reach of
  // zero or less gives none.
  STARLANE_SCRIPT(registry, RiderTurn).STARLANE_FIELD(RiderTurn, degrees).STARLANE_FIELD(RiderTurn, reach);
}
