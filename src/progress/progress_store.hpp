// Maps the stored part of the progress table to the settings store: load, save-all and reset, each
// over the 122 keys in their fixed order.
#pragma once
#include <string>
#include <vector>

#include "platform/store/settings_store.hpp"

namespace progress {

// The 122 keys in key order: "starnumber", "Level", then per round its count and three flags.
const std::vector<std::string>& storedKeys();

// Reads every key in key order; a missing key keeps the value in memory (star flags included).
void load(SettingsStore& store);
// Writes every key: "Level" first, then "starnumber", then the rounds in key order.
void saveAll(SettingsStore& store);
// Deletes every key in key order. The caller decides what happens to the values in memory.
void reset(SettingsStore& store);
// Zeroes the stored values held in memory and the won flags (what an erase of progress means).
void clearStoredValuesInMemory();

}  // namespace progress
