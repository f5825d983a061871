// The nine palette colours with their object tags and the material slots that colour a script's own
// object, shared by the ball, the gun and its rounds: declared in palette order, tested in the
// colour table's order.
#pragma once
#include <array>
#include <string_view>

#include "platform/registry.hpp"
#include "platform/script.hpp"

namespace round_colors {

// One palette colour: its name, the tag of objects of that colour, and the script's slot for it.
template <class T>
struct ColourSlot {
  std::string_view name;
  std::string_view tag;
  MaterialRef T::*slot;
};

// The palette in the order a colour name is compared (each comparison stands alone): yellow, red,
// white, black, purple, orange, green, pink, blue.
template <class T>
std::array<ColourSlot<T>, 9> slotsInTestOrder() {
  return {{{"yellow", "Yellow", &T::yellow},
           {"red", "Red", &T::red},
           {"white", "White", &T::white},
           {"black", "Black", &T::black},
           {"purple", "Purple", &T::purple},
           {"orange", "Orange", &T::orange},
           {"green", "Green", &T::green},
           {"pink", "Pink", &T::pink},
           {"blue", "Blue", &T::blue}}};
}

// Registers the nine slots as data fields in their declared order.
template <class T>
TypeBuilder<T>& addSlots(TypeBuilder<T>& b) {
  return b.STARLANE_FIELD(T, yellow)
      .STARLANE_FIELD(T, orange)
      .STARLANE_FIELD(T, red)
      .STARLANE_FIELD(T, blue)
      .STARLANE_FIELD(T, pink)
      .STARLANE_FIELD(T, green)
      .STARLANE_FIELD(T, purple)
      .STARLANE_FIELD(T, black)
      .STARLANE_FIELD(T, white);
}

// Calls `set` with the slot of every palette name equal to `name` (at most one); an unset name or
// one outside the palette calls nothing.
template <class T, class Fn>
void forMatchingSlot(const T& script, const OptString& name, Fn&& set) {
  for (const ColourSlot<T>& c : slotsInTestOrder<T>())
    if (name && *name == c.name) set(script.*c.slot);
}

}  // namespace round_colors
