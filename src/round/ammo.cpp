/*
 * Repaints the round each frame and, on contact, tests the hit object's tag against the gun colour
 * of that moment, not the colour at firing.
 */
#include "round/ammo.hpp"

#include <string>

#include "round/color_gun_changer.hpp"
#include "round/color_slots.hpp"

void Ammo::Start() { Destroy(gameObject, kLifetime); }

void Ammo::Update() {
  round_colors::forMatchingSlot(*this, ColorGunChanger::gunColorName,
                                [this](const MaterialRef& m) { SetOwnMaterial(m); });
}

void Ammo::OnCollisionEnter(ObjectRef other) {
  Destroy(gameObject);
  const std::string& tag = TagOf(other);
  const OptString& gun = ColorGunChanger::gunColorName;
  for (const auto& c : round_colors::slotsInTestOrder<Ammo>()) {
    const bool tagMatches = tag == c.tag;
    const bool gunMatches = gun && *gun == c.name;
    // Both must hold for one slot: gun "red" removes an object tagged "Red" but leaves a "Blue"
    // one.
    if (tagMatches && gunMatches) Destroy(other);
  }
}
