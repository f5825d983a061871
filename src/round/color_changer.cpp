/*
 * Copies the gate's colour to the shared table, where BallPlayer and Destroyer read it.
 */
#include "round/color_changer.hpp"

void ColorChanger::OnTriggerEnter(ObjectRef other) {
  if (TagOf(other) == "Player") colorName = selectedColor;
}
