// The program's entry. Through SDL_main: on a phone SDL's Java glue starts the game by calling
// SDL_main in the native library, which SDL_main.h makes of this main.
#include <SDL_main.h>

#include "app/cli.hpp"

int main(int argc, char** argv) {
  // On the desktop nothing of SDL's ran before main; where SDL's glue called us this is harmless.
  SDL_SetMainReady();
  return starlaneMain(argc, argv);
}
