#include "round/gun_script.hpp"

#include "platform/script_host.hpp"
#include "round/ammo.hpp"
#include "round/color_gun_changer.hpp"
#include "round/color_slots.hpp"

namespace {
// The game's step: held down, the gun fires once a step. Taps of the Fire button may add one more
// now and then.
constexpr float kStep = 1.0f / 60.0f;
constexpr size_t kTapRounds = 16;
}  // namespace

// A round lives until it hits something or its lifetime runs out: held fire never has more alive.
void GunScript::Prepare() { ReserveCopies(ammo, size_t(Ammo::kLifetime / kStep) + 1 + kTapRounds); }

void GunScript::Update() {
  if (eng().input().buttonHeld("Fire")) SpawnAmmo();
  round_colors::forMatchingSlot(*this, ColorGunChanger::gunColorName,
                                [this](const MaterialRef& m) { SetOwnMaterial(m); });
}

// The round brings its own motion; the gun keeps no hold on it.
void GunScript::SpawnAmmo() {
  const glm::vec3 pos = WorldPosition(spawnPoint);
  const glm::quat rot = WorldRotation(spawnPoint);
  Instantiate(ammo, pos, rot);
}

void GunScript::FireButton() { SpawnAmmo(); }
