// The player's preferences as the store keeps them: one integer per key in the preferences table,
// read back with a default for anything absent, unreadable or out of range.
#pragma once
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "platform/preferences.hpp"
#include "platform/store/settings_store.hpp"

// Choices of the language row: 0 follows the system's locales, then English, Deutsch, Español.
inline constexpr int kLanguageChoices = 4;

// The keys of the preferences table, in the order the settings screen lists them.
const std::vector<std::string>& preferenceKeys();
// The stored preferences; each key that is absent keeps its default, and each that is unreadable
// or out of range keeps it too, with a warning naming the key and the value found.
Preferences readPreferences(const SettingsStore& store, Log& log);
// Writes every preference (the store skips values it already holds).
void writePreferences(SettingsStore& store, const Preferences& prefs);
