/*
 * Each call looks the preference up by key and keeps no copy, so step and redraw meet only in the
 * engine's preferences.
 */
#include "menu/preference_row.hpp"

#include <stdexcept>

#include "platform/script_host.hpp"

namespace {

int valueOf(const Preferences& prefs, const OptString& key) {
  const auto v = key ? preferenceValue(prefs, *key) : std::nullopt;
  if (!v) throw std::invalid_argument("no preference named \"" + key.value_or("") + "\"");
  return *v;
}

}  // namespace

void PreferenceRow::Update() {
  const int v = valueOf(eng().preferences(), preference);
  Require(choices);
  const Object* row = scene().get(choices);
  if (!row) return;
  for (size_t i = 0; i < row->children.size(); ++i) SetActive(row->children[i], static_cast<int>(i) == v);
}

void PreferenceRow::Toggle() {
  Preferences& prefs = eng().preferences();
  const int v = valueOf(prefs, preference);
  // valueOf has already thrown on an unset key. The remainder wraps: with 3 choices, 2 gives (2 +
  // 1) % 3 = 0.
  setPreferenceValue(prefs, *preference, (v + 1) % preferenceChoices(*preference));
}
