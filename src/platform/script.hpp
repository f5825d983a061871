// Base of every game script: the engine-called steps and the small platform API scripts use.
#pragma once
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/handle.hpp"
#include "platform/scene.hpp"

class Engine;
class ScriptHost;
struct ScriptType;

// A string field that may hold no string at all (distinct from the empty string).
using OptString = std::optional<std::string>;

// A material reference set by scene data; empty name means unset.
struct MaterialRef {
  std::string name;
  bool isSet() const { return !name.empty(); }
};

class Script {
 public:
  virtual ~Script() = default;
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnTriggerEnter(ObjectRef other) {}
  virtual void OnTriggerExit(ObjectRef other) {}
  virtual void OnCollisionEnter(ObjectRef other) {}
  // Called once when the scene is loaded, for every script whether its object is shown or not,
  // before any Start: a spawner reserves room for the most copies it can have alive at once.
  virtual void Prepare() {}
  virtual std::unique_ptr<Script> clone() const = 0;
  // Turns this script into a fresh copy of `source` (same type) in place, reusing the room its
  // strings and vectors already hold; false when the types differ or cannot be assigned.
  virtual bool assignFrom(const Script& source) {
    (void)source;
    return false;
  }

  // Set by the engine when the script joins a scene.
  Engine* engine = nullptr;
  ObjectRef gameObject;
  const ScriptType* type = nullptr;
  bool started = false;
  // False when the class has no per-frame step of its own (from `type`, when the script joins a
  // scene): the per-frame pass then leaves it alone. Kept beside `started`, which is read with it.
  bool perFrame = true;

 protected:
  // The engine calls game code may make (scene requests, time, input, store, log).
  ScriptHost& eng() const;
  Scene& scene() const;
  // Show or hide a configured object; unset throws the null-reference error, removed does nothing.
  void SetActive(const ObjectRef& field, bool active) const;
  // Set the text of a configured text label.
  void SetText(const ObjectRef& field, const std::string& text) const;
  // Remove an object at the end of the frame, or after a delay in scaled seconds.
  void Destroy(ObjectRef ref, float delay = 0.0f) const;
  // Copy a configured template at a world pose, with no parent.
  ObjectRef Instantiate(const ObjectRef& field, const glm::vec3& pos, const glm::quat& rot) const;
  // Keeps room for `count` copies of a configured template alive at once (their objects, scripts
  // and bodies), so that spawning them in play allocates nothing.
  void ReserveCopies(const ObjectRef& field, size_t count) const;
  // World pose of a configured transform reference.
  glm::vec3 WorldPosition(const ObjectRef& field) const;
  glm::quat WorldRotation(const ObjectRef& field) const;
  // Moves a configured transform by a vector in its own axes.
  void TranslateOwn(const ObjectRef& field, const glm::vec3& v) const;
  void RotateOwn(const ObjectRef& field, const glm::vec3& axis, float degrees) const;
  void SetParent(ObjectRef child, ObjectRef parent) const;
  // The tag of another object of a contact.
  const std::string& TagOf(ObjectRef other) const;
  // Replaces the material of the renderer on this script's own object.
  void SetOwnMaterial(const MaterialRef& material) const;
  float DeltaTime() const;
  // Schedules a call of a registered method of this script by name.
  void InvokeRepeating(const std::string& method, float firstDelay, float interval);
  // Throws the null-reference error for `field` when it is unset.
  void Require(const ObjectRef& field) const;
};

// CRTP helper giving each script its copy operation for template instantiation.
template <class T>
class ScriptBase : public Script {
 public:
  std::unique_ptr<Script> clone() const override { return std::make_unique<T>(static_cast<const T&>(*this)); }
  bool assignFrom(const Script& source) override {
    if constexpr (std::is_copy_assignable_v<T>) {
      if (typeid(source) != typeid(T)) return false;
      static_cast<T&>(*this) = static_cast<const T&>(source);
      return true;
    } else {
      return false;
    }
  }
};
