// The engine as game scripts see it: scene requests, time scale, input, the store, the player's
// choices and language, the log, quit and volume. Game code includes this face, never the engine itself.
#pragma once
#include <string>
#include <string_view>

#include "platform/input/input.hpp"
#include "platform/log.hpp"
#include "platform/preferences.hpp"
#include "platform/store/settings_store.hpp"
#include "platform/strings.hpp"

class ScriptHost {
 public:
  // Replaces the scene with build entry `buildIndex` at the end of the frame (the last asks wins).
  virtual void requestScene(int buildIndex) = 0;
  virtual float timeScale() const = 0;
  // 0 stops everything timed by frame time (physics included) and holds "Fire" released.
  virtual void setTimeScale(float s) = 0;
  // This step's real seconds, whatever the time scale: for animations that play while time stands.
  virtual float unscaledDeltaTime() const = 0;
  // The scene shown replaced another this run (a menu button, a restart): false for the first one,
  // which the player sees at once on start-up.
  virtual bool followsAnotherScene() const = 0;
  virtual const InputState& input() const = 0;
  virtual SettingsStore& store() = 0;
  // What the player chose in the settings screen.
  virtual Preferences& preferences() = 0;
  virtual const Preferences& preferences() const = 0;
  // The language shown (the player's setting, or the system's for 0), and setting it: the open
  // screen's table texts change at once.
  virtual i18n::Language language() const = 0;
  virtual void setLanguagePreference(int preference) = 0;
  // A table key, or a text built in English by code (one line or several), in the language shown.
  virtual std::string text(std::string_view key) const = 0;
  virtual std::string translate(std::string_view english) const = 0;
  virtual Log& log() = 0;
  virtual void quit() = 0;
  virtual float audioVolume() const = 0;
  virtual void setAudioVolume(float v) = 0;

 protected:
  ~ScriptHost() = default;
};
