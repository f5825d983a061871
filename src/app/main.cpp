#include "app/cli.hpp"

int main(int argc, char** argv) { return starlaneMain(argc, argv); }
