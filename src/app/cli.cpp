#include "app/cli.hpp"

#include <cstdio>

int starlaneMain(int argc, char** argv) {
  std::puts("starlane " STARLANE_VERSION);
  return 0;
}
