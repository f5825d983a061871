// GunScript: fires one round per frame while "Fire" is held and paints the gun in the gun colour.
#pragma once
#include "platform/script.hpp"

class GunScript : public ScriptBase<GunScript> {
 public:
  ObjectRef ammo;
  ObjectRef spawnPoint;
  MaterialRef yellow, orange, red, blue, pink, green, purple, black, white;

  void Prepare() override;
  void Update() override;
  void SpawnAmmo();
  void FireButton();
};
