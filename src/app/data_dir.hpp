// Where the game keeps its progress file, and where it finds its assets, when the command line
// names no folder.
#pragma once
#include <filesystem>
#include <string>

// The platform's per-user folder for this game (SDL_GetPrefPath("Starlane", "Starlane"), which also
// creates it). Empty with `error` set when the platform has none.
std::filesystem::path defaultDataDir(std::string& error);

// The game's assets beside the program: the installed data folder (../share/starlane from the
// program's folder, as installed) or the build's assets folder, whichever holds build.json. Found
// from where the program is (SDL_GetBasePath), never from where it was built. Empty on a phone,
// where paths name files inside the app package. Empty with `error` set when neither is there.
std::filesystem::path defaultAssetDir(std::string& error);
