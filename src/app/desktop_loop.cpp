#include "app/desktop_loop.hpp"

#include <cstdio>

#include "app/game.hpp"

// Replaced by the SDL2 loop; until then a windowed run says plainly that it cannot open a window.
int runDesktop(Game&) {
  std::fprintf(stderr, "starlane: the window is not available in this build yet; use --headless\n");
  return 1;
}
