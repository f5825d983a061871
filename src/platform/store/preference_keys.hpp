// The player's preferences as the store keeps them: one integer per key in the preferences table,
// read back with a default for anything absent, unreadable or out of range.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log.hpp"
#include "platform/preferences.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/strings.hpp"

// Choices of the language row: 0 follows the system's locales, then one per string table.
inline constexpr int kLanguageChoices = i18n::kLanguageCount + 1;

// The keys of the preferences table, in the order the settings screen lists them.
const std::vector<std::string>& preferenceKeys();
// The stored preferences; each key that is absent keeps its default, and each that is unreadable
// or out of range keeps it too, with a warning naming the key and the value found.
Preferences readPreferences(const SettingsStore& store, Log& log);
// Writes every preference (the store skips values it already holds).
void writePreferences(SettingsStore& store, const Preferences& prefs);
