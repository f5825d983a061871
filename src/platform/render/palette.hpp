// The game's materials by name: the nine palette colours that balls, gates, walls and guns take, and
// a few scenery materials. Scene data names materials; the renderer looks them up here.
#pragma once
#include <array>
#include <glm/glm.hpp>
#include <optional>
#include <string_view>

namespace palette {

struct Material {
  std::string_view name;
  glm::vec3 color;
  float alpha = 1.0f;     // < 1: drawn translucent (gates)
  float emissive = 0.0f;  // 0..1, glows a little regardless of light (stars)
};

// The nine colours, in the order scripts declare their material slots.
inline constexpr std::array<std::string_view, 9> kColorNames = {"yellow", "orange", "red",   "blue", "pink",
                                                                "green",  "purple", "black", "white"};

inline constexpr std::array<Material, 19> kMaterials = {{
    {"yellow", {0.98f, 0.84f, 0.12f}},
    {"orange", {0.97f, 0.52f, 0.10f}},
    {"red", {0.88f, 0.16f, 0.18f}},
    {"blue", {0.15f, 0.42f, 0.92f}},
    {"pink", {0.96f, 0.45f, 0.72f}},
    {"green", {0.20f, 0.74f, 0.30f}},
    {"purple", {0.56f, 0.28f, 0.82f}},
    {"black", {0.10f, 0.10f, 0.12f}},
    {"white", {0.95f, 0.95f, 0.96f}},
    // Translucent gate panes of each colour are "<colour>Gate" in scene data; the renderer derives
    // them from the colour, so only scenery is listed beyond the palette.
    {"ground", {0.36f, 0.40f, 0.48f}},
    {"groundEdge", {0.26f, 0.29f, 0.36f}},
    {"stone", {0.62f, 0.60f, 0.58f}},
    {"metal", {0.55f, 0.58f, 0.64f}},
    {"gold", {1.00f, 0.80f, 0.20f}, 1.0f, 0.35f},
    {"finish", {0.95f, 0.95f, 0.96f}, 1.0f, 0.2f},
    {"checker", {0.12f, 0.12f, 0.14f}},
    {"effect", {1.00f, 0.70f, 0.30f}, 1.0f, 0.6f},
    {"shadow", {0.0f, 0.0f, 0.0f}, 0.35f},
    {"hidden", {0.0f, 0.0f, 0.0f}, 0.0f},
}};

inline std::optional<Material> find(std::string_view name) {
  for (const Material& m : kMaterials)
    if (m.name == name) return m;
  // "<colour>Gate": the colour, translucent.
  constexpr std::string_view suffix = "Gate";
  if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) {
    std::string_view base = name.substr(0, name.size() - suffix.size());
    for (const Material& m : kMaterials)
      if (m.name == base) return Material{name, m.color, 0.45f, 0.15f};
  }
  return std::nullopt;
}

// The palette colour a material stands for (its index in kColorNames), gate panes "<colour>Gate"
// included; -1 for scenery and unknown names. Colour assist draws that colour's symbol on it.
constexpr int colourIndex(std::string_view material) {
  constexpr std::string_view suffix = "Gate";
  if (material.size() > suffix.size() && material.substr(material.size() - suffix.size()) == suffix)
    material = material.substr(0, material.size() - suffix.size());
  for (size_t i = 0; i < kColorNames.size(); ++i)
    if (kColorNames[i] == material) return int(i);
  return -1;
}

// Whether the material is a gate pane ("<colour>Gate").
constexpr bool isGatePane(std::string_view material) {
  return material.size() > 4 && material.substr(material.size() - 4) == "Gate" && colourIndex(material) >= 0;
}

// The colour-assist symbols, one per colour in kColorNames order: bold shapes whose outlines
// differ, so they read at a glance and stay apart whatever the hues look like.
inline constexpr std::array<std::string_view, 9> kSymbolNames = {
    "disc", "triangle", "plus", "upright bars", "heart", "level bars", "ring", "cross", "checker"};

// Whether a colour is light (CIELAB L above 60: yellow, orange, pink, green, white); its symbol
// is drawn in dark ink, the others' in light ink, for a strong lightness contrast either way.
constexpr bool isLight(int colour) {
  constexpr std::array<bool, 9> kLight = {true, true, false, false, true, true, false, false, true};
  return colour >= 0 && colour < 9 && kLight[size_t(colour)];
}
inline glm::vec3 symbolInk(int colour) { return isLight(colour) ? glm::vec3(0.06f, 0.06f, 0.08f) : glm::vec3(1.0f); }

}  // namespace palette
