// A box collider built in code: static unless `body` is given (then of that type, mass 0.2), a
// trigger when asked. The physics suites and the physics benchmark lay out their courses with it.
#pragma once
#include <optional>
#include <string>

#include "platform/scene.hpp"

namespace testsupport {

inline ObjectRef addBox(Scene& scene, const std::string& name, glm::vec3 pos, glm::vec3 size, bool trigger = false,
                        std::optional<BodyType> body = std::nullopt, ObjectRef parent = {}) {
  ObjectRef r = scene.create(name, parent);
  Object& o = *scene.get(r);
  o.transform.position = pos;
  o.collider = ColliderComp{};
  o.collider->size = size;
  o.collider->trigger = trigger;
  if (body) {
    o.body = BodyComp{};
    o.body->type = *body;
    o.body->mass = 0.2f;
  }
  return r;
}

}  // namespace testsupport
