// The desktop run loop: an SDL2 window with a GL context, device input, sound, and the frames.
#pragma once
#include <functional>

class Game;

// Calls around each frame of the window loop, numbered from 1: tests and tools push SDL events
// before a frame and look at the engine after it. A displayed frame runs as many simulation
// steps as its time asks for (none, one or several).
struct DesktopHooks {
  std::function<void(long frame)> beforeFrame;
  std::function<void(long frame)> afterFrame;
  // When set, the seconds displayed frame `frame` stands for, in place of the real clock: a
  // steady or a jittered display, whatever the machine's speed.
  std::function<double(long frame)> frameTime;
};

// Runs the game in a window until quit; returns the process exit code.
int runDesktop(Game& game);
int runDesktop(Game& game, const DesktopHooks& hooks);
