#include "platform/scene.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <iterator>
#include <typeinfo>

#include "platform/registry.hpp"
#include "platform/script.hpp"

Object::Object() = default;
Object::~Object() = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(Object&&) noexcept = default;

// Each scene's structure count starts in a range of its own, so that a list keyed on a scene's
// address and count is never taken for that of a later scene made at the same address.
Scene::Scene() {
  static std::atomic<uint64_t> scenesMade{0};
  structure_ = (scenesMade.fetch_add(1) + 1) << 32;
}
Scene::~Scene() = default;

ObjectRef Scene::acquire(ObjectRef parent, ObjectRef copiedFrom) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  Slot& s = slots_[slot];
  // A copy takes a free copy of the same source, else one of a source shaped alike (a spare from
  // the scene before), else a new object: a free object of another kind is not converted, since
  // that would leave its own kind short next time and allocate room for the scripts it lacks.
  // A plain new object takes the last freed.
  size_t pick = freeObjects_.size();
  if (const Object* src = get(copiedFrom)) {
    const size_t key = shapeKey(*src);
    for (size_t i = freeObjects_.size(); i-- > 0;) {
      if (freeObjects_[i].copiedFrom == copiedFrom) {
        pick = i;
        break;
      }
      if (pick == freeObjects_.size() && freeObjects_[i].sourceKey == key) pick = i;
    }
  } else if (!freeObjects_.empty()) {
    pick = freeObjects_.size() - 1;
  }
  if (pick < freeObjects_.size()) {
    std::swap(freeObjects_[pick], freeObjects_.back());
    s.obj = std::move(freeObjects_.back().obj);
    freeObjects_.pop_back();
  } else {
    s.obj = std::make_unique<Object>();
  }
  s.copiedFrom = copiedFrom;
  ObjectRef ref{slot, s.gen};
  s.obj->transform.parent = {};
  if (Object* p = get(parent)) {
    s.obj->transform.parent = parent;
    p->children.push_back(ref);
  }
  order_.push_back(ref);
  ++live_;
  ++structure_;
  return ref;
}

ObjectRef Scene::create(std::string objName, ObjectRef parent) {
  ObjectRef ref = acquire(parent, {});
  Object& o = *get(ref);
  for (auto& sc : o.scripts) poolScript(std::move(sc));
  const ObjectRef p = o.transform.parent;
  // A reused object starts over exactly as a new one would.
  o = Object{};
  o.name = std::move(objName);
  o.transform.parent = p;
  return ref;
}

void Scene::poolScript(std::unique_ptr<Script> script) {
  if (!script) return;
  const std::type_index t(typeid(*script));
  auto it = freePoolOf(t);
  if (it == freeScripts_.end()) {
    if (freeScripts_.empty()) freeScripts_.reserve(32);
    freeScripts_.emplace_back(t, std::vector<std::unique_ptr<Script>>{});
    it = std::prev(freeScripts_.end());
    it->second.reserve(64);
  }
  it->second.push_back(std::move(script));
}

void Scene::recycle(Slot& slot) {
  slot.obj->children.clear();
  // One free object per free slot: the list never outgrows the slot table, so it grows with it.
  if (freeObjects_.capacity() <= freeObjects_.size()) freeObjects_.reserve(slots_.capacity());
  const Object* src = get(slot.copiedFrom);
  freeObjects_.push_back({slot.copiedFrom, std::move(slot.obj), slot.copiedFrom.isSet(), src ? shapeKey(*src) : 0});
  slot.copiedFrom = {};
}

auto Scene::freePoolOf(const std::type_index& type) -> decltype(freeScripts_)::iterator {
  return std::find_if(freeScripts_.begin(), freeScripts_.end(), [&type](const auto& e) { return e.first == type; });
}

std::unique_ptr<Script> Scene::copyScript(const Script& source) {
  if (auto it = freePoolOf(typeid(source)); it != freeScripts_.end() && !it->second.empty()) {
    std::unique_ptr<Script> s = std::move(it->second.back());
    it->second.pop_back();
    if (s->assignFrom(source)) return s;
  }
  return source.clone();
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
    recycle(s);
    ++s.gen;
    freeSlots_.push_back(r.slot);
    --live_;
    ++freed;
  }
  order_.erase(std::remove_if(order_.begin(), order_.end(), [this](ObjectRef r) { return get(r) == nullptr; }),
               order_.end());
  if (freed) ++structure_;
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
    std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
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

ObjectRef Scene::cloneSubtree(ObjectRef src, ObjectRef newParent, std::vector<std::pair<ObjectRef, ObjectRef>>& map) {
  if (!get(src)) return {};
  // The copy may be a reused object: every field is set here, keeping the room its strings and
  // vectors already have.
  ObjectRef dst = acquire(newParent, src);
  map.push_back({src, dst});
  {
    Object* d = get(dst);
    const Object* so = get(src);
    const ObjectRef parent = d->transform.parent;
    static_cast<ObjectFields&>(*d) = static_cast<const ObjectFields&>(*so);
    d->transform.parent = parent;
    d->pendingRemoval = false;
    d->isTemplate = false;
    d->wasActive = false;
    d->children.clear();
    d->children.reserve(so->children.size() + 2);  // room for riders, as every scene object has
    // Scripts kept on a reused object are assigned in place when their type matches; any other
    // goes back to the loose pool.
    const size_t n = so->scripts.size();
    for (size_t i = n; i < d->scripts.size(); ++i) poolScript(std::move(d->scripts[i]));
    if (d->scripts.size() > n) d->scripts.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const Script& from = *so->scripts[i];
      if (i == d->scripts.size()) {
        d->scripts.push_back(copyScript(from));
      } else if (!d->scripts[i]->assignFrom(from)) {
        poolScript(std::move(d->scripts[i]));
        d->scripts[i] = copyScript(from);
      }
      d->scripts[i]->gameObject = dst;
      d->scripts[i]->started = false;
    }
  }
  // Objects live behind stable pointers and copies never join the source subtree, so the source's
  // child list stays as it is while walking it.
  for (size_t i = 0; i < get(src)->children.size(); ++i) cloneSubtree(get(src)->children[i], dst, map);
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
  ++structure_;  // the copies' scripts are set up after they were made
  return root;
}

size_t Scene::shapeKey(const Object& o) {
  size_t k = 0;
  auto mix = [&k](size_t v) { k ^= v + 0x9e3779b97f4a7c15ull + (k << 6) + (k >> 2); };
  for (const auto& sc : o.scripts)
    if (sc) mix(typeid(*sc).hash_code());
  mix(o.children.size());
  mix(o.collider.has_value());
  return k | 1;
}

size_t Scene::subtreeSize(ObjectRef ref) const {
  const Object* o = get(ref);
  if (!o) return 0;
  size_t n = 1;
  for (ObjectRef c : o->children) n += subtreeSize(c);
  return n;
}

size_t Scene::collidersIn(ObjectRef ref) const {
  const Object* o = get(ref);
  if (!o) return 0;
  size_t n = o->collider ? 1 : 0;
  for (ObjectRef c : o->children) n += collidersIn(c);
  return n;
}

void Scene::reserveRoom(size_t extra) {
  // Every slot in use at once: what the scene holds and the copies reserved, alive together.
  const size_t room = std::max(slots_.size(), live_ + reservedObjects_) + extra;
  slots_.reserve(room);
  freeSlots_.reserve(room);
  order_.reserve(room);
  pendingRemove_.reserve(room);
  freeObjects_.reserve(room + freeObjects_.size());
  // Scripts parent what touches an object to it (a platform carries the ball): room for riders.
  for (Slot& s : slots_)
    if (s.obj) s.obj->children.reserve(s.obj->children.size() + 2);
}

size_t Scene::reserveCopies(ObjectRef source, size_t count) {
  const Object* src = get(source);
  if (!src || count == 0) return 0;
  const size_t key = shapeKey(*src);
  auto claim = std::find_if(claimed_.begin(), claimed_.end(), [key](const auto& c) { return c.first == key; });
  if (claim == claimed_.end()) claim = claimed_.insert(claimed_.end(), {key, 0});
  claim->second += count;
  const size_t size = subtreeSize(source);
  reservedObjects_ += count * size;
  size_t have = 0;
  for (const FreeObject& f : freeObjects_) have += f.copiedFrom == source || f.sourceKey == key;
  if (have >= claim->second) {
    reserveRoom(0);
    return 0;
  }
  const size_t make = claim->second - have;
  reserveRoom(make * size);
  // New objects, not the free ones: those are another reservation's.
  std::vector<FreeObject> kept;
  kept.swap(freeObjects_);
  std::vector<std::pair<ObjectRef, ObjectRef>> map;
  map.reserve(size);
  for (size_t i = 0; i < make; ++i) {
    map.clear();
    markSubtree(cloneSubtree(source, {}, map));
  }
  flushRemovals();
  freeObjects_.reserve(freeObjects_.size() + kept.size() + slots_.capacity());
  for (FreeObject& f : kept) freeObjects_.push_back(std::move(f));
  cloneMap_.reserve(size);
  reserveRoom(0);
  return make;
}

void Scene::handSparesTo(Scene& next) {
  if (&next == this) return;
  size_t spares = 0;
  for (const FreeObject& f : freeObjects_) spares += f.spare || f.copiedFrom.isSet();
  for (const Slot& s : slots_) spares += s.obj && s.copiedFrom.isSet();
  next.freeObjects_.reserve(next.freeObjects_.size() + spares);
  auto give = [&next](std::unique_ptr<Object> obj, size_t key) {
    obj->children.clear();
    obj->transform.parent = {};
    next.freeObjects_.push_back({{}, std::move(obj), true, key});
  };
  for (FreeObject& f : freeObjects_)
    if (f.spare || f.copiedFrom.isSet()) give(std::move(f.obj), f.sourceKey);
  for (Slot& s : slots_)
    if (s.obj && s.copiedFrom.isSet()) {
      const Object* src = get(s.copiedFrom);
      give(std::move(s.obj), src ? shapeKey(*src) : 0);
    }
  for (auto& [type, scripts] : freeScripts_) {
    auto it = next.freePoolOf(type);
    if (it == next.freeScripts_.end()) {
      next.freeScripts_.emplace_back(type, std::move(scripts));
      continue;
    }
    for (auto& sc : scripts) it->second.push_back(std::move(sc));
  }
  freeScripts_.clear();
  // Room for every spare in play at once next to what the file made.
  const size_t room = std::max(next.slots_.size() + next.freeObjects_.size(), slots_.capacity());
  next.slots_.reserve(room);
  next.freeSlots_.reserve(room);
  next.order_.reserve(room);
  next.pendingRemove_.reserve(room);
  next.freeObjects_.reserve(room);
  next.cloneMap_.reserve(cloneMap_.capacity());
}
