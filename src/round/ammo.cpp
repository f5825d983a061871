#include "round/ammo.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "round/color_gun_changer.hpp"
#include "round/color_slots.hpp"

namespace {
// Object tag and colour name of each palette colour, in the order a hit tests them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTagOfColour = {{{"Yellow", "yellow"},
                                                                                        {"Red", "red"},
                                                                                        {"White", "white"},
                                                                                        {"Black", "black"},
                                                                                        {"Purple", "purple"},
                                                                                        {"Orange", "orange"},
                                                                                        {"Green", "green"},
                                                                                        {"Pink", "pink"},
                                                                                        {"Blue", "blue"}}};
}  // namespace

void Ammo::Start() { Destroy(gameObject, kLifetime); }

void Ammo::Update() {
  round_colors::forMatchingSlot(*this, ColorGunChanger::gunColorName, [this](const MaterialRef& m) { SetOwnMaterial(m); });
}

void Ammo::OnCollisionEnter(ObjectRef other) {
  Destroy(gameObject);
  const std::string& tag = TagOf(other);
  const OptString& gun = ColorGunChanger::gunColorName;
  for (const auto& [colourTag, colourName] : kTagOfColour) {
    const bool tagMatches = tag == colourTag;
    const bool gunMatches = gun && *gun == colourName;
    if (tagMatches && gunMatches) Destroy(other);
  }
}
