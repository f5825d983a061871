// The player's own choices from the settings screen, read by the scripts and the renderer. The game
// loads them from the store's preferences table and saves them there; these defaults are what a
// first start shows. Progress is kept apart: erasing it leaves these as they are.
#pragma once
#include <optional>
#include <string_view>

struct Preferences {
  bool colourAssist = true;       // a symbol per colour besides its hue
  bool leftHanded = false;        // joystick and Fire swap sides
  bool floatingJoystick = false;  // the joystick appears where the thumb lands
  bool reducedMotion = false;     // no camera shake, shorter and plainer transitions
  int language = 0;               // 0 follows the system's locales; 1.. picks a string table
  bool operator==(const Preferences&) const = default;
};

// One preference by its key in the store's preferences table ("leftHanded", "language", ...), for
// the settings rows: its value (nullopt for a key that is not one), how many choices it has (2 for
// a switch, 0 for a key that is not one), and setting it (a value out of range is ignored).
std::optional<int> preferenceValue(const Preferences& prefs, std::string_view key);
int preferenceChoices(std::string_view key);
void setPreferenceValue(Preferences& prefs, std::string_view key, int value);
