#include "round/rider_turn.hpp"

#include <algorithm>
#include <cmath>

void RiderTurn::Start() {
  if (const Object* self = scene().get(gameObject)) rest_ = self->transform.rotation;
}

float RiderTurn::angleAt(float distance) const {
  if (!(reach > 0.0f)) return 0.0f;
  return degrees * std::max(0.0f, 1.0f - distance / reach);
}

void RiderTurn::OnTriggerEnter(ObjectRef other) {
  if (TagOf(other) == "Player") rider_ = other;
}

void RiderTurn::OnTriggerExit(ObjectRef other) {
  if (other == rider_) rider_ = {};
}

void RiderTurn::Update() {
  Object* self = scene().get(gameObject);
  if (!self) return;
  float angle = 0.0f;
  // Only a rider still carried by this platform turns it; one that left or was taken off by
  // another platform lets it come to rest.
  if (const Object* ball = scene().get(rider_); ball && ball->transform.parent == gameObject) {
    const glm::vec3 me = scene().world(gameObject).position;
    const glm::vec3 at = scene().world(rider_).position;
    angle = angleAt(std::hypot(at.x - me.x, at.z - me.z));
  }
  // Set, not added: the pose at rest is exact, so no error builds up over many rides.
  self->transform.rotation = glm::normalize(rest_ * glm::angleAxis(glm::radians(angle), glm::vec3(0.0f, 1.0f, 0.0f)));
}
