#include "backends/sdl_core/sdl_locale.hpp"

#include <SDL.h>

#include <cstdlib>

#include "platform/strings.hpp"

namespace {

std::vector<std::string> fromSdl() {
  std::vector<std::string> out;
  if (SDL_Locale* list = SDL_GetPreferredLocales()) {
    for (const SDL_Locale* l = list; l->language; ++l)
      out.push_back(l->country ? std::string(l->language) + "_" + l->country : std::string(l->language));
    SDL_free(list);
  }
  return out;
}

std::vector<std::string> fromEnvironment() {
  return i18n::localesFromEnvironment([](const char* name) { return std::getenv(name); });
}

}  // namespace

std::vector<std::string> preferredLocales() {
#if defined(__linux__) && !defined(__ANDROID__)
  // A Linux desktop's language lives in the environment, read in gettext's order (LC_ALL, then
  // LANGUAGE before LANG); SDL reads only LANG then LANGUAGE, and so would pick en_US over a
  // LANGUAGE=es the player set on purpose.
  if (auto env = fromEnvironment(); !env.empty()) return env;
  return fromSdl();
#else
  // Phones and the other desktops keep the list in the system settings, which SDL asks.
  if (auto sdl = fromSdl(); !sdl.empty()) return sdl;
  return fromEnvironment();
#endif
}
