// PreferenceRow: one row of the settings screen. Its button steps the preference it names to its
// next choice (a switch flips; the language row goes round its choices), and every frame the row
// shows the choice the engine holds, which the engine saves at the end of the frame that changed it.
#pragma once
#include "platform/script.hpp"

class PreferenceRow : public ScriptBase<PreferenceRow> {
 public:
  OptString preference;  // a key of the preferences table: "leftHanded", "language", ...
  ObjectRef choices;     // one child per choice, in value order (a switch: off, then on)

  void Update() override;
  void Toggle();
};
