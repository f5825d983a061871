// ScreenFade: a scene that replaces another comes in from dark over `duration` real seconds, so a
// menu button or a restart does not cut straight to the next screen. The first scene of a run is
// shown at once: start-up stays instant. The element it sits on (a full-screen image that takes no
// hits) is hidden when the fade is over, so it costs nothing afterwards.
#pragma once
#include "platform/registry.hpp"
#include "platform/script.hpp"

class ScreenFade : public ScriptBase<ScreenFade> {
 public:
  float duration = 0.25f;

  void Start() override;
  void Update() override;

  // The cover's opacity drawn in this frame, from 1 (dark) to 0 (gone).
  float cover() const { return cover_; }

 private:
  float elapsed_ = 0.0f;
  float cover_ = 0.0f;
  float baseAlpha_ = 1.0f;
  void apply();
};

// The menu and the round's HUD both wear it, so each set of scripts registers it.
void registerScreenFade(ScriptRegistry& registry);
