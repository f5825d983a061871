// The program's entry. Through SDL_main: on a phone SDL's Java glue starts the game by calling
// SDL_main in the native library, which SDL_main.h makes of this main.
#include <SDL_main.h>

#include "app/cli.hpp"
#ifndef STARLANE_HEADLESS_ONLY
#include "app/window/desktop_loop.hpp"
#endif

int main(int argc, char** argv) {
  // On the desktop nothing of SDL's ran before main; where SDL's glue called us this is harmless.
  SDL_SetMainReady();
#ifdef STARLANE_HEADLESS_ONLY
  return starlaneMain(argc, argv, nullptr);
#else
  return starlaneMain(argc, argv, runDesktop);
#endif
}
