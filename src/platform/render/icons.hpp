// Icon names the UI data may use, and their glyphs in the icon font (FontAwesome 4.7).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace icons {

struct Icon {
  std::string_view name;
  uint32_t codepoint;
};

inline constexpr std::array<Icon, 25> kIcons = {{
    {"star", 0xf005},
    {"star-o", 0xf006},
    {"lock", 0xf023},
    {"unlock", 0xf09c},
    {"volume-up", 0xf028},
    {"volume-off", 0xf026},
    {"pause", 0xf04c},
    {"play", 0xf04b},
    {"refresh", 0xf021},
    {"home", 0xf015},
    {"cog", 0xf013},
    {"power-off", 0xf011},
    {"times", 0xf00d},
    {"check", 0xf00c},
    {"arrow-left", 0xf060},
    {"trash", 0xf1f8},
    {"trophy", 0xf091},
    {"crosshairs", 0xf05b},
    {"circle", 0xf111},
    {"bolt", 0xf0e7},
    // The settings rows.
    {"eye", 0xf06e},
    {"hand-paper-o", 0xf256},
    {"arrows", 0xf047},
    {"pause-circle", 0xf28b},
    {"globe", 0xf0ac},
}};

// The glyph of an icon name, or 0 when the name is not one of ours.
inline constexpr uint32_t codepoint(std::string_view name) {
  for (const Icon& i : kIcons)
    if (i.name == name) return i.codepoint;
  return 0;
}

}  // namespace icons
