// The scene: owns its objects in generational slots, keeps scene order, and answers hierarchy and
// transform questions. Removal is deferred: remove() marks, flushRemovals() frees at frame end.
#pragma once
#include <any>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/object.hpp"
#include "platform/scene_look.hpp"

struct WorldPose {
  glm::vec3 position{0.0f};
  glm::quat rotation{1.0f, 0, 0, 0};
  glm::vec3 scale{1.0f};
};

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  std::string name;
  std::string file;
  int buildIndex = -1;
  // What registered scene sections read, by key; the engine keeps it without knowing its type.
  std::map<std::string, std::any, std::less<>> sections;
  template <class T>
  const T* section(std::string_view key) const {
    auto it = sections.find(key);
    return it == sections.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  SceneLook look;

  // Creates an object at the end of scene order (as a child of `parent` when set).
  ObjectRef create(std::string name, ObjectRef parent = {});
  // Live object, or null when unset, stale or freed.
  // Inline: every pass over the scene resolves each handle, several times a frame.
  Object* get(ObjectRef ref) { return const_cast<Object*>(std::as_const(*this).get(ref)); }
  const Object* get(ObjectRef ref) const {
    if (ref.slot >= slots_.size()) return nullptr;
    const Slot& s = slots_[ref.slot];
    return s.gen == ref.gen ? s.obj.get() : nullptr;
  }
  bool alive(ObjectRef ref) const { return get(ref) != nullptr; }

  // Active in the scene: the object and all its ancestors active, and not a template.
  bool activeInHierarchy(ObjectRef ref) const;
  void setActive(ObjectRef ref, bool active);

  // Marks the object and its subtree for removal at the end of the frame.
  void remove(ObjectRef ref);
  // Frees everything marked; returns how many objects were freed.
  size_t flushRemovals();

  // Scene order: every live object, parents before children, copies appended as made.
  const std::vector<ObjectRef>& order() const { return order_; }
  std::vector<ObjectRef> roots() const;
  size_t liveCount() const { return live_; }

  // Finds by name path from the roots ("Canvas/MainMenu/Play"); unset handle when absent.
  ObjectRef findPath(std::string_view path) const;
  ObjectRef findChild(ObjectRef parent, std::string_view name) const;
  std::string pathOf(ObjectRef ref) const;

  // World pose from the parent chain.
  WorldPose world(ObjectRef ref) const;
  glm::mat4 worldMatrix(ObjectRef ref) const;
  void setWorldPosition(ObjectRef ref, const glm::vec3& pos);
  void setWorldRotation(ObjectRef ref, const glm::quat& rot);
  // Moves by a vector in the object's own axes: world rotation applied, scale not.
  void translateOwn(ObjectRef ref, const glm::vec3& v);
  // Rotates about an axis of the object's own axes by degrees.
  void rotateOwn(ObjectRef ref, const glm::vec3& axis, float degrees);
  // Sets or clears the parent keeping the world position, rotation and scale.
  void setParentKeepWorld(ObjectRef ref, ObjectRef parent);

  // Deep copy of `source` (a template or a live object) as a new root at a world pose; references
  // inside the copied subtree that point into the source subtree are remapped to the copy.
  ObjectRef instantiate(ObjectRef source, const glm::vec3& pos, const glm::quat& rot);

  // Called when `next` replaces this scene: the copies made in play (live or freed) and the loose
  // scripts move to `next`'s free lists, and its lists get the room this one's grew to, so that
  // spawning in the next scene reuses them instead of allocating. What the scene file made is not
  // kept, so the spares stay as many as the most copies one scene had at once.
  void handSparesTo(Scene& next);
  // Makes `count` copies of `source` ahead and frees them, so that as many copies alive at once
  // (with those other reservations of a source shaped alike claimed) reuse them instead of
  // allocating; spares handed on by the scene before count towards it. Returns how many it made.
  size_t reserveCopies(ObjectRef source, size_t count);
  // Room in the scene's own lists for `extra` objects more than it holds and keeps free now.
  void reserveRoom(size_t extra);
  // Objects with a collider in the subtree of `ref`.
  size_t collidersIn(ObjectRef ref) const;
  // Slots the scene can hand out without growing its table.
  size_t slotCapacity() const { return slots_.capacity(); }
  // Moves on whenever scene order changes (an object made or freed) or the scene's own calls give
  // objects scripts, so that a pass keeping a list of the objects with scripts knows to rebuild it.
  // Code giving an existing object a script or a sound by hand says so with changedStructure().
  uint64_t structure() const { return structure_; }
  void changedStructure() { ++structure_; }

 private:
  // 32 bytes, a power of two: the bounds check of every handle lookup is then a shift, not a division.
  struct alignas(32) Slot {
    uint32_t gen = 1;
    std::unique_ptr<Object> obj;
    ObjectRef copiedFrom;  // the object this one is a copy of (unset when made by create)
  };
  // A removed object kept for reuse, with the scripts it had: a copy of the same source finds its
  // strings, vectors and scripts already shaped for it.
  struct FreeObject {
    ObjectRef copiedFrom;
    std::unique_ptr<Object> obj;
    bool spare = false;    // a copy made in play, or one handed over by the scene before
    size_t sourceKey = 0;  // what it was copied from, by shape (shapeKey): kept across scenes
  };
  // The script types, child count and collider of an object, hashed: copies of sources alike in
  // these can reuse each other's room (a spare kept from the scene before finds its kind this way).
  static size_t shapeKey(const Object& o);
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::vector<ObjectRef> order_;
  std::vector<ObjectRef> pendingRemove_;
  size_t live_ = 0;
  uint64_t structure_ = 0;
  // Source-to-copy pairs of the last instantiate, kept so that spawning reuses its room.
  std::vector<std::pair<ObjectRef, ObjectRef>> cloneMap_;
  // Freed objects, and loose scripts grouped by type, kept so that copying a template again after
  // the first rounds reuses them instead of allocating.
  std::vector<FreeObject> freeObjects_;
  std::vector<std::pair<std::type_index, std::vector<std::unique_ptr<Script>>>> freeScripts_;
  // Copies reserved so far, by source shape (shapeKey), and the objects they hold together.
  std::vector<std::pair<size_t, size_t>> claimed_;
  size_t reservedObjects_ = 0;
  size_t subtreeSize(ObjectRef ref) const;

  // A slot holding an object from the free list (preferably one last copied from `copiedFrom`,
  // its fields left as they were) or a new object.
  ObjectRef acquire(ObjectRef parent, ObjectRef copiedFrom);
  void recycle(Slot& slot);
  void poolScript(std::unique_ptr<Script> script);
  // The loose pool holding scripts of `type`, or the end of the list.
  decltype(freeScripts_)::iterator freePoolOf(const std::type_index& type);
  std::unique_ptr<Script> copyScript(const Script& source);

  void markSubtree(ObjectRef ref);
  ObjectRef cloneSubtree(ObjectRef src, ObjectRef newParent, std::vector<std::pair<ObjectRef, ObjectRef>>& map);
};
