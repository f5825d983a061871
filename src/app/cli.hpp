// The program's entry: parses the command line and runs the game headless or in a window.
#pragma once

int starlaneMain(int argc, char** argv);
