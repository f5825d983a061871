// The program's messages go through SDL_Log: on a phone they reach the system log (logcat), on the
// desktop they are written to standard error as plain lines, exactly as given.
#pragma once
#include <string>

#include "platform/log.hpp"

// Routes every Log's echo through SDL_Log and, on the desktop, sets SDL's output to plain lines on
// standard error. Safe to call more than once.
void routeLogsThroughSdl();

// One line through SDL_Log at `level`'s priority.
void sdlLogLine(LogLevel level, const std::string& line);
