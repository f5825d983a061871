#include "round/moving_block.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace {
// There is deliberately no backward entry: such a block stays where it is.
const std::array<std::pair<std::string_view, glm::vec3>, 5> kDirections = {
    {{"right", {1, 0, 0}}, {"left", {-1, 0, 0}}, {"up", {0, 1, 0}}, {"down", {0, -1, 0}}, {"forward", {0, 0, 1}}}};
}  // namespace

void MovingBlock::Start() { objectPlayer = gameObject; }

void MovingBlock::Update() {
  for (const auto& [name, dir] : kDirections)
    if (DirectionName && *DirectionName == name)
      TranslateOwn(objectPlayer, dir * static_cast<float>(forceSpeed) * DeltaTime());
}
