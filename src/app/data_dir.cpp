#include "app/data_dir.hpp"

#include <SDL_error.h>
#include <SDL_filesystem.h>
#include <SDL_stdinc.h>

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
