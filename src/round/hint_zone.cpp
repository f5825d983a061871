/*
 * Switches the hint by the ball's tag; other objects crossing change nothing.
 */
#include "round/hint_zone.hpp"

void HintZone::OnTriggerEnter(ObjectRef other) {
  if (TagOf(other) == "Player") SetActive(hint, true);
}

void HintZone::OnTriggerExit(ObjectRef other) {
  if (TagOf(other) == "Player") SetActive(hint, false);
}
