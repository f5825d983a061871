// The program's entry: parses the command line and runs the game headless or in a window.
#pragma once
#include <optional>
#include <string>

#include "app/run_options.hpp"

class Game;

// Runs the game in a window until quit and returns the exit code; a build without a window passes
// none, and then only --headless runs.
using WindowRunner = int (*)(Game& game);

int starlaneMain(int argc, char** argv, WindowRunner runWindow);

// What the command line asks for before anything runs.
struct CliOutcome {
  std::optional<int> exitCode;  // set: stop now with this code (help, version, bad arguments)
  std::string out;              // text for standard output (help, version)
  std::string err;              // one-line message for standard error (bad arguments)
};

// Fills `options` from the arguments. Values are checked here, except a --scene or --round index
// against the build list, which is read later.
CliOutcome parseCommandLine(int argc, const char* const* argv, RunOptions& options);
