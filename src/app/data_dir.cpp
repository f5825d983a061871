#include "app/data_dir.hpp"

#include <SDL_error.h>
#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

#include <system_error>

std::filesystem::path defaultDataDir(std::string& error) {
  // SDL_GetPrefPath needs no SDL_Init: headless runs use it without a video or audio subsystem.
  char* raw = SDL_GetPrefPath("Starlane", "Starlane");
  if (!raw) {
    error = std::string("the platform gives no folder for saved progress: ") + SDL_GetError();
    return {};
  }
  std::filesystem::path dir(raw);
  SDL_free(raw);
  return dir;
}

std::filesystem::path defaultAssetDir(std::string& error) {
#ifdef __ANDROID__
  return {};
#else
  char* raw = SDL_GetBasePath();
  if (!raw) {
    error = std::string("cannot tell where the program is to find its assets (") + SDL_GetError() +
            "); name the folder with --assets";
    return {};
  }
  const std::filesystem::path base(raw);
  SDL_free(raw);
  // Both are relative to the program's folder, so the tree can move as a whole.
  const std::filesystem::path candidates[] = {base / STARLANE_INSTALLED_ASSETS, base / STARLANE_BUILD_ASSETS};
  std::string looked;
  for (const auto& dir : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / "build.json", ec)) return dir.lexically_normal();
    looked += (looked.empty() ? "'" : " or '") + dir.lexically_normal().string() + "'";
  }
  error = "cannot find the game's assets (build.json) in " + looked + "; name the folder with --assets";
  return {};
#endif
}
