/*
 * Gives scripts their calls into the engine and the current scene, checking references that scene
 * data may have left empty. Each call goes through `engine`, so none works before the script has
 * joined a scene. An unset reference and a removed object are separate cases: Require catches only
 * the first, and each method decides for itself what the second means.
 */
#include "platform/script.hpp"

#include "platform/engine.hpp"
#include "platform/errors.hpp"

// The conversion to the base needs the full Engine type, which the header only forward-declares.
ScriptHost& Script::eng() const { return *engine; }
Scene& Script::scene() const { return engine->scene(); }

void Script::Require(const ObjectRef& field) const {
  if (!field.isSet()) throw NullReferenceError(&field, "reference not set");
}

void Script::SetActive(const ObjectRef& field, bool active) const {
  Require(field);
  scene().setActive(field, active);
}

void Script::SetText(const ObjectRef& field, const std::string& text) const {
  Require(field);
  Object* o = scene().get(field);
  // A label removed during play is skipped quietly, while a live object without one throws, since
  // the field then points at the wrong kind of object.
  if (!o) return;
  if (!o->ui || !o->ui->hasText) throw NullReferenceError(&field, "object has no text label");
  if (o->ui->text != text) o->ui->text = text;
  // Written by the script now, so a change of language leaves it alone.
  if (!o->ui->textKey.empty()) o->ui->textKey.clear();
}

void Script::Destroy(ObjectRef ref, float delay) const { engine->destroy(ref, delay); }

ObjectRef Script::Instantiate(const ObjectRef& field, const glm::vec3& pos, const glm::quat& rot) const {
  // Unset and removed give the same error here, because neither leaves anything to copy.
  if (!field.isSet() || !scene().alive(field)) throw PlatformError("the object to copy is missing");
  return engine->instantiate(field, pos, rot);
}

void Script::ReserveCopies(const ObjectRef& field, size_t count) const {
  // A missing template is passed over, as this only makes room; Instantiate throws if a copy is
  // then asked for.
  if (field.isSet() && scene().alive(field)) engine->reserveCopies(field, count);
}

glm::vec3 Script::WorldPosition(const ObjectRef& field) const {
  Require(field);
  // A pose must be returned, so a removed object cannot be skipped as in SetText.
  if (!scene().alive(field)) throw NullReferenceError(&field, "object has been removed");
  return scene().world(field).position;
}

glm::quat Script::WorldRotation(const ObjectRef& field) const {
  Require(field);
  if (!scene().alive(field)) throw NullReferenceError(&field, "object has been removed");
  return scene().world(field).rotation;
}

void Script::TranslateOwn(const ObjectRef& field, const glm::vec3& v) const {
  Require(field);
  scene().translateOwn(field, v);
}

void Script::RotateOwn(const ObjectRef& field, const glm::vec3& axis, float degrees) const {
  Require(field);
  scene().rotateOwn(field, axis, degrees);
}

void Script::SetParent(ObjectRef child, ObjectRef parent) const { scene().setParentKeepWorld(child, parent); }

// The reference points into the scene's object, so copy the tag if it must outlast that object.
const std::string& Script::TagOf(ObjectRef other) const {
  const Object* o = scene().get(other);
  if (!o) throw NullReferenceError(nullptr, "the other object of the contact is missing");
  return o->tag;
}

void Script::SetOwnMaterial(const MaterialRef& material) const {
  Object* o = scene().get(gameObject);
  if (!o || !o->renderer) throw NullReferenceError(nullptr, "no renderer on the object");
  o->renderer->material = material.name;
}

float Script::DeltaTime() const { return engine->deltaTime(); }

void Script::InvokeRepeating(const std::string& method, float firstDelay, float interval) {
  engine->invokeRepeating(this, method, firstDelay, interval);
}
