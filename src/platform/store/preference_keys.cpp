/*
 * Ties each preference key to its field in Preferences through one table, kKeys, which the
 * lookups, the key list, the reading and the writing all go through. A new preference therefore
 * needs one new row, and the row order is the order preferenceKeys() gives. Values pass as
 * integers, with switches as 0 or 1.
 */
#include "platform/store/preference_keys.hpp"

#include <algorithm>

namespace {

// The accessors are plain function pointers, so the lambdas in the table must capture nothing.
struct KeyDesc {
  const char* key;
  int maxValue;  // values run from 0 to this
  int (*get)(const Preferences&);
  void (*set)(Preferences&, int);
};

constexpr KeyDesc kKeys[] = {
    {"colourAssist", 1, [](const Preferences& p) { return int(p.colourAssist); },
     [](Preferences& p, int v) { p.colourAssist = v != 0; }},
    {"leftHanded", 1, [](const Preferences& p) { return int(p.leftHanded); },
     [](Preferences& p, int v) { p.leftHanded = v != 0; }},
    {"floatingJoystick", 1, [](const Preferences& p) { return int(p.floatingJoystick); },
     [](Preferences& p, int v) { p.floatingJoystick = v != 0; }},
    {"reducedMotion", 1, [](const Preferences& p) { return int(p.reducedMotion); },
     [](Preferences& p, int v) { p.reducedMotion = v != 0; }},
    {"language", kLanguageChoices - 1, [](const Preferences& p) { return p.language; },
     [](Preferences& p, int v) { p.language = v; }},
};

const KeyDesc* find(std::string_view key) {
  for (const KeyDesc& d : kKeys)
    if (key == d.key) return &d;
  return nullptr;
}

}  // namespace

std::optional<int> preferenceValue(const Preferences& prefs, std::string_view key) {
  const KeyDesc* d = find(key);
  return d ? std::optional<int>(d->get(prefs)) : std::nullopt;
}

// The range starts at 0, so a switch with maxValue 1 has 2 choices; an unknown key has 0.
int preferenceChoices(std::string_view key) {
  const KeyDesc* d = find(key);
  return d ? d->maxValue + 1 : 0;
}

// An unknown key or a value out of range changes nothing and reports nothing. Without the range
// check a switch given 2 would turn on.
void setPreferenceValue(Preferences& prefs, std::string_view key, int value) {
  if (const KeyDesc* d = find(key); d && value >= 0 && value <= d->maxValue) d->set(prefs, value);
}

const std::vector<std::string>& preferenceKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const KeyDesc& d : kKeys) out.emplace_back(d.key);
    return out;
  }();
  return keys;
}

Preferences readPreferences(const SettingsStore& store, Log& log) {
  Preferences prefs;
  const Preferences defaults;
  const auto unreadable = store.unreadablePreferences();
  for (const KeyDesc& d : kKeys) {
    // No `continue` is needed: the store reports such a key as absent, so the lookup below skips
    // it and the default stays.
    if (std::find(unreadable.begin(), unreadable.end(), d.key) != unreadable.end())
      log.warn(std::string("preference \"") + d.key +
               "\" holds a value that is not a 32-bit integer; using its default " + std::to_string(d.get(defaults)));
    const auto v = store.preference(d.key);
    if (!v) continue;
    // A switch stored as 2 is above its maxValue of 1, so it is logged and keeps its default; the
    // other keys are still read.
    if (*v < 0 || *v > d.maxValue) {
      log.warn(std::string("preference \"") + d.key + "\" holds " + std::to_string(*v) + ", outside 0 to " +
               std::to_string(d.maxValue) + "; using its default " + std::to_string(d.get(defaults)));
      continue;
    }
    d.set(prefs, *v);
  }
  return prefs;
}

void writePreferences(SettingsStore& store, const Preferences& prefs) {
  // Defaults are written too, so a value rejected on reading is replaced here. The change lasts
  // only once the store commits.
  for (const KeyDesc& d : kKeys) store.setPreference(d.key, d.get(prefs));
}
