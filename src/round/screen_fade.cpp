/*
 * Fades a full-screen cover out: Start records the image's alpha, Update advances the clock, and
 * apply turns elapsed time into opacity.
 */
#include "round/screen_fade.hpp"

#include <algorithm>

#include "platform/script_host.hpp"

void ScreenFade::Start() {
  elapsed_ = 0.0f;
  if (const Object* o = scene().get(gameObject); o && o->ui) baseAlpha_ = o->ui->color.a;
  // Starting the clock at its end makes the apply below hide the cover at once.
  if (!eng().followsAnotherScene()) elapsed_ = duration;
  apply();
}

void ScreenFade::Update() {
  elapsed_ += eng().unscaledDeltaTime();
  apply();
}

void ScreenFade::apply() {
  const float t = duration > 0.0f ? std::clamp(elapsed_ / duration, 0.0f, 1.0f) : 1.0f;
  // Eases out: most of the new screen is already there after the first few frames.
  cover_ = (1.0f - t) * (1.0f - t);
  // Halfway through, cover_ is 0.25, so a base alpha of 0.8 is drawn at 0.2.
  if (Object* o = scene().get(gameObject); o && o->ui) o->ui->color.a = baseAlpha_ * cover_;
  if (t >= 1.0f) scene().setActive(gameObject, false);
}

void registerScreenFade(ScriptRegistry& registry) {
  STARLANE_SCRIPT(registry, ScreenFade).STARLANE_FIELD(ScreenFade, duration);
}
