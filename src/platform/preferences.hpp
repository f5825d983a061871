// The player's own choices from the settings screen, read by the scripts and the renderer. The game
// loads them from the store's preferences table and saves them there; these defaults are what a
// first start shows. Progress is kept apart: erasing it leaves these as they are.
#pragma once

struct Preferences {
  bool colourAssist = true;       // a symbol per colour besides its hue
  bool leftHanded = false;        // joystick and Fire swap sides
  bool floatingJoystick = false;  // the joystick appears where the thumb lands
  bool reducedMotion = false;     // no camera shake, shorter and plainer transitions
  int language = 0;               // 0 follows the system's locales; 1.. picks a string table
  bool operator==(const Preferences&) const = default;
};
