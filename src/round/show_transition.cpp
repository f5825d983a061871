#include "round/show_transition.hpp"

#include <algorithm>

#include "platform/script_host.hpp"

void ShowTransition::Start() {
  elapsed_ = 0.0f;
  if (const Object* p = scene().get(panel); p && p->ui) startAnchorY_ = p->ui->rect.anchorMin.y;
  if (const Object* o = scene().get(gameObject); o && o->ui) startAlpha_ = o->ui->color.a;
}

void ShowTransition::Update() {
  // Real time: a menu that comes up while the game is paused still arrives.
  elapsed_ += eng().unscaledDeltaTime();
  const float t = progress();
  // Eases in and out: the first moments leave what is under the menu in plain view. Under reduced
  // motion the panel stands at its place at once and only the backdrop fades in.
  const float eased = t * t * (3.0f - 2.0f * t);
  apply(eng().preferences().reducedMotion ? 1.0f : eased, eased);
}

float ShowTransition::progress() const {
  if (duration <= 0.0f) return 1.0f;
  return std::clamp(elapsed_ / duration, 0.0f, 1.0f);
}

void ShowTransition::apply(float slide, float fade) const {
  if (Object* p = scene().get(panel); p && p->ui) {
    UiRect& r = p->ui->rect;
    const float y = startAnchorY_ + (panelAnchorY - startAnchorY_) * slide;
    const float span = r.anchorMax.y - r.anchorMin.y;
    r.anchorMin.y = y;
    r.anchorMax.y = y + span;
  }
  if (Object* o = scene().get(gameObject); o && o->ui)
    o->ui->color.a = startAlpha_ + (backdropAlpha - startAlpha_) * fade;
}
