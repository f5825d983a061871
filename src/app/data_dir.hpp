// Where the game keeps its progress file when the command line names no folder.
#pragma once
#include <filesystem>
#include <string>

// The platform's per-user folder for this game (SDL_GetPrefPath("Starlane", "Starlane"), which also
// creates it). Empty with `error` set when the platform has none.
std::filesystem::path defaultDataDir(std::string& error);
