// What the command line asks the program to do.
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ui/ui_layout.hpp"

struct RunOptions {
  std::filesystem::path assetRoot;  // folder with build.json, scenes/, templates/, fonts/
  std::filesystem::path dataDir;    // folder of progress.db; empty: the platform's default
  bool headless = false;
  std::optional<long> frames;     // stop after this many frames
  std::optional<int> scene;       // open this build index instead of the menu
  std::optional<int> roundLevel;  // --round L-R: launch as the menu button does
  std::optional<int> roundNumber;
  bool autoplay = false;
  bool thumb = false;  // --thumb: the autopilot steers with the on-screen joystick
  std::string recordFile;
  std::string inputFile;
  std::string screenshotFile;
  bool fullscreen = false;
  bool gles = false;  // ask for an OpenGL ES 3.0 context, as on phones
  int width = 540;
  int height = 960;
  // --dpi: the screen's density (a phone's, for tests and screenshots); without it the display's
  // own, as the platform reports it. Given, the screen counts as a phone's.
  std::optional<float> dpi;
  // --safe-area in dp; without it a phone's status and gesture bars, none on a desktop window.
  std::optional<ui::Insets> safeArea;
  float fixedStep = 1.0f / 60.0f;  // headless frame time
};
