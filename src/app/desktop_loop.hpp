// The desktop run loop: an SDL2 window with a GL context, device input, sound, and the frames.
#pragma once

class Game;

// Runs the game in a window until quit; returns the process exit code.
int runDesktop(Game& game);
