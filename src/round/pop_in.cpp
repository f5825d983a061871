#include "round/pop_in.hpp"

#include <algorithm>
#include <cmath>

#include "platform/script_host.hpp"

void PopIn::Start() {
  if (const Object* o = scene().get(gameObject); o && o->ui) size_ = o->ui->rect.size;
  elapsed_ = 0.0f;
  apply();
}

void PopIn::Update() {
  elapsed_ += eng().unscaledDeltaTime();
  apply();
}

void PopIn::apply() {
  const float t = duration > 0.0f ? std::clamp(elapsed_ / duration, 0.0f, 1.0f) : 1.0f;
  current_ = eng().preferences().reducedMotion ? 1.0f : 1.0f + (scale - 1.0f) * (1.0f - t) * (1.0f - t);
  // Sizes in steps of 4 layout units: each size drawn bakes its glyphs once, so a pop at any frame
  // rate draws from the same few atlases.
  const glm::vec2 s = glm::round(size_ * current_ / 4.0f) * 4.0f;
  if (Object* o = scene().get(gameObject); o && o->ui) o->ui->rect.size = s;
}
