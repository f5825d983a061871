// Bullet backend: one rigid body per active collider object, kept in step with the scene each
// frame. Contacts are read from the dispatcher's manifolds after every sub-step and compared with
// the pairs touching before, which gives enter and exit events in pair-creation order.
#include "backends/bullet/bullet_physics.hpp"

#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "backends/bullet/bullet_pool.hpp"
#include "platform/scene.hpp"

namespace {

constexpr int kDynamicGroup = btBroadphaseProxy::DefaultFilter;
constexpr int kStaticGroup = btBroadphaseProxy::StaticFilter;
// Kinematic movers get their own group so that they meet static colliders and triggers, which the
// default filter would pair with nothing but dynamic bodies.
constexpr int kKinematicGroup = btBroadphaseProxy::KinematicFilter;
constexpr int kAllMask = btBroadphaseProxy::AllFilter;

// A solid pair starts touching at this distance (the sweep leaves movers a hair short of a wall).
constexpr float kEnterSlop = 0.005f;
// Distance a swept mover is kept short of the solid it stops at.
constexpr float kSkin = 0.002f;
// A hit only stops a move when its normal opposes the move by more than this (cosine): the floor
// under a rolling ball does not.
constexpr float kOpposeCos = 0.01f;
constexpr int kMaxSlides = 3;
// The thinnest wall or gate a course uses; a mover whose frame move could jump one is swept.
constexpr float kThinnest = 0.2f;
constexpr float kMinScale = 1e-4f;
// A new dynamic body whose contact below points up within this (cosine) of straight up rests there.
constexpr float kRestCos = 0.7f;
// A scene load builds this many bodies or more at once: they are settled in one pass.
constexpr size_t kSettleTogether = 32;

enum class Kind { Static, Kinematic, Dynamic };

// What the body is built from; a change rebuilds the body.
struct Shape {
  ColliderShape type = ColliderShape::Box;
  glm::vec3 half{0.5f};
  float radius = 0.5f;
  glm::vec3 offset{0.0f};  // collider centre in the object's axes, scaled
  bool trigger = false;
  BodyType body = BodyType::Static;
  bool hasBody = false;
  float mass = 1.0f;
  bool lockRotation = false;
  bool gravity = true;
  std::string layer;
  bool operator==(const Shape&) const = default;
};

bool samePose(const WorldPose& a, const WorldPose& b) {
  return a.position == b.position && a.rotation == b.rotation && a.scale == b.scale;
}

// A root object's transform against a pose, float by float as samePose compares (so -0 equals 0 and
// NaN equals nothing), in three four-wide compares: this runs for every collider every frame.
using Floats4 = float __attribute__((vector_size(16)));
using Mask4 = int32_t __attribute__((vector_size(16)));
static_assert(sizeof(glm::vec3) == 12 && sizeof(glm::quat) == 16);
static_assert(offsetof(Transform, rotation) == 12 && offsetof(Transform, scale) == 28);
static_assert(offsetof(WorldPose, rotation) == 12 && offsetof(WorldPose, scale) == 28 && sizeof(WorldPose) == 40);

Floats4 fourAt(const void* base, size_t offset) {
  Floats4 v;
  std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof v);
  return v;
}

// Whether every lane of a compare is true.
bool allLanes(const Mask4& m) {
  uint64_t lo = 0, hi = 0;
  std::memcpy(&lo, &m, 8);
  std::memcpy(&hi, reinterpret_cast<const char*>(&m) + 8, 8);
  return (lo & hi) == ~uint64_t(0);
}

// A collider's size, radius and centre, seven floats in a row, against those kept with its body:
// two four-wide compares, float by float.
constexpr size_t kExtentsAt = sizeof(ColliderShape);
static_assert(offsetof(ColliderComp, size) == kExtentsAt && offsetof(ColliderComp, radius) == kExtentsAt + 12 &&
              offsetof(ColliderComp, center) == kExtentsAt + 16);
// A root's transform and its collider's extents against the body's, in five compares and one test
// of their lanes: this runs for every collider every frame.
bool samePoseAndExtents(const Transform& t, const WorldPose& w, const ColliderComp& c, const float* given) {
  return allLanes((fourAt(&t, 0) == fourAt(&w, 0)) & (fourAt(&t, 16) == fourAt(&w, 16)) &
                  (fourAt(&t, 24) == fourAt(&w, 24)) & (fourAt(&c, kExtentsAt) == fourAt(given, 0)) &
                  (fourAt(&c, kExtentsAt + 12) == fourAt(given, 12)));
}

// Fills every field in place, so the layer name keeps its buffer from frame to frame.
void describe(const Object& o, const WorldPose& wp, Shape& s) {
  const ColliderComp& c = *o.collider;
  const glm::vec3 sc = glm::max(glm::abs(wp.scale), glm::vec3(kMinScale));
  s.type = c.shape;
  s.half = glm::max(glm::abs(c.size) * sc * 0.5f, glm::vec3(kMinScale));
  s.radius = std::max(std::abs(c.radius) * std::max({sc.x, sc.y, sc.z}), kMinScale);
  s.offset = c.center * wp.scale;
  s.trigger = c.trigger;
  s.layer = c.layer;
  if (o.body) {
    s.hasBody = true;
    s.body = o.body->type;
    s.mass = o.body->mass;
    s.lockRotation = o.body->lockRotation;
    s.gravity = o.body->gravity;
  } else {
    s.hasBody = false;
    s.body = BodyType::Static;
    s.mass = 1.0f;
    s.lockRotation = false;
    s.gravity = true;
  }
}

btVector3 bt(const glm::vec3& v) { return {v.x, v.y, v.z}; }
glm::vec3 gl(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
btQuaternion bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat gl(const btQuaternion& q) { return glm::quat(float(q.w()), float(q.x()), float(q.y()), float(q.z())); }

// Sweep callback that keeps every hit rather than the closest one.
struct AllHits : btCollisionWorld::ConvexResultCallback {
  struct Hit {
    const btCollisionObject* object;
    btVector3 normal;
    btScalar fraction;
  };
  const btCollisionObject* self = nullptr;
  std::vector<Hit>* hits = nullptr;  // the world's scratch list, so a sweep allocates nothing
  // Objects whose hit could change nothing, not swept against (a trigger the mover already touches:
  // the sweep of a ball inside a large trigger was most of its cost).
  bool (*passOver)(const void* context, const btCollisionObject& other) = nullptr;
  const void* context = nullptr;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (other == self || !ConvexResultCallback::needsCollision(proxy)) return false;
    return !passOver || !passOver(context, *other);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    hits->push_back({r.m_hitCollisionObject, n, r.m_hitFraction});
    return m_closestHitFraction;  // unchanged: later objects are still tested
  }
};

// Sphere against box where one of the two is a trigger: Bullet's closed-form sphere-box test in
// place of its general convex one (GJK, then EPA once the sphere's centre is inside the box), which
// a ball crossing a large trigger paid every sub-step. Both measure the same shapes, margins
// included; the closed form sees an overlap begin at once in either order of the pair. Solid pairs
// keep the general test, whose contact points the solver has always been given.
struct TriggerSphereBox : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithmCreateFunc* solid = nullptr;  // the configuration's own, for solid pairs
  btSphereBoxCollisionAlgorithm::CreateFunc trigger;
  explicit TriggerSphereBox(bool boxFirst) { trigger.m_swapped = boxFirst; }
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* a,
                                                 const btCollisionObjectWrapper* b) override {
    if (a->getCollisionObject()->hasContactResponse() && b->getCollisionObject()->hasContactResponse())
      return solid->CreateCollisionAlgorithm(ci, a, b);
    return trigger.CreateCollisionAlgorithm(ci, a, b);
  }
};

// A dispatcher that counts the manifolds it makes and lets go of: while the count stands, its array
// holds the same manifolds in the same places.
class CountingDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  btPersistentManifold* getNewManifold(const btCollisionObject* b0, const btCollisionObject* b1) override {
    ++changes_;
    return btCollisionDispatcher::getNewManifold(b0, b1);
  }
  void releaseManifold(btPersistentManifold* manifold) override {
    ++changes_;
    btCollisionDispatcher::releaseManifold(manifold);
  }
  uint64_t changes() const { return changes_; }

 private:
  uint64_t changes_ = 0;
};

// The solver with its working rows sized up front: for every body a solver body, and contact and
// friction rows for a box's four contact points each, so that a pile of shoved blocks does not
// grow them in play.
class ReservedSolver : public btSequentialImpulseConstraintSolver {
 public:
  void reserve(int bodies) {
    const int rows = 4 * bodies;
    m_tmpSolverBodyPool.reserve(bodies + 1);
    m_tmpSolverContactConstraintPool.reserve(rows);
    m_tmpSolverContactFrictionConstraintPool.reserve(rows);
    m_orderTmpConstraintPool.reserve(rows);
    m_orderFrictionConstraintPool.reserve(rows);
  }
};

}  // namespace

struct BulletPhysics::World {
  // What the sync reads of every body each frame comes first, in three cache lines.
  struct Body {
    ObjectRef ref;
    uint64_t seq = 0;  // creation order: the stable order of pairs and events
    Shape shape;
    WorldPose synced;  // the object's world pose when body and scene last agreed
    uint64_t seen = 0;
    ObjectRef owner;  // the object carrying the body this collider belongs to
    // The collider's extents as the scene gave them when `shape` was last found to match: with the
    // same scale (in `synced`) and the rest of `shape`, the shape is unchanged without working it out.
    // Laid out as in ColliderComp: size, radius, center.
    float given[7] = {};
    Kind kind = Kind::Static;
    std::unique_ptr<btCollisionShape> btShape;
    std::unique_ptr<btRigidBody> rb;
    // While a scene's bodies settle together: 1 may rest, 2 rests on something, 4 is blocked.
    uint8_t settle = 0;
  };

  // Colliders of one body (an object and its children without bodies of their own) never meet,
  // nor do colliders of one layer.
  static bool mayMeet(const Body& a, const Body& b) {
    const bool sameLayer = !a.shape.layer.empty() && a.shape.layer == b.shape.layer;
    return !(a.owner == b.owner) && !sameLayer;
  }
  struct SameOwnerFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
      if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
          !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
      auto* a = static_cast<Body*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
      auto* b = static_cast<Body*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
      return !a || !b || mayMeet(*a, *b);
    }
  };
  SameOwnerFilter ownerFilter;
  TriggerSphereBox sphereBox{false}, boxSphere{true};
  using PairKey = std::pair<uint64_t, uint64_t>;
  struct Pair {
    ObjectRef a, b;
    bool trigger = false;
  };
  struct Touch {
    PairKey key;
    Body* a;
    Body* b;
    bool trigger;
  };

  glm::vec3 gravity{0.0f, -9.81f, 0.0f};
  float maxSubStep = 1.0f / 60.0f;

  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<CountingDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<ReservedSolver> solver;
  size_t reservedBodies = 0;  // what the scene asked room for at its load
  std::unique_ptr<btDiscreteDynamicsWorld> world;

  std::vector<std::unique_ptr<Body>> bodies;  // creation order
  std::vector<Body*> bySlot;                  // indexed by the object's slot; check the ref
  std::vector<Body*> dynamics;                // the dynamic ones among `bodies`, in their order
  bool dynamicsStale = false;                 // a body was built or taken out since
  // Every body's Bullet object, those of `dynamics` first and in its order, and whether each was
  // awake at the last read-out: the read-out looks at them all each sub-step, and a flat list
  // spares it a look into every body's own record.
  std::vector<btRigidBody*> rigid;
  std::vector<uint8_t> rigidAwake;
  std::vector<Body*> awakeDynamics;                // the dynamic bodies awake at the last read-out, in their order
  std::vector<std::unique_ptr<Body>> spareBodies;  // removed bodies, reused for the next spawns
  // The pairs touching now, in no order, with an index by key: finding a pair costs the same
  // however many touch, so the read-out of a step grows with the manifolds and nothing more.
  struct Touching {
    PairKey key;
    Pair pair;
    Body* a;  // the bodies of the key, to tell when one has left the world
    Body* b;
    uint64_t seen;  // the read-out that last found it touching
  };
  std::vector<Touching> touching;
  // Touching pairs of two bodies asleep through the read-outs since they were put here: read again
  // only once one of the bodies wakes, is rebuilt or leaves the world (`thawed`). Most pairs of a
  // course at rest are here, so a read-out passes over them without a look.
  std::vector<Touching> parked;
  static constexpr int32_t kParked = int32_t(1) << 30;  // index places at or above: in `parked`
  bool thawed = false;
  // Open addressing with linear probing; a slot holds a place in `touching`, or -1.
  struct PairIndex {
    struct Slot {
      PairKey key;
      int32_t at = -1;
    };
    std::vector<Slot> slots;
    size_t count = 0;
    static size_t hash(const PairKey& k) {
      uint64_t h = k.first * 0x9e3779b97f4a7c15ull ^ (k.second + 0x632be59bd9b4e019ull + (k.first << 6));
      h ^= h >> 29;
      return size_t(h * 0xbf58476d1ce4e5b9ull >> 17);
    }
    size_t mask() const { return slots.size() - 1; }
    int32_t find(const PairKey& k) const {
      if (slots.empty()) return -1;
      for (size_t i = hash(k) & mask();; i = (i + 1) & mask()) {
        if (slots[i].at < 0) return -1;
        if (slots[i].key == k) return slots[i].at;
      }
    }
    void set(const PairKey& k, int32_t at) {
      if ((count + 1) * 2 > slots.size()) grow();
      size_t i = hash(k) & mask();
      for (; slots[i].at >= 0; i = (i + 1) & mask())
        if (slots[i].key == k) {
          slots[i].at = at;
          return;
        }
      slots[i] = {k, at};
      ++count;
    }
    void erase(const PairKey& k) {
      if (slots.empty()) return;
      size_t i = hash(k) & mask();
      for (; slots[i].at >= 0; i = (i + 1) & mask())
        if (slots[i].key == k) break;
      if (slots[i].at < 0) return;
      // Backward shift: later members of the run move up into the hole when that keeps them
      // reachable from their home slot.
      for (size_t j = (i + 1) & mask(); slots[j].at >= 0; j = (j + 1) & mask()) {
        const size_t home = hash(slots[j].key) & mask();
        if (((j - home) & mask()) >= ((j - i) & mask())) {
          slots[i] = slots[j];
          i = j;
        }
      }
      slots[i].at = -1;
      --count;
    }
    void grow() {
      std::vector<Slot> old;
      old.swap(slots);
      slots.assign(std::max<size_t>(1024, old.size() * 2), Slot{});
      count = 0;
      for (const Slot& s : old)
        if (s.at >= 0) set(s.key, s.at);
    }
    void clear() {
      for (Slot& s : slots) s.at = -1;
      count = 0;
    }
  };
  PairIndex touchingIndex;
  uint64_t readouts = 0;
  // The manifolds the last read-out did not pass over as frozen, in the dispatcher's order. Which
  // manifolds are frozen depends only on which bodies are awake at this read-out and the one before
  // and on which were built or re-added since: when no body woke, fell asleep, was built or taken
  // out over the last three read-outs (`quiet`), and the dispatcher's array is the one this list
  // was taken from, the list is what a pass over the whole array would find again.
  std::vector<const btPersistentManifold*> unfrozen;
  uint64_t unfrozenFrom = 0;  // the dispatcher's count of changes when the list was taken
  bool unfrozenListed = false;
  int quiet = 0;
  std::vector<Touch> enters;    // scratch of one read-out
  std::vector<Touching> exits;  // scratch of one read-out
  uint64_t nextSeq = 1;
  uint64_t stamp = 0;
  Scene* scene = nullptr;
  std::vector<PhysicsEvent>* out = nullptr;

  using Hits = std::vector<std::pair<AllHits::Hit, Body*>>;
  // Scratch lists of one step, cleared on each use and kept at their size so that steady play
  // allocates nothing here.
  std::vector<std::pair<Body*, WorldPose>> moved;
  std::vector<std::pair<Body*, btTransform>> before;
  std::vector<AllHits::Hit> rawHits;
  Hits sweptHits;
  Shape scratchShape;
  std::vector<Body*> newBodies;  // built this step
  // The scene's objects with a collider, in scene order, as they were when the scene's structure
  // (Scene::structure) was last seen to change: what the sync visits. A collider taken off is found
  // gone by the sync itself; one given to an existing object by hand comes with changedStructure().
  // Each is kept with its object, which stays where it is until the structure changes (an object is
  // freed only with a change of structure).
  struct Listed {
    ObjectRef ref;
    const Object* object;
  };
  std::vector<Listed> colliderObjects;
  const Scene* listedScene = nullptr;
  uint64_t listedStructure = 0;
  std::FILE* trace = nullptr;
  // Trace lines are kept as numbers while the play runs and printed when the trace is stopped:
  // printing a pose costs as much as a frame's sync, and the trace is there to measure the frame.
  struct TraceRecord {
    char type = 0;  // B body, M pose, S sub-steps, or R, P, X with a seq only
    unsigned long long seq = 0, owner = 0;
    size_t layer = 0;
    int ints[6] = {};       // B: shape, kind, trigger, locked rotation, gravity, asleep; S: sub-steps
    float floats[12] = {};  // B: half extents, radius, mass, then the pose; M: the pose; S: h
  };
  // In blocks of a fixed size: a log grown by doubling would copy the whole play so far inside the
  // frame that grows it, a spike in the very frames the trace is there to measure.
  static constexpr size_t kTraceBlock = 4096;
  std::vector<std::vector<TraceRecord>> traceLog;
  TraceRecord& newRecord() {
    if (traceLog.empty() || traceLog.back().size() == kTraceBlock) traceLog.emplace_back().reserve(kTraceBlock);
    return traceLog.back().emplace_back();
  }

  // Trace lines (see setTrace). A body: seq, shape (0 box, 1 sphere), half extents, radius, mass,
  // kind (0 static, 1 kinematic, 2 dynamic), trigger, locked rotation, gravity, owner's seq, layer
  // hash, asleep, pose.
  static void recordPose(const Body& b, float* out) {
    const btTransform& t = b.rb->getWorldTransform();
    const btQuaternion q = t.getRotation();
    const float v[7] = {float(t.getOrigin().x()),
                        float(t.getOrigin().y()),
                        float(t.getOrigin().z()),
                        float(q.x()),
                        float(q.y()),
                        float(q.z()),
                        float(q.w())};
    std::copy(v, v + 7, out);
  }
  void traceBody(const Body& b) {
    if (!trace) return;
    const Body* owner = find(b.owner);
    TraceRecord& r = newRecord();
    r.type = 'B';
    r.seq = b.seq;
    r.owner = owner ? owner->seq : b.seq;
    r.layer = b.shape.layer.empty() ? size_t(0) : std::hash<std::string>{}(b.shape.layer);
    const int ints[6] = {b.shape.type == ColliderShape::Sphere ? 1 : 0,
                         int(b.kind),
                         int(b.shape.trigger),
                         int(b.shape.lockRotation),
                         int(b.shape.gravity),
                         int(b.rb->getActivationState() == ISLAND_SLEEPING)};
    std::copy(ints, ints + 6, r.ints);
    const float floats[5] = {b.shape.half.x, b.shape.half.y, b.shape.half.z, b.shape.radius, b.shape.mass};
    std::copy(floats, floats + 5, r.floats);
    recordPose(b, r.floats + 5);
  }
  void tracePose(const Body& b) {
    if (!trace) return;
    TraceRecord& r = newRecord();
    r.type = 'M';
    r.seq = b.seq;
    recordPose(b, r.floats);
  }
  void traceLine(char what, uint64_t seq) {
    if (!trace) return;
    TraceRecord& r = newRecord();
    r.type = what;
    r.seq = seq;
  }
  void traceSubSteps(int n, float h) {
    if (!trace) return;
    TraceRecord& r = newRecord();
    r.type = 'S';
    r.ints[0] = n;
    r.floats[0] = h;
  }
  // Prints the kept lines to the trace file.
  void flushTrace() {
    if (!trace) return;
    for (const std::vector<TraceRecord>& block : traceLog)
      for (const TraceRecord& r : block) {
        const float* f = r.floats;
        const int* i = r.ints;
        switch (r.type) {
          case 'B':
            std::fprintf(
                trace,
                "B %llu %d %.9g %.9g %.9g %.9g %.9g %d %d %d %d %llu %zu %d %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n",
                r.seq, i[0], f[0], f[1], f[2], f[3], f[4], i[1], i[2], i[3], i[4], r.owner, r.layer, i[5], f[5], f[6],
                f[7], f[8], f[9], f[10], f[11]);
            break;
          case 'M':
            std::fprintf(trace, "M %llu %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", r.seq, f[0], f[1], f[2], f[3], f[4],
                         f[5], f[6]);
            break;
          case 'S': std::fprintf(trace, "S %d %.9g\n", i[0], f[0]); break;
          default: std::fprintf(trace, "%c %llu\n", r.type, r.seq); break;
        }
      }
    traceLog.clear();
    std::fflush(trace);
  }

  ~World() {
    clear();
    flushTrace();
  }

  void ensureWorld() {
    if (world) return;
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<CountingDispatcher>(config.get());
    sphereBox.solid = config->getCollisionAlgorithmCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
    boxSphere.solid = config->getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE);
    dispatcher->registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
    dispatcher->registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
    broadphase = std::make_unique<btDbvtBroadphase>();
    solver = std::make_unique<ReservedSolver>();
    solver->reserve(int(reservedBodies));
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
    world->setGravity(bt(gravity));
    world->getPairCache()->setOverlapFilterCallback(&ownerFilter);
    // Only awake bodies move; any collider a script moves is made kinematic and so stays awake.
    world->setForceUpdateAllAabbs(false);
    // Scratch lists sized for a busy frame up front, so that play seldom meets their growth.
    enters.reserve(256);
    exits.reserve(256);
    touching.reserve(1024);
    parked.reserve(1024);
    unfrozen.reserve(std::max<size_t>(1024, 4 * reservedBodies));
    if (touchingIndex.slots.empty()) touchingIndex.grow();
    moved.reserve(256);
    before.reserve(64);
    rawHits.reserve(64);
    sweptHits.reserve(64);
    newBodies.reserve(256);
  }

  void clear() {
    traceLine('X', 0);
    listedScene = nullptr;  // the next scene may sit where this one was
    // The pairs go first, last to first: each body's proxy freed after that has none left to
    // search for, where freeing it with its pairs would scan every pair of the world once per body.
    if (world) {
      btOverlappingPairCache* pairs = world->getPairCache();
      while (pairs->getNumOverlappingPairs() > 0) {
        btBroadphasePair& p = pairs->getOverlappingPairArray()[pairs->getNumOverlappingPairs() - 1];
        pairs->removeOverlappingPair(p.m_pProxy0, p.m_pProxy1, dispatcher.get());
      }
    }
    // The world frees its bodies' proxies as it goes; taking each body out first would also search
    // the world's list of moving bodies for it, once per body.
    world.reset();
    for (auto& b : bodies) {
      b->rb.reset();
      b->btShape.reset();
    }
    // The bodies are kept for the next scene's colliders.
    if (spareBodies.capacity() < spareBodies.size() + bodies.size())
      spareBodies.reserve(spareBodies.size() + bodies.size());
    for (auto& b : bodies) spareBodies.push_back(std::move(b));
    bodies.clear();
    bySlot.clear();
    dynamics.clear();
    rigid.clear();
    rigidAwake.clear();
    awakeDynamics.clear();
    touching.clear();
    parked.clear();
    touchingIndex.clear();
    solver.reset();
    broadphase.reset();
    dispatcher.reset();
    config.reset();
    nextSeq = 1;
    readouts = 0;
    unfrozen.clear();
    unfrozenListed = false;
    quiet = 0;
  }

  static Kind kindOf(const Shape& s) {
    if (!s.hasBody) return Kind::Static;
    switch (s.body) {
      case BodyType::Dynamic: return Kind::Dynamic;
      case BodyType::Kinematic: return Kind::Kinematic;
      default: return Kind::Static;
    }
  }

  static btTransform bodyTransform(const WorldPose& wp, const Shape& s) {
    btTransform t;
    t.setOrigin(bt(wp.position + wp.rotation * s.offset));
    t.setRotation(bt(glm::normalize(wp.rotation)));
    return t;
  }

  static void place(btRigidBody& rb, const btTransform& t) {
    rb.setWorldTransform(t);
    rb.setInterpolationWorldTransform(t);
  }

  void addToWorld(Body& b) {
    const int group = b.kind == Kind::Dynamic     ? kDynamicGroup
                      : b.kind == Kind::Kinematic ? kKinematicGroup
                                                  : kStaticGroup;
    const int mask = b.kind == Kind::Static ? (kAllMask ^ kStaticGroup) : kAllMask;
    // A body flagged BT_DISABLE_WORLD_GRAVITY keeps the zero gravity it was built with.
    world->addRigidBody(b.rb.get(), group, mask);
  }

  // Whether a root object's collider, body and transform are as the body was last synced with.
  // Most colliders are unchanged every frame, so the tests are combined without a branch each.
  static bool unchanged(const Object& o, const Body& b) {
    const ColliderComp& c = *o.collider;
    const Shape& s = b.shape;
    const bool same = samePoseAndExtents(o.transform, b.synced, c, b.given) & (c.shape == s.type) &
                      (c.trigger == s.trigger) & (o.body.has_value() == s.hasBody);
    if (!same || c.layer != s.layer) return false;
    if (!o.body) return true;
    const BodyComp& body = *o.body;
    return (body.type == s.body) & (body.mass == s.mass) & (body.lockRotation == s.lockRotation) &
           (body.gravity == s.gravity);
  }
  static void remember(const ColliderComp& c, Body& b) {
    std::memcpy(b.given, reinterpret_cast<const char*>(&c) + kExtentsAt, sizeof b.given);
  }

  void build(Body& b, const Shape& s, const WorldPose& wp) {
    dynamicsStale = true;
    b.shape = s;
    b.kind = kindOf(s);
    if (s.type == ColliderShape::Sphere) b.btShape = std::make_unique<btSphereShape>(s.radius);
    else b.btShape = std::make_unique<btBoxShape>(bt(s.half));
    const float mass = b.kind == Kind::Dynamic ? std::max(s.mass, 0.001f) : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (mass > 0) b.btShape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.btShape.get(), inertia);
    info.m_startWorldTransform = bodyTransform(wp, s);
    b.rb = std::make_unique<btRigidBody>(info);
    markAwake(*b.rb, readouts + 1);  // its pairs are new: read them
    thawed = true;
    b.rb->setUserPointer(&b);
    int flags = b.rb->getCollisionFlags();
    if (s.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (b.kind == Kind::Kinematic) {
      flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
      b.rb->setActivationState(DISABLE_DEACTIVATION);
    }
    if (b.kind == Kind::Dynamic && s.lockRotation) b.rb->setAngularFactor(0);
    if (b.kind == Kind::Dynamic) {
      // Fast falls and shoves must not pass through thin solids either.
      b.rb->setCcdMotionThreshold(thickness(s) * 0.5f);
      b.rb->setCcdSweptSphereRadius(thickness(s) * 0.4f);
    }
    b.rb->setCollisionFlags(flags);
    if (b.kind == Kind::Dynamic && !s.gravity) b.rb->setFlags(b.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.synced = wp;
    addToWorld(b);
  }

  void unbuild(Body& b) {
    dynamicsStale = true;
    thawed = true;
    if (b.rb) world->removeRigidBody(b.rb.get());
    b.rb.reset();
    b.btShape.reset();
  }

  // A collider without a moving body that a script moves anyway (a trigger on a platform, a
  // spinning bar) becomes kinematic, so it stays awake and meets other static colliders.
  void promote(Body& b) {
    traceLine('P', b.seq);
    markAwake(*b.rb, readouts + 1);  // re-added: its pairs are made anew
    thawed = true;
    world->removeRigidBody(b.rb.get());
    b.kind = Kind::Kinematic;
    b.rb->setCollisionFlags((b.rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                            btCollisionObject::CF_KINEMATIC_OBJECT);
    b.rb->forceActivationState(DISABLE_DEACTIVATION);
    addToWorld(b);
  }

  static PairKey keyOf(const Body& a, const Body& b) { return {std::min(a.seq, b.seq), std::max(a.seq, b.seq)}; }

  // The object named in a collision: the nearest one up the parents that carries a body.
  ObjectRef collisionOwner(ObjectRef ref) const {
    for (ObjectRef r = ref; const Object* o = scene->get(r); r = o->transform.parent)
      if (o->body) return r;
    return ref;
  }

  bool isTouching(const PairKey& key) const { return touchingIndex.find(key) >= 0; }

  static bool inWorld(const Body* b, uint64_t seq) { return b->seq == seq && b->rb; }

  void emitEnter(Body& a, Body& b, bool trigger) {
    Body* first = &a;
    Body* second = &b;
    if (first->seq > second->seq) std::swap(first, second);
    const PairKey key = keyOf(a, b);
    const Pair pair{first->ref, second->ref, trigger};
    if (int32_t at = touchingIndex.find(key); at >= 0) {
      if (at >= kParked) at = unpark(at);
      touching[size_t(at)].pair = pair;
    } else {
      touchingIndex.set(key, int32_t(touching.size()));
      touching.push_back({key, pair, first, second, readouts});
    }
    if (trigger) out->push_back({PhysicsEvent::Type::TriggerEnter, first->ref, second->ref});
    else out->push_back({PhysicsEvent::Type::CollisionEnter, collisionOwner(first->ref), collisionOwner(second->ref)});
  }

  // Compares the pairs touching now with those touching before: exits first, then enters, each
  // in key order (the order the pairs were made in). One pass over the manifolds (those of two
  // sleeping bodies passed over) and one over the pairs touching before that are not parked; only
  // the pairs that change are sorted.
  void readContacts() {
    const uint64_t now = ++readouts;
    enters.clear();
    exits.clear();
    // Static bodies never wake and kinematic ones never sleep: only dynamic ones are marked awake.
    // One awake now that was not at the read-out before may have parked pairs.
    bool changed = thawed;  // a body built, re-added or taken out since the read-out before
    awakeDynamics.clear();
    const size_t nd = dynamics.size();
    for (size_t i = 0; i < nd; ++i) {
      btRigidBody& rb = *rigid[i];
      const bool active = rb.isActive();
      changed |= active != bool(rigidAwake[i]);
      rigidAwake[i] = active;
      if (!active) continue;
      if (int64_t(rb.getUserIndex()) + 1 < int64_t(now)) thawed = true;
      markAwake(rb, now);
      awakeDynamics.push_back(dynamics[i]);
    }
    for (size_t i = nd; i < rigid.size(); ++i) {
      const bool active = rigid[i]->isActive();
      changed |= active != bool(rigidAwake[i]);
      rigidAwake[i] = active;
    }
    quiet = changed ? 0 : quiet + 1;
    if (!unfrozenListed || quiet < 3 || unfrozenFrom != dispatcher->changes()) listUnfrozen(now);
    for (const btPersistentManifold* m : unfrozen) {
      auto* a = static_cast<Body*>(m->getBody0()->getUserPointer());
      auto* b = static_cast<Body*>(m->getBody1()->getUserPointer());
      if (!a || !b || m->getNumContacts() == 0) continue;
      const bool trigger = a->shape.trigger || b->shape.trigger;
      const PairKey key = keyOf(*a, *b);
      int32_t at = touchingIndex.find(key);
      if (at >= 0 && at < kParked && touching[size_t(at)].seen == now) continue;  // a second manifold of the pair
      // Triggers count true overlaps only; a solid pair, once touching, holds while its manifold
      // keeps points, so a resting contact does not flicker in and out.
      const float enterAt = trigger ? 0.0f : kEnterSlop;
      bool touch = !trigger && at >= 0;
      for (int p = 0; p < m->getNumContacts() && !touch; ++p)
        if (m->getContactPoint(p).getDistance() <= enterAt) touch = true;
      if (!touch) continue;
      if (at >= kParked) at = unpark(at);
      if (at >= 0) touching[size_t(at)].seen = now;
      else enters.push_back({key, a, b, trigger});
    }
    // Parked pairs with a body no longer asleep are read with the rest: found again above, or ended.
    if (thawed) {
      for (size_t j = 0; j < parked.size();) {
        if (asleepTogether(parked[j], now)) ++j;
        else unpark(int32_t(j) + kParked);  // the last one moves into j
      }
      thawed = false;
    }
    // Pairs not found again have ended, unless both bodies slept through (those are parked); those of
    // a body gone from the world end silently.
    for (size_t i = 0; i < touching.size();) {
      Touching& t = touching[i];
      if (t.seen == now) {
        ++i;
        continue;
      }
      if (asleepTogether(t, now)) {
        park(i);
        continue;
      }
      const bool both = inWorld(t.a, t.key.first) && inWorld(t.b, t.key.second);
      if (t.pair.trigger && both) exits.push_back(t);
      touchingIndex.erase(t.key);
      if (i + 1 != touching.size()) {
        t = touching.back();
        touchingIndex.set(t.key, int32_t(i));
      }
      touching.pop_back();
    }
    const auto byKey = [](const auto& x, const auto& y) { return x.key < y.key; };
    std::sort(exits.begin(), exits.end(), byKey);
    for (const Touching& t : exits) out->push_back({PhysicsEvent::Type::TriggerExit, t.pair.a, t.pair.b});
    std::sort(enters.begin(), enters.end(), byKey);
    for (size_t i = 0; i < enters.size(); ++i)
      if (i == 0 || !(enters[i].key == enters[i - 1].key)) emitEnter(*enters[i].a, *enters[i].b, enters[i].trigger);
  }

  // The manifolds with a body not frozen: those Bullet may have changed since the read-out before.
  // The dispatcher's own array is read in place: a virtual call per manifold costs as much as
  // passing over a frozen one.
  void listUnfrozen(uint64_t now) {
    unfrozen.clear();
    const int n = dispatcher->getNumManifolds();
    btPersistentManifold* const* manifolds = dispatcher->getInternalManifoldPointer();
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* m = manifolds[i];
      if (!(frozen(*m->getBody0(), now) && frozen(*m->getBody1(), now))) unfrozen.push_back(m);
    }
    unfrozenFrom = dispatcher->changes();
    unfrozenListed = true;
  }

  bool asleepTogether(const Touching& t, uint64_t now) const {
    return inWorld(t.a, t.key.first) && inWorld(t.b, t.key.second) && frozen(*t.a->rb, now) && frozen(*t.b->rb, now);
  }

  // Moves touching[i] among the parked pairs; the last touching pair takes its place.
  void park(size_t i) {
    touchingIndex.set(touching[i].key, int32_t(parked.size()) + kParked);
    parked.push_back(touching[i]);
    if (i + 1 != touching.size()) {
      touching[i] = touching.back();
      touchingIndex.set(touching[i].key, int32_t(i));
    }
    touching.pop_back();
  }

  // Moves a parked pair back among those read each time; returns its place there.
  int32_t unpark(int32_t at) {
    const size_t j = size_t(at - kParked);
    const int32_t i = int32_t(touching.size());
    touching.push_back(parked[j]);
    touchingIndex.set(touching.back().key, i);
    if (j + 1 != parked.size()) {
      parked[j] = parked.back();
      touchingIndex.set(parked[j].key, int32_t(j) + kParked);
    }
    parked.pop_back();
    return i;
  }

  // A body asleep at this read-out and at the one before, and not built, rebuilt or moved between
  // them: Bullet's narrowphase leaves the manifolds of a pair of such bodies as they were (it only
  // looks at pairs with an awake body), so the pair touches as it did and need not be read again.
  // Bodies at rest on a course are most of its pairs. A body woken before a sub-step cannot fall
  // asleep again within it (its sleep timer starts over), so two sleeping read-outs in a row mean
  // it slept through the sub-step between them.
  //
  // The read-out that last found a body awake (or the next one, when built or re-added) is kept in
  // its collision object's user index, beside its activation state: the manifold loop reads both
  // from the objects the manifold names. Read-outs are counted per scene, far below 2^31.
  static bool frozen(const btCollisionObject& o, uint64_t now) {
    return !o.isActive() && int64_t(o.getUserIndex()) + 1 < int64_t(now);
  }
  static void markAwake(btCollisionObject& o, uint64_t at) { o.setUserIndex(int(at)); }

  // Everything the body's shape meets on the way from `from` to `to`, nearest first. The list is
  // the world's scratch one: valid until the next sweep.
  const Hits& sweep(Body& b, const btConvexShape& shape, const btTransform& from, const btTransform& to) {
    AllHits cb;
    rawHits.clear();
    cb.hits = &rawHits;
    cb.self = b.rb.get();
    // A trigger the mover already touches: its crossing is not reported again (reportCrossing), and
    // a trigger stops no move. (A solid the mover touches may still stop it, even a trigger mover.)
    const std::pair<const World*, const Body*> context{this, &b};
    cb.context = &context;
    cb.passOver = [](const void* c, const btCollisionObject& other) {
      const auto& [world, mover] = *static_cast<const std::pair<const World*, const Body*>*>(c);
      const auto* hit = static_cast<const Body*>(other.getUserPointer());
      return hit && hit->shape.trigger && world->isTouching(keyOf(*mover, *hit));
    };
    cb.m_collisionFilterGroup = b.rb->getBroadphaseHandle()->m_collisionFilterGroup;
    cb.m_collisionFilterMask = b.rb->getBroadphaseHandle()->m_collisionFilterMask;
    world->convexSweepTest(&shape, from, to, cb);
    Hits& hits = sweptHits;
    hits.clear();
    for (const auto& h : rawHits)
      if (auto* hb = static_cast<Body*>(h.object->getUserPointer()); hb && mayMeet(b, *hb)) hits.push_back({h, hb});
    std::sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) {
      return x.first.fraction != y.first.fraction ? x.first.fraction < y.first.fraction : x.second->seq < y.second->seq;
    });
    return hits;
  }

  static bool opposes(const AllHits::Hit& h, const btVector3& dir) {
    return h.normal.dot(dir) < -kOpposeCos * h.normal.length();
  }

  // Reports a crossing met by a sweep unless the pair already touches. A solid hit that does not
  // oppose the move (the floor under a mover) is left to the narrowphase.
  void reportCrossing(Body& b, const std::pair<AllHits::Hit, Body*>& h, const btVector3& dir) {
    if (isTouching(keyOf(b, *h.second))) return;
    const bool trigger = b.shape.trigger || h.second->shape.trigger;
    if (!trigger && h.second->kind != Kind::Dynamic && !opposes(h.first, dir)) return;
    emitEnter(b, *h.second, trigger);
  }

  // Moves a dynamic body along its scripted move, meeting what lies on the way: every trigger and
  // light dynamic body crossed is reported, the nearest opposing static or kinematic solid stops
  // the move, and what is left of it slides along that solid.
  void sweepTo(Body& b, const btTransform& target) {
    auto* convex = dynamic_cast<btConvexShape*>(b.btShape.get());
    btTransform from = b.rb->getWorldTransform();
    from.setBasis(target.getBasis());
    btVector3 end = target.getOrigin();
    for (int slide = 0; slide < kMaxSlides && convex; ++slide) {
      const btVector3 move = end - from.getOrigin();
      const btScalar len = move.length();
      if (len <= btScalar(1e-7)) break;
      btTransform to = from;
      to.setOrigin(end);
      const Hits& hits = sweep(b, *convex, from, to);
      const btVector3 dir = move / len;
      const std::pair<AllHits::Hit, Body*>* stop = nullptr;
      for (const auto& h : hits) {
        if (!h.second->shape.trigger && h.second->kind != Kind::Dynamic && opposes(h.first, dir)) {
          stop = &h;
          break;
        }
      }
      for (const auto& h : hits) {
        if (stop && h.first.fraction > stop->first.fraction) break;
        reportCrossing(b, h, dir);
      }
      if (!stop) {
        from.setOrigin(end);
        break;
      }
      const btScalar reach = std::max(btScalar(0), len * stop->first.fraction - kSkin);
      from.setOrigin(from.getOrigin() + dir * reach);
      const btVector3 normal = stop->first.normal.normalized();
      btVector3 rest = end - from.getOrigin();
      rest -= normal * rest.dot(normal);
      end = from.getOrigin() + rest;
      if (slide == kMaxSlides - 1) end = from.getOrigin();
    }
    if (!convex) from.setOrigin(end);
    place(*b.rb, from);
    b.rb->activate(true);
  }

  // Thinnest extent of a body's shape.
  static float thickness(const Shape& s) {
    return s.type == ColliderShape::Sphere ? 2 * s.radius : 2 * std::min({s.half.x, s.half.y, s.half.z});
  }

  // A kinematic mover is not stopped by anything, but a move long enough to jump a thin obstacle
  // in one frame is swept so that what it crossed is still reported.
  void moveKinematic(Body& b, const btTransform& target) {
    const btTransform from = b.rb->getWorldTransform();
    const btVector3 move = target.getOrigin() - from.getOrigin();
    auto* convex = dynamic_cast<btConvexShape*>(b.btShape.get());
    if (convex && move.length() > thickness(b.shape) + kThinnest) {
      const btVector3 dir = move.normalized();
      for (const auto& h : sweep(b, *convex, from, target)) reportCrossing(b, h, dir);
    }
    place(*b.rb, target);
  }

  // A dynamic body that the solver moved (a fall, a shove) further in one sub-step than it and a
  // thin gate together still reports the triggers it crossed.
  void reportSolverCrossings(Body& b, const btTransform& from) {
    const btTransform& to = b.rb->getWorldTransform();
    const btVector3 move = to.getOrigin() - from.getOrigin();
    auto* convex = dynamic_cast<btConvexShape*>(b.btShape.get());
    if (!convex || move.length() <= thickness(b.shape) + kThinnest) return;
    const btVector3 dir = move.normalized();
    for (const auto& h : sweep(b, *convex, from, to))
      if (b.shape.trigger || h.second->shape.trigger) reportCrossing(b, h, dir);
  }

  // Writes a dynamic body's pose back into its object (through any parent).
  void pull(Body& b) {
    Object* o = scene->get(b.ref);
    if (!o) return;
    const btTransform& t = b.rb->getWorldTransform();
    const glm::quat rot = b.shape.lockRotation ? b.synced.rotation : gl(t.getRotation());
    const glm::vec3 pos = gl(t.getOrigin()) - rot * b.shape.offset;
    if (!b.shape.lockRotation) scene->setWorldRotation(b.ref, rot);
    scene->setWorldPosition(b.ref, pos);
    b.synced = scene->world(b.ref);
  }

  void removeBody(Body& b) {
    traceLine('R', b.seq);
    // Its pairs are dropped, silently, at the next read-out: no search over every pair here.
    unbuild(b);
    if (b.ref.slot < bySlot.size() && bySlot[b.ref.slot] == &b) bySlot[b.ref.slot] = nullptr;
  }

  Body* find(ObjectRef ref) const {
    if (ref.slot >= bySlot.size()) return nullptr;
    Body* b = bySlot[ref.slot];
    return b && b->ref == ref ? b : nullptr;
  }

  // Room for `count` bodies at once: our own records and lists, and Bullet's blocks for each body
  // (the body, its shape, its broadphase proxy and tree nodes) waiting in the pool. Bullet's own
  // growing arrays (pairs, islands, solver rows) take the blocks their last growth freed.
  void reserve(size_t count, size_t slots) {
    if (bySlot.size() < slots) bySlot.resize(slots, nullptr);
    bodies.reserve(count);
    newBodies.reserve(count);
    moved.reserve(count);
    rigid.reserve(count);
    rigidAwake.reserve(count);
    awakeDynamics.reserve(count);
    before.reserve(count);
    spareBodies.reserve(count + spareBodies.size());
    while (spareBodies.size() < count) spareBodies.push_back(std::make_unique<Body>());
    reservedBodies = count;
    const size_t shape = std::max(sizeof(btBoxShape), sizeof(btSphereShape));
    // Bullet's lists of pointers and pairs (islands, the pair cache, the island callback) grow by
    // doubling up to a few pairs of 32 bytes per body: a few blocks of every size on the way.
    bullet_pool::prefill(count,
                         {sizeof(btRigidBody), shape, sizeof(btDbvtProxy), sizeof(btDbvtNode), sizeof(btDbvtNode)},
                         128 * count, 4);
  }

  std::unique_ptr<Body> newBody() {
    if (spareBodies.empty()) return std::make_unique<Body>();
    std::unique_ptr<Body> b = std::move(spareBodies.back());
    spareBodies.pop_back();
    // Starts over as a new one, keeping the room of its layer name.
    std::string layer = std::move(b->shape.layer);
    *b = Body{};
    layer.clear();
    b->shape.layer = std::move(layer);
    return b;
  }

  // Whether a static solid or a resting dynamic one holds the body up where it was built (a contact
  // at most touching, its normal towards the body against gravity), and nothing it must report or
  // ride on touches it: a trigger, a kinematic mover.
  struct Support : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    btVector3 up{0, 1, 0};
    bool found = false;
    bool blocked = false;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
      const bool selfIsA = w0->getCollisionObject() == self;
      const btCollisionObject* other = selfIsA ? w1->getCollisionObject() : w0->getCollisionObject();
      const auto* ob = static_cast<const Body*>(other->getUserPointer());
      if (cp.getDistance() > kEnterSlop) return 0;
      if (!ob || ob->shape.trigger || ob->kind == Kind::Kinematic) {
        blocked = true;
        return 0;
      }
      const btVector3 n = selfIsA ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
      if (n.dot(up) >= kRestCos) found = true;
      return 0;
    }
  };

  // Wakes the sleeping bodies a collider touches.
  struct Waker : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
      const btCollisionObject* other =
          w0->getCollisionObject() == self ? w1->getCollisionObject() : w0->getCollisionObject();
      if (cp.getDistance() <= kEnterSlop && other->getActivationState() == ISLAND_SLEEPING &&
          !other->isStaticOrKinematicObject())
        const_cast<btCollisionObject*>(other)->activate(true);
      return 0;
    }
  };

  // The same test as Support for a whole scene's bodies at once: one narrowphase pass over the
  // pairs the broadphase finds, read from the manifolds, instead of a query per body.
  void settleTogether(const btVector3& up) {
    for (Body* b : newBodies) b->settle = (b->kind == Kind::Dynamic && b->shape.gravity && !b->shape.trigger) ? 1 : 0;
    world->performDiscreteCollisionDetection();
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
      auto* a = static_cast<Body*>(m->getBody0()->getUserPointer());
      auto* b = static_cast<Body*>(m->getBody1()->getUserPointer());
      if (!a || !b || (!a->settle && !b->settle)) continue;
      for (int p = 0; p < m->getNumContacts(); ++p) {
        const btManifoldPoint& cp = m->getContactPoint(p);
        if (cp.getDistance() > kEnterSlop) continue;
        // The normal on B points towards A.
        for (int side = 0; side < 2; ++side) {
          Body* self = side == 0 ? a : b;
          const Body* other = side == 0 ? b : a;
          if (!self->settle) continue;
          // A trigger holds nothing up, but need not keep the body awake either: this pass made the
          // pair's manifold, which the first read-out finds (the body is new to it) and reports.
          if (other->shape.trigger) continue;
          if (other->kind == Kind::Kinematic) {
            self->settle |= 4;
            continue;
          }
          const btVector3 normal = side == 0 ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
          if (normal.dot(up) >= kRestCos) self->settle |= 2;
        }
      }
    }
    for (Body* b : newBodies) {
      if (b->settle == 3) b->rb->setActivationState(ISLAND_SLEEPING);
      b->settle = 0;
    }
  }

  // Bodies built resting on something (the wall blocks of a course) start asleep: awake, Bullet
  // would solve every one of them each step until its sleep timer ran out, seconds into play.
  // Whatever touches one wakes it, as it wakes any sleeping body; one built in the air still falls.
  // A collider that appears later next to a sleeping body wakes it, as the narrowphase would not
  // look at that pair otherwise.
  void settleNewBodies(bool wakeTouched) {
    const btScalar g = bt(gravity).length();
    if (!wakeTouched && newBodies.size() >= kSettleTogether && g > btScalar(1e-6)) {
      settleTogether(-bt(gravity) / g);
      for (Body* b : newBodies) traceBody(*b);
      newBodies.clear();
      return;
    }
    for (Body* b : newBodies) {
      if (b->kind != Kind::Dynamic) {
        if (!wakeTouched) continue;
        Waker cb;
        cb.self = b->rb.get();
        world->contactTest(b->rb.get(), cb);
        continue;
      }
      if (g <= btScalar(1e-6) || !b->shape.gravity || b->shape.trigger) continue;
      Support cb;
      cb.self = b->rb.get();
      cb.up = -bt(gravity) / g;
      world->contactTest(b->rb.get(), cb);
      if (cb.found && !cb.blocked) b->rb->setActivationState(ISLAND_SLEEPING);
    }
    for (Body* b : newBodies) traceBody(*b);
    newBodies.clear();
  }

  void step(Scene& s, float dt, std::vector<PhysicsEvent>& events) {
    ensureWorld();
    scene = &s;
    out = &events;
    ++stamp;
    moved.clear();
    // The scene's own colliders, built together at its load, wake no one.
    const bool wakeTouched = !bodies.empty();
    size_t seenNow = 0;  // bodies found again or built this step: all of them, and none is removed
    if (listedScene != &s || listedStructure != s.structure()) {
      const std::vector<ObjectRef>& order = s.order();
      colliderObjects.clear();
      // Grown as scene order grew, so that a scene making copies in play does not allocate here.
      if (colliderObjects.capacity() < order.size()) colliderObjects.reserve(order.capacity());
      for (ObjectRef ref : order)
        if (const Object* o = s.get(ref); o && o->collider) colliderObjects.push_back({ref, o});
      listedScene = &s;
      listedStructure = s.structure();
    }
    for (const auto& [ref, o] : colliderObjects) {
      if (!o->collider) continue;
      if (!o->transform.parent.isSet()) {
        // A root: active by its own flag, its transform is its world pose and it owns its contacts.
        if (!o->activeSelf || o->isTemplate) continue;
        if (Body* b = find(ref); b && unchanged(*o, *b)) {
          b->seen = stamp;
          ++seenNow;
          b->owner = ref;
          continue;
        }
      }
      if (!s.activeInHierarchy(ref)) continue;
      const WorldPose wp = s.world(ref);
      describe(*o, wp, scratchShape);
      const Shape& shape = scratchShape;
      Body* found = find(ref);
      if (!found) {
        auto b = newBody();
        b->ref = ref;
        b->seq = nextSeq++;
        b->seen = stamp;
        ++seenNow;
        b->owner = collisionOwner(ref);
        build(*b, shape, wp);
        newBodies.push_back(b.get());
        if (ref.slot >= bySlot.size()) bySlot.resize(std::max<size_t>(ref.slot + 1, bySlot.size() * 2), nullptr);
        bySlot[ref.slot] = b.get();
        bodies.push_back(std::move(b));
        continue;
      }
      Body& b = *found;
      b.seen = stamp;
      ++seenNow;
      b.owner = collisionOwner(ref);
      remember(*o->collider, b);
      if (!(shape == b.shape)) {
        // Resized or retyped: a fresh body in the same place of the pair order.
        traceLine('R', b.seq);
        unbuild(b);
        build(b, shape, wp);
        traceBody(b);
      } else if (!samePose(wp, b.synced)) {
        moved.push_back({&b, wp});
      }
    }
    // Hidden and removed objects leave the world with their pairs, silently.
    size_t kept = seenNow == bodies.size() ? bodies.size() : 0;
    for (size_t i = kept; i < bodies.size(); ++i) {
      if (bodies[i]->seen != stamp) {
        removeBody(*bodies[i]);
        continue;
      }
      if (kept != i) std::swap(bodies[kept], bodies[i]);
      ++kept;
    }
    for (size_t i = kept; i < bodies.size(); ++i) spareBodies.push_back(std::move(bodies[i]));
    bodies.resize(kept);
    settleNewBodies(wakeTouched);
    if (dynamicsStale) {
      dynamics.clear();
      rigid.clear();
      for (auto& b : bodies)
        if (b->kind == Kind::Dynamic) {
          dynamics.push_back(b.get());
          rigid.push_back(b->rb.get());
        }
      for (auto& b : bodies)
        if (b->kind != Kind::Dynamic) rigid.push_back(b->rb.get());
      // Whatever they held, the read-out after a build or a removal lists the manifolds afresh.
      rigidAwake.assign(rigid.size(), 0);
      dynamicsStale = false;
    }
    // Solids and triggers first, so that a swept body meets them where they are now.
    for (auto& [b, wp] : moved) {
      if (b->kind == Kind::Dynamic) continue;
      if (b->kind == Kind::Static) promote(*b);
      moveKinematic(*b, bodyTransform(wp, b->shape));
      b->synced = wp;
      tracePose(*b);
    }
    for (auto& [b, wp] : moved) {
      if (b->kind != Kind::Dynamic) continue;
      b->synced = wp;
      sweepTo(*b, bodyTransform(wp, b->shape));
      tracePose(*b);
    }
    // A step too short for the solver to notice only updates contacts, like a frozen one.
    const int subSteps = dt > 1e-6f ? std::max(1, int(std::ceil(dt / maxSubStep - 1e-3f))) : 0;
    if (subSteps == 0) {
      world->performDiscreteCollisionDetection();
      readContacts();
    }
    const float h = subSteps ? dt / float(subSteps) : 0.0f;
    for (int i = 0; i < subSteps; ++i) {
      before.clear();
      for (size_t d = 0; d < dynamics.size(); ++d)
        if (rigid[d]->isActive()) before.push_back({dynamics[d], rigid[d]->getWorldTransform()});
      world->stepSimulation(h, 0, h);
      readContacts();
      for (auto& [b, from] : before) reportSolverCrossings(*b, from);
    }
    traceSubSteps(subSteps, h);
    // Nothing since the last read-out woke a body or put one to sleep.
    for (Body* b : awakeDynamics) pull(*b);
    scene = nullptr;
    out = nullptr;
  }
};

BulletPhysics::BulletPhysics() : w_((bullet_pool::install(), std::make_unique<World>())) {}
BulletPhysics::~BulletPhysics() = default;

void BulletPhysics::reset() { w_->clear(); }

void BulletPhysics::step(Scene& scene, float dt, std::vector<PhysicsEvent>& events) {
  w_->step(scene, std::isfinite(dt) ? std::max(dt, 0.0f) : 0.0f, events);
}

void BulletPhysics::setGravity(const glm::vec3& g) {
  w_->gravity = g;
  if (w_->world) w_->world->setGravity(bt(g));
}

void BulletPhysics::setMaxSubStep(float seconds) {
  if (seconds > 0 && std::isfinite(seconds)) w_->maxSubStep = seconds;
}

size_t BulletPhysics::bodyCount() const { return w_->bodies.size(); }

void BulletPhysics::reserve(size_t bodies, size_t slots) { w_->reserve(bodies, slots); }

void BulletPhysics::setTrace(std::FILE* out) {
  w_->flushTrace();
  w_->trace = out;
  if (out) std::fprintf(out, "G %.9g %.9g %.9g\n", w_->gravity.x, w_->gravity.y, w_->gravity.z);
}
