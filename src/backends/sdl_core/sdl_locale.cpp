#include "backends/sdl_core/sdl_locale.hpp"

#include <SDL.h>

#include <cstdlib>

#include "platform/strings.hpp"

std::vector<std::string> preferredLocales() {
  std::vector<std::string> out;
  if (SDL_Locale* list = SDL_GetPreferredLocales()) {
    for (const SDL_Locale* l = list; l->language; ++l)
      out.push_back(l->country ? std::string(l->language) + "_" + l->country : std::string(l->language));
    SDL_free(list);
  }
  if (out.empty()) out = i18n::localesFromEnvironment([](const char* name) { return std::getenv(name); });
  return out;
}
