#include "round/fire_button_color.hpp"

#include "round/color_gun_changer.hpp"
#include "round/color_slots.hpp"

// As the gun paints itself: a name outside the palette (or none) leaves the button as it was.
void FireButtonColor::Update() {
  Object* o = scene().get(gameObject);
  if (!o || !o->ui) return;
  round_colors::forMatchingSlot(*this, ColorGunChanger::gunColorName,
                                [o](const MaterialRef& m) { o->ui->material = m.name; });
}
