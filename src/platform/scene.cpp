#include "platform/scene.hpp"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/registry.hpp"
#include "platform/script.hpp"

Object::Object() = default;
Object::~Object() = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(Object&&) noexcept = default;

Scene::Scene() = default;
Scene::~Scene() = default;

ObjectRef Scene::create(std::string objName, ObjectRef parent) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  Slot& s = slots_[slot];
  s.obj = std::make_unique<Object>();
  s.obj->name = std::move(objName);
  ObjectRef ref{slot, s.gen};
  if (Object* p = get(parent)) {
    s.obj->transform.parent = parent;
    p->children.push_back(ref);
  }
  order_.push_back(ref);
  ++live_;
  return ref;
}

Object* Scene::get(ObjectRef ref) {
  if (ref.slot >= slots_.size()) return nullptr;
  Slot& s = slots_[ref.slot];
  return (s.gen == ref.gen && s.obj) ? s.obj.get() : nullptr;
}

const Object* Scene::get(ObjectRef ref) const {
  if (ref.slot >= slots_.size()) return nullptr;
  const Slot& s = slots_[ref.slot];
  return (s.gen == ref.gen && s.obj) ? s.obj.get() : nullptr;
}

bool Scene::activeInHierarchy(ObjectRef ref) const {
  const Object* o = get(ref);
  while (o) {
    if (!o->activeSelf || o->isTemplate) return false;
    if (!o->transform.parent.isSet()) return true;
    o = get(o->transform.parent);
  }
  return false;
}

void Scene::setActive(ObjectRef ref, bool active) {
  if (Object* o = get(ref)) o->activeSelf = active;
}

void Scene::markSubtree(ObjectRef ref) {
  Object* o = get(ref);
  if (!o || o->pendingRemoval) return;
  o->pendingRemoval = true;
  pendingRemove_.push_back(ref);
  for (ObjectRef c : o->children) markSubtree(c);
}

void Scene::remove(ObjectRef ref) { markSubtree(ref); }

size_t Scene::flushRemovals() {
  if (pendingRemove_.empty()) return 0;
  size_t freed = 0;
  std::vector<ObjectRef> doomed;
  doomed.swap(pendingRemove_);
  // Detach roots of removed subtrees from surviving parents.
  for (ObjectRef r : doomed) {
    Object* o = get(r);
    if (!o) continue;
    if (Object* p = get(o->transform.parent); p && !p->pendingRemoval) {
      auto& ch = p->children;
      ch.erase(std::remove(ch.begin(), ch.end(), r), ch.end());
    }
  }
  for (ObjectRef r : doomed) {
    if (r.slot >= slots_.size()) continue;
    Slot& s = slots_[r.slot];
    if (s.gen != r.gen || !s.obj) continue;
    s.obj.reset();
    ++s.gen;
    freeSlots_.push_back(r.slot);
    --live_;
    ++freed;
  }
  order_.erase(std::remove_if(order_.begin(), order_.end(), [this](ObjectRef r) { return get(r) == nullptr; }),
               order_.end());
  // Hand the buffer back so that the next frame's removals do not allocate it again.
  doomed.clear();
  if (pendingRemove_.empty()) pendingRemove_.swap(doomed);
  return freed;
}

std::vector<ObjectRef> Scene::roots() const {
  std::vector<ObjectRef> out;
  for (ObjectRef r : order_) {
    const Object* o = get(r);
    if (o && !o->transform.parent.isSet()) out.push_back(r);
  }
  return out;
}

ObjectRef Scene::findChild(ObjectRef parent, std::string_view childName) const {
  const Object* p = get(parent);
  if (!p) return {};
  for (ObjectRef c : p->children) {
    const Object* o = get(c);
    if (o && o->name == childName) return c;
  }
  return {};
}

ObjectRef Scene::findPath(std::string_view path) const {
  ObjectRef cur;
  size_t start = 0;
  bool first = true;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (first) {
      cur = {};
      for (ObjectRef r : order_) {
        const Object* o = get(r);
        if (o && !o->transform.parent.isSet() && o->name == part) {
          cur = r;
          break;
        }
      }
      first = false;
    } else {
      cur = findChild(cur, part);
    }
    if (!cur.isSet()) return {};
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return cur;
}

std::string Scene::pathOf(ObjectRef ref) const {
  const Object* o = get(ref);
  if (!o) return "<removed>";
  std::string p = o->name;
  while (const Object* parent = get(o->transform.parent)) {
    p = parent->name + "/" + p;
    o = parent;
  }
  return p;
}

WorldPose Scene::world(ObjectRef ref) const {
  const Object* o = get(ref);
  if (!o) return {};
  WorldPose w{o->transform.position, o->transform.rotation, o->transform.scale};
  const Object* p = get(o->transform.parent);
  while (p) {
    const Transform& t = p->transform;
    w.position = t.position + t.rotation * (t.scale * w.position);
    w.rotation = t.rotation * w.rotation;
    w.scale = t.scale * w.scale;
    p = get(t.parent);
  }
  return w;
}

glm::mat4 Scene::worldMatrix(ObjectRef ref) const {
  WorldPose w = world(ref);
  glm::mat4 m = glm::translate(glm::mat4(1.0f), w.position) * glm::mat4_cast(w.rotation);
  return glm::scale(m, w.scale);
}

void Scene::setWorldPosition(ObjectRef ref, const glm::vec3& pos) {
  Object* o = get(ref);
  if (!o) return;
  if (!o->transform.parent.isSet()) {
    o->transform.position = pos;
    return;
  }
  WorldPose pw = world(o->transform.parent);
  o->transform.position = (glm::inverse(pw.rotation) * (pos - pw.position)) / pw.scale;
}

void Scene::setWorldRotation(ObjectRef ref, const glm::quat& rot) {
  Object* o = get(ref);
  if (!o) return;
  if (!o->transform.parent.isSet()) {
    o->transform.rotation = rot;
    return;
  }
  WorldPose pw = world(o->transform.parent);
  o->transform.rotation = glm::normalize(glm::inverse(pw.rotation) * rot);
}

void Scene::translateOwn(ObjectRef ref, const glm::vec3& v) {
  if (!get(ref)) return;
  WorldPose w = world(ref);
  setWorldPosition(ref, w.position + w.rotation * v);
}

void Scene::rotateOwn(ObjectRef ref, const glm::vec3& axis, float degrees) {
  Object* o = get(ref);
  if (!o) return;
  o->transform.rotation = glm::normalize(o->transform.rotation * glm::angleAxis(glm::radians(degrees), axis));
}

void Scene::setParentKeepWorld(ObjectRef ref, ObjectRef parent) {
  Object* o = get(ref);
  if (!o) return;
  if (ref == parent) return;
  // Refuse cycles: a parent inside the object's own subtree.
  for (ObjectRef p = parent; get(p); p = get(p)->transform.parent)
    if (p == ref) return;
  WorldPose w = world(ref);
  if (Object* old = get(o->transform.parent)) {
    auto& ch = old->children;
    ch.erase(std::remove(ch.begin(), ch.end(), ref), ch.end());
  }
  Object* np = get(parent);
  o->transform.parent = np ? parent : ObjectRef{};
  if (np) np->children.push_back(ref);
  o->transform.scale = np ? w.scale / world(parent).scale : w.scale;
  setWorldRotation(ref, w.rotation);
  setWorldPosition(ref, w.position);
}

ObjectRef Scene::cloneSubtree(ObjectRef src, ObjectRef newParent,
                              std::vector<std::pair<ObjectRef, ObjectRef>>& map) {
  const Object* so = get(src);
  if (!so) return {};
  ObjectRef dst = create(so->name, newParent);
  map.push_back({src, dst});
  {
    Object* d = get(dst);
    so = get(src);  // slots may have moved
    d->tag = so->tag;
    d->activeSelf = so->activeSelf;
    d->transform.position = so->transform.position;
    d->transform.rotation = so->transform.rotation;
    d->transform.scale = so->transform.scale;
    d->renderer = so->renderer;
    d->collider = so->collider;
    d->body = so->body;
    d->ui = so->ui;
    d->sound = so->sound;
    d->camera = so->camera;
    for (const auto& s : so->scripts) {
      auto c = s->clone();
      c->gameObject = dst;
      c->started = false;
      d->scripts.push_back(std::move(c));
    }
  }
  std::vector<ObjectRef> kids = get(src)->children;
  for (ObjectRef c : kids) cloneSubtree(c, dst, map);
  return dst;
}

ObjectRef Scene::instantiate(ObjectRef source, const glm::vec3& pos, const glm::quat& rot) {
  if (!get(source)) return {};
  std::vector<std::pair<ObjectRef, ObjectRef>>& map = cloneMap_;
  map.clear();
  ObjectRef root = cloneSubtree(source, {}, map);
  Object* r = get(root);
  r->isTemplate = false;
  r->transform.position = pos;
  r->transform.rotation = rot;
  // Remap references that pointed into the copied subtree.
  auto remap = [&map](ObjectRef& ref) {
    for (auto& [from, to] : map)
      if (ref == from) {
        ref = to;
        return;
      }
  };
  for (auto& [from, to] : map) {
    Object* o = get(to);
    if (o->ui) remap(o->ui->buttonTarget);
    for (auto& s : o->scripts) {
      if (!s->type) continue;
      for (const auto& f : s->type->fields)
        if (f.kind == FieldKind::Object) remap(*static_cast<ObjectRef*>(f.address(*s)));
    }
  }
  return root;
}
