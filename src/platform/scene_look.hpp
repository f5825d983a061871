// How a scene looks around its objects: the sky, the fog, the sun and the colours of its scenery
// materials. Scene data gives it per round ("look"), so that each level has its own light; a
// scene without one (the menu) keeps these defaults.
#pragma once
#include <array>
#include <glm/glm.hpp>
#include <string_view>
#include <vector>

struct SceneLook {
  glm::vec3 zenith{0.20f, 0.44f, 0.80f};
  glm::vec3 horizon{0.80f, 0.88f, 0.97f};
  glm::vec3 below{0.62f, 0.70f, 0.82f};
  glm::vec3 fog{0.80f, 0.88f, 0.97f};
  // Unit vector toward the sun; always above the horizon, so that shadows fall on the ground.
  glm::vec3 sunDirection{0.41514f, 0.78416f, -0.46127f};
  glm::vec3 sun{0.74f, 0.72f, 0.66f};
  // Ambient light from above and from below: faces are lit by a blend by how far up they face.
  glm::vec3 ambientUp{0.56f, 0.62f, 0.74f};
  glm::vec3 ambientDown{0.36f, 0.34f, 0.40f};
  // A floor far below the course (a valley, a sea of clouds) at this height, in the colour of the
  // "valley" material; drawn where nothing else is, like the sky.
  bool hasFloor = false;
  float floorY = 0.0f;
  // Colour of contact shadows (their strength is the renderer's).
  glm::vec3 shadow{0.02f, 0.03f, 0.08f};

  struct MaterialColor {
    std::string_view name;  // one of kMaterials
    glm::vec3 color;
  };
  // Scenery materials the scene recolours; the nine game colours are never among them, so that the
  // colour rules read the same in every level.
  std::vector<MaterialColor> materials;

  static constexpr std::array<std::string_view, 9> kMaterials = {"ground", "groundEdge", "stone",  "metal", "pillar",
                                                                 "hill",   "hillFar",    "valley", "cloud"};

  const glm::vec3* materialColor(std::string_view name) const {
    for (const MaterialColor& m : materials)
      if (m.name == name) return &m.color;
    return nullptr;
  }
};
