// The game's icon on its window, from icons/starlane.png in the assets (drawn from dist/starlane.svg
// at build time).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/asset_reader.hpp"
#include "platform/log.hpp"

struct SDL_Window;

struct IconImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Decodes PNG bytes; false with `error` set when they are not an image of at most 1024 px a side.
bool decodeIcon(const std::string& png, IconImage& out, std::string& error);

// Sets the window's icon from the assets; a missing or bad icon is a warning, not a failure.
void setWindowIconFromAssets(SDL_Window* window, const AssetReader& assets, Log& log);
