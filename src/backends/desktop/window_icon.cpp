/*
 * Reads the PNG icon from the assets, decodes it to RGBA bytes and hands them to SDL as the
 * window's icon. A failed read or decode travels as text in an error string to one place that logs
 * a warning, so the game carries on without an icon. On Android the window step does nothing.
 */
#include "backends/desktop/window_icon.hpp"

#include <SDL_video.h>
#include <stb/stb_image.h>

#include <cstring>
#include <memory>

namespace {
constexpr int kMaxIconSide = 1024;
constexpr const char* kIconFile = "icons/starlane.png";
}  // namespace

bool decodeIcon(const std::string& png, IconImage& out, std::string& error) {
  // stb_image takes the length as an int, so a longer buffer is turned away before the casts
  // below.
  if (png.empty() || png.size() > static_cast<size_t>(INT32_MAX)) {
    error = "not a PNG image";
    return false;
  }
  const auto* bytes = reinterpret_cast<const stbi_uc*>(png.data());
  int w = 0, h = 0, channels = 0;
  // Ask for the size first, so that a damaged header cannot make the decoder allocate a huge image.
  if (!stbi_info_from_memory(bytes, static_cast<int>(png.size()), &w, &h, &channels)) {
    error = std::string("not an image: ") + stbi_failure_reason();
    return false;
  }
  if (w < 1 || h < 1 || w > kMaxIconSide || h > kMaxIconSide) {
    error = "an icon of " + std::to_string(w) + "x" + std::to_string(h) + " px is not 1 to " +
            std::to_string(kMaxIconSide) + " px a side";
    return false;
  }
  // The final 4 makes stb_image return RGBA whatever channels the file holds, so the copy below
  // takes width * height * 4 bytes, at most 4 MiB for 1024 x 1024.
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(bytes, static_cast<int>(png.size()), &w, &h, &channels, 4), &stbi_image_free);
  if (!pixels) {
    error = std::string("cannot decode the image: ") + stbi_failure_reason();
    return false;
  }
  out.width = w;
  out.height = h;
  out.rgba.assign(pixels.get(), pixels.get() + size_t(w) * size_t(h) * 4);
  return true;
}

void setWindowIconFromAssets(SDL_Window* window, const AssetReader& assets, Log& log) {
#ifdef __ANDROID__
  // The launcher shows the package's own icon; a phone's window has none.
  (void)window, (void)assets, (void)log;
#else
  std::string error;
  IconImage icon;
  try {
    if (!decodeIcon(assets.read(kIconFile), icon, error)) error = assets.describe(kIconFile) + ": " + error;
  } catch (const AssetError& e) {
    error = e.what();
  }
  if (!error.empty()) {
    log.warn("the window has no icon: " + error);
    return;
  }
  // The surface borrows the pixels of icon.rgba without copying them, so icon must outlive it.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.rgba.data(), icon.width, icon.height, 32,
                                                            icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    log.warn(std::string("the window has no icon: ") + SDL_GetError());
    return;
  }
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
#endif
}
