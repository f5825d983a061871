// The nine material slots that colour a script's own object, shared by the ball, the gun and its
// rounds: declared in palette order, tested in the colour table's order.
#pragma once
#include <array>
#include <string_view>
#include <utility>

#include "platform/registry.hpp"
#include "platform/script.hpp"

namespace round_colors {

// The slot of each colour name, in the order a colour name is compared (each comparison stands
// alone): yellow, red, white, black, purple, orange, green, pink, blue.
template <class T>
std::array<std::pair<std::string_view, MaterialRef T::*>, 9> slotsInTestOrder() {
  return {{{"yellow", &T::yellow},
           {"red", &T::red},
           {"white", &T::white},
           {"black", &T::black},
           {"purple", &T::purple},
           {"orange", &T::orange},
           {"green", &T::green},
           {"pink", &T::pink},
           {"blue", &T::blue}}};
}

// Registers the nine slots as data fields in their declared order.
template <class T>
TypeBuilder<T>& addSlots(TypeBuilder<T>& b) {
  return b.field("yellow", &T::yellow)
      .field("orange", &T::orange)
      .field("red", &T::red)
      .field("blue", &T::blue)
      .field("pink", &T::pink)
      .field("green", &T::green)
      .field("purple", &T::purple)
      .field("black", &T::black)
      .field("white", &T::white);
}

// Calls `set` with the slot of every palette name equal to `name` (at most one); an unset name or
// one outside the palette calls nothing.
template <class T, class Fn>
void forMatchingSlot(const T& script, const OptString& name, Fn&& set) {
  for (const auto& [colour, slot] : slotsInTestOrder<T>())
    if (name && *name == colour) set(script.*slot);
}

}  // namespace round_colors
