#include "round/star.hpp"

void Star::OnTriggerEnter(ObjectRef other) {
  if (TagOf(other) != "Player") return;
  if (scene().alive(takenEffect)) {
    // Let go of it, keeping its place in the world, so it outlives the star.
    SetParent(takenEffect, ObjectRef{});
    SetActive(takenEffect, true);
    Destroy(takenEffect, kEffectLife);
  }
  Destroy(gameObject);
}
