#include "round/gun_script.hpp"

#include "platform/script_host.hpp"
#include "round/color_gun_changer.hpp"
#include "round/color_slots.hpp"

void GunScript::Update() {
  if (eng().input().buttonHeld("Fire")) SpawnAmmo();
  round_colors::forMatchingSlot(*this, ColorGunChanger::gunColorName, [this](const MaterialRef& m) { SetOwnMaterial(m); });
}

// The round brings its own motion; the gun keeps no hold on it.
void GunScript::SpawnAmmo() {
  const glm::vec3 pos = WorldPosition(spawnPoint);
  const glm::quat rot = WorldRotation(spawnPoint);
  Instantiate(ammo, pos, rot);
}

void GunScript::FireButton() { SpawnAmmo(); }
