/*
 * Sets the colour that the gun, its rounds and the Fire button read.
 */
#include "round/color_gun_changer.hpp"

#include "round/player_controller.hpp"

void ColorGunChanger::OnTriggerEnter(ObjectRef other) {
  if (TagOf(other) != "Player") return;
  gunColorName = selectedColor;
  PlayerController::boolGun = true;
}
