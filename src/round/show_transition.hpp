// ShowTransition: a menu that eases into view once it is shown. The scene data gives the look it
// is shown with (a clear backdrop, its panel below the screen); from then on, over `duration`
// real seconds, the backdrop's image fades to `backdropAlpha` and the panel slides to
// `panelAnchorY`. The menu is active, and takes every press, from the frame it is shown: only its
// look changes, so whatever shows it still shows it at once, and what happened under it (a
// destruction effect) stays in view for a moment.
#pragma once
#include "platform/script.hpp"

class ShowTransition : public ScriptBase<ShowTransition> {
 public:
  float duration = 0.5f;
  ObjectRef panel;
  float panelAnchorY = 0.5f;
  float backdropAlpha = 0.8f;

  void Start() override;
  void Update() override;

  // How far the transition has come, from 0 (as shown) to 1 (at rest).
  float progress() const;

 private:
  float elapsed_ = 0.0f;
  float startAnchorY_ = 0.0f;
  float startAlpha_ = 0.0f;
  void apply(float slide, float fade) const;
};
