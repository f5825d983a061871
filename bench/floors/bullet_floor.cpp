// Floor for the headless frame and the physics part of a scene load: Bullet alone, with nothing
// of the game's, doing what the game asks of it in one play of a round. The game writes the
// requests (bodies built and removed, poses set, sub-steps run) with `headless_cost --trace`; this
// program reads them all first, then builds the same bodies in a world set up like the game's
// (same broadphase, solver, filter of pairs that never meet) and replays them, reading each
// sub-step's manifolds as the least contact read-out there can be.
//
//   bullet_floor TRACE [--frames N] [--dump-frames]
// prints "bullet_floor: frames N build_us B frame_us_mean F" in thread CPU time: B is building the
// bodies of the first step (the scene's colliders), F the mean of the N frames after that first one
// (all of the trace without --frames), as headless_cost counts them; then the median, 99th
// percentile and maximum of those frames, the first 300 apart from the rest, to show how uneven
// Bullet's own work is over a play. Under valgrind --tool=callgrind --instr-atstart=no the frames
// after the build are counted; --dump-frames writes each of them on its own.
#include <BulletCollision/CollisionDispatch/btSphereBoxCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

double threadMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

struct BodyDef {
  unsigned long long seq = 0;
  int shape = 0;
  float hx = 0, hy = 0, hz = 0, radius = 0, mass = 0;
  int kind = 0, trigger = 0, lockRotation = 0, gravity = 1;
  unsigned long long owner = 0;
  size_t layer = 0;
  int asleep = 0;
  float p[3] = {}, q[4] = {};
};
struct Event {
  char type;  // B build, R remove, P promote, M pose, S sub-steps (the end of a frame)
  BodyDef body;
  int subSteps = 0;
  float h = 0;
};

struct Body {
  BodyDef def;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btRigidBody> rb;
};

struct Filter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* a = static_cast<const Body*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
    auto* b = static_cast<const Body*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
    if (!a || !b) return true;
    return a->def.owner != b->def.owner && !(a->def.layer != 0 && a->def.layer == b->def.layer);
  }
};

// Pairs of a sphere and a box with a trigger among them take Bullet's closed-form sphere-box test,
// as the game's do; solid ones the configuration's own.
struct SphereBoxUnlessSolid : btCollisionAlgorithmCreateFunc {
  btCollisionAlgorithmCreateFunc* general = nullptr;
  btSphereBoxCollisionAlgorithm::CreateFunc closedForm;
  btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                 const btCollisionObjectWrapper* w0,
                                                 const btCollisionObjectWrapper* w1) override {
    const bool solid = w0->getCollisionObject()->hasContactResponse() && w1->getCollisionObject()->hasContactResponse();
    return (solid ? general : &closedForm)->CreateCollisionAlgorithm(ci, w0, w1);
  }
};

struct World {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  SphereBoxUnlessSolid sphereBox, boxSphere;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  Filter filter;
  std::unordered_map<unsigned long long, std::unique_ptr<Body>> bodies;
  long touching = 0;

  explicit World(const btVector3& g) {
    sphereBox.general = config.getCollisionAlgorithmCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE);
    boxSphere.general = config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE);
    boxSphere.closedForm.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, &sphereBox);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &boxSphere);
    world.setGravity(g);
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setForceUpdateAllAabbs(false);
  }

  static void groups(int kind, int& group, int& mask) {
    group = kind == 2   ? btBroadphaseProxy::DefaultFilter
            : kind == 1 ? btBroadphaseProxy::KinematicFilter
                        : btBroadphaseProxy::StaticFilter;
    mask = kind == 0 ? (btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter) : btBroadphaseProxy::AllFilter;
  }

  void build(const BodyDef& d) {
    auto b = std::make_unique<Body>();
    b->def = d;
    if (d.shape == 1) b->shape = std::make_unique<btSphereShape>(d.radius);
    else b->shape = std::make_unique<btBoxShape>(btVector3(d.hx, d.hy, d.hz));
    const float mass = d.kind == 2 ? d.mass : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (mass > 0) b->shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b->shape.get(), inertia);
    info.m_startWorldTransform =
        btTransform(btQuaternion(d.q[0], d.q[1], d.q[2], d.q[3]), btVector3(d.p[0], d.p[1], d.p[2]));
    b->rb = std::make_unique<btRigidBody>(info);
    b->rb->setUserPointer(b.get());
    int flags = b->rb->getCollisionFlags();
    if (d.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (d.kind == 1) {
      flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
      b->rb->setActivationState(DISABLE_DEACTIVATION);
    }
    if (d.kind == 2) {
      if (d.lockRotation) b->rb->setAngularFactor(0);
      const float thin = d.shape == 1 ? 2 * d.radius : 2 * std::min({d.hx, d.hy, d.hz});
      b->rb->setCcdMotionThreshold(thin * 0.5f);
      b->rb->setCcdSweptSphereRadius(thin * 0.4f);
      if (!d.gravity) b->rb->setFlags(b->rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    }
    b->rb->setCollisionFlags(flags);
    int group, mask;
    groups(d.kind, group, mask);
    world.addRigidBody(b->rb.get(), group, mask);
    if (d.asleep) b->rb->setActivationState(ISLAND_SLEEPING);
    bodies[d.seq] = std::move(b);
  }

  void remove(unsigned long long seq) {
    auto it = bodies.find(seq);
    if (it == bodies.end()) return;
    world.removeRigidBody(it->second->rb.get());
    bodies.erase(it);
  }

  void promote(unsigned long long seq) {
    auto it = bodies.find(seq);
    if (it == bodies.end()) return;
    btRigidBody& rb = *it->second->rb;
    world.removeRigidBody(&rb);
    it->second->def.kind = 1;
    rb.setCollisionFlags((rb.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                         btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.forceActivationState(DISABLE_DEACTIVATION);
    int group, mask;
    groups(1, group, mask);
    world.addRigidBody(&rb, group, mask);
  }

  void pose(const BodyDef& d) {
    auto it = bodies.find(d.seq);
    if (it == bodies.end()) return;
    btRigidBody& rb = *it->second->rb;
    const btTransform t(btQuaternion(d.q[0], d.q[1], d.q[2], d.q[3]), btVector3(d.p[0], d.p[1], d.p[2]));
    rb.setWorldTransform(t);
    rb.setInterpolationWorldTransform(t);
    if (it->second->def.kind == 2) rb.activate(true);
  }

  // The least read-out: every manifold's points looked at once.
  void readContacts() {
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      for (int p = 0; p < m->getNumContacts(); ++p)
        if (m->getContactPoint(p).getDistance() <= 0.005f) {
          ++touching;
          break;
        }
    }
  }

  void steps(int n, float h) {
    if (n == 0) {
      world.performDiscreteCollisionDetection();
      readContacts();
    }
    for (int i = 0; i < n; ++i) {
      world.stepSimulation(h, 0, h);
      readContacts();
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bullet_floor TRACE [--frames N]\n");
    return 2;
  }
  long frames = -1;
  bool dumpFrames = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump-frames") == 0) dumpFrames = true;
    else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frames = std::atol(argv[++i]);
  }
  std::FILE* in = std::fopen(argv[1], "r");
  if (!in) {
    std::fprintf(stderr, "bullet_floor: cannot read %s\n", argv[1]);
    return 1;
  }
  // The whole trace is read before anything is timed.
  btVector3 gravity(0, -9.81f, 0);
  std::vector<Event> events;
  char line[512];
  while (std::fgets(line, sizeof line, in)) {
    Event e{};
    e.type = line[0];
    BodyDef& d = e.body;
    switch (e.type) {
      case 'G': {
        float x, y, z;
        if (std::sscanf(line + 1, "%f %f %f", &x, &y, &z) == 3) gravity = btVector3(x, y, z);
        continue;
      }
      case 'B':
        if (std::sscanf(line + 1, "%llu %d %f %f %f %f %f %d %d %d %d %llu %zu %d %f %f %f %f %f %f %f", &d.seq,
                        &d.shape, &d.hx, &d.hy, &d.hz, &d.radius, &d.mass, &d.kind, &d.trigger, &d.lockRotation,
                        &d.gravity, &d.owner, &d.layer, &d.asleep, &d.p[0], &d.p[1], &d.p[2], &d.q[0], &d.q[1], &d.q[2],
                        &d.q[3]) != 21)
          continue;
        break;
      case 'R':
      case 'P':
        if (std::sscanf(line + 1, "%llu", &d.seq) != 1) continue;
        break;
      case 'M':
        if (std::sscanf(line + 1, "%llu %f %f %f %f %f %f %f", &d.seq, &d.p[0], &d.p[1], &d.p[2], &d.q[0], &d.q[1],
                        &d.q[2], &d.q[3]) != 8)
          continue;
        break;
      case 'S':
        if (std::sscanf(line + 1, "%d %f", &e.subSteps, &e.h) != 2) continue;
        break;
      case 'X':  // the scene was replaced: one scene is replayed
        break;
      default: continue;
    }
    if (e.type == 'X') break;
    events.push_back(e);
  }
  std::fclose(in);

  World world(gravity);
  std::vector<double> early, late;  // frame times, the first 300 frames after the build and the rest
  early.reserve(300);
  late.reserve(events.size());
  long frame = 0;  // frames finished
  double buildUs = 0, framesUs = 0;
  bool building = true;
  double t0 = threadMicros();
  double frameStart = t0;
  for (const Event& e : events) {
    if (frames >= 0 && frame > frames) break;
    if (building && e.type != 'B') {
      buildUs = threadMicros() - t0;
      building = false;
    }
    switch (e.type) {
      case 'B': world.build(e.body); break;
      case 'R': world.remove(e.body.seq); break;
      case 'P': world.promote(e.body.seq); break;
      case 'M': world.pose(e.body); break;
      case 'S': {
        world.steps(e.subSteps, e.h);
        if (dumpFrames && frame > 0) CALLGRIND_DUMP_STATS_AT("frame");
        const double now = threadMicros();
        if (frame > 0) {
          framesUs += now - frameStart;
          (frame <= 300 ? early : late).push_back(now - frameStart);
        }
        frameStart = now;
        ++frame;
        // Under callgrind --instr-atstart=no, the frames after the build are counted.
        if (frame == 1) CALLGRIND_START_INSTRUMENTATION;
        break;
      }
    }
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  const long counted = frame > 0 ? frame - 1 : 0;
  std::printf("bullet_floor: frames %ld build_us %.1f frame_us_mean %.2f touching %ld\n", counted, buildUs,
              counted ? framesUs / double(counted) : 0.0, world.touching);
  const auto spread = [](const char* what, std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    std::printf("bullet_floor: %s median_us %.1f p99_us %.1f max_us %.1f p99/median %.2f\n", what, at(0.5), at(0.99),
                v.back(), at(0.99) / at(0.5));
  };
  std::vector<double> all(early);
  all.insert(all.end(), late.begin(), late.end());
  std::sort(all.begin(), all.end());
  if (!all.empty())
    std::printf("bullet_floor: p99_over_median %.2f\n",
                all[std::min(all.size() - 1, size_t(0.99 * double(all.size() - 1) + 0.5))] / all[all.size() / 2]);
  spread("frames 1-300", early);
  spread("frames after 300", late);
  return 0;
}
