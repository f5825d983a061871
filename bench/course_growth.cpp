// Growth of the frame with the course: the round's course (every root object with a collider in
// its subtree, the ball and the camera rig aside) laid end to end COPIES times, then played by the
// autopilot. Run under callgrind with instrumentation off at the start; only the measured frames
// are counted, so the instruction counts of the whole frame and of each step (the contact
// read-out among them) can be set side by side for 1, 2, 4 and 8 copies:
//
//   valgrind --tool=callgrind --collect-atstart=no bench/course_growth --copies 4 [--round 3-8] [--frames 120]
//
// Without valgrind it prints the same counts of bodies and the thread CPU per frame.
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_rig.hpp"

namespace {

double threadMicros() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

bool hasCollider(const Scene& s, ObjectRef r) {
  const Object* o = s.get(r);
  if (!o) return false;
  if (o->collider) return true;
  for (ObjectRef c : o->children)
    if (hasCollider(s, c)) return true;
  return false;
}

bool isCourse(const Scene& s, ObjectRef r) {
  const Object* o = s.get(r);
  if (!o || o->transform.parent.isSet() || o->isTemplate || o->camera || o->ui) return false;
  if (o->tag == "Player" || o->tag == "MainCamera") return false;
  for (ObjectRef c : o->children)
    if (const Object* k = s.get(c); k && (k->camera || k->tag == "Player")) return false;
  return hasCollider(s, r);
}

}  // namespace

int main(int argc, char** argv) {
  std::string round = "3-8";
  int copies = 1;
  long frames = 120;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--round") == 0) round = argv[i + 1];
    else if (std::strcmp(argv[i], "--copies") == 0) copies = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--frames") == 0) frames = std::atol(argv[i + 1]);
  }
  int level = 3, number = 8;
  std::sscanf(round.c_str(), "%d-%d", &level, &number);
  benchrig::RoundRig rig({}, (level - 1) * 10 + number);
  Engine& engine = *rig.engine;
  Scene& scene = engine.scene();
  // The course's length along z, from its colliders' positions.
  std::vector<ObjectRef> course;
  float zMin = 1e9f, zMax = -1e9f;
  for (ObjectRef r : scene.order())
    if (isCourse(scene, r)) course.push_back(r);
  for (ObjectRef r : scene.order()) {
    const Object* o = scene.get(r);
    if (!o || !o->collider || !scene.activeInHierarchy(r)) continue;
    const WorldPose w = scene.world(r);
    const float reach = std::max({std::abs(o->collider->size.z * w.scale.z), std::abs(o->collider->size.x * w.scale.x),
                                  o->collider->radius * 2.0f}) *
                        0.5f;
    zMin = std::min(zMin, w.position.z - reach);
    zMax = std::max(zMax, w.position.z + reach);
  }
  const float length = (zMax - zMin) + 10.0f;
  for (int k = 1; k < copies; ++k)
    for (ObjectRef r : course) {
      const WorldPose w = scene.world(r);
      engine.instantiate(r, w.position + glm::vec3(0, 0, length * float(k)), w.rotation);
    }
  // The copies are built awake; Bullet puts those at rest to sleep within its 2 s timer.
  for (int i = 0; i < 240; ++i) rig.frame();
  CALLGRIND_START_INSTRUMENTATION;
  const double t0 = threadMicros();
  long n = 0;
  for (; n < frames && !rig.ended(); ++n) rig.frame();
  const double us = threadMicros() - t0;
  CALLGRIND_STOP_INSTRUMENTATION;
  std::printf("course_growth: course %.0f long, copies %d course objects %zu bodies %zu frames %ld frame_us %.1f\n",
              length, copies, course.size(), rig.physics.bodyCount(), n, n ? us / double(n) : 0.0);
  return 0;
}
