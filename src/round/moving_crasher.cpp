#include "round/moving_crasher.hpp"

#include <algorithm>
#include <cmath>

#include "platform/script_host.hpp"
#include "round/destroyer_objects.hpp"
#include "round/moving_block.hpp"

namespace {

// Floors against a scene that would flood itself: a shorter interval than this, or more live copies
// of one spawner than this, is refused and logged once, naming the spawner.
constexpr float kMinSpawnInterval = 0.1f;
constexpr size_t kMaxLiveCopies = 128;

// Distance along the ray from `origin` in direction `dir` (unit) to the box collider of `ref`, or a
// negative number when the ray misses it. A block driving along the ray meets the box no later.
float distanceToBox(const Scene& s, ObjectRef ref, const glm::vec3& origin, const glm::vec3& dir) {
  const Object* o = s.get(ref);
  const WorldPose w = s.world(ref);
  const glm::quat inv = glm::inverse(w.rotation);
  const glm::vec3 centre = w.position + w.rotation * (o->collider->center * w.scale);
  const glm::vec3 half = glm::abs(o->collider->size * w.scale) * 0.5f;
  const glm::vec3 p = inv * (origin - centre);
  const glm::vec3 d = inv * dir;
  float near = 0.0f;
  float far = 1e30f;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) < 1e-9f) {
      if (std::abs(p[i]) > half[i]) return -1.0f;
      continue;
    }
    float t0 = (-half[i] - p[i]) / d[i];
    float t1 = (half[i] - p[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    near = std::max(near, t0);
    far = std::min(far, t1);
    if (near > far) return -1.0f;
  }
  return near;
}

}  // namespace

size_t MovingCrasher::mostAlive() const {
  if (spawnTimeBlock <= 0.0f) return 1;  // released once
  const Scene& s = scene();
  const Object* block = s.get(blockObjet);
  const MovingBlock* mover = nullptr;
  if (block)
    for (const auto& sc : block->scripts)
      if (auto* m = dynamic_cast<const MovingBlock*>(sc.get())) mover = m;
  if (!mover || mover->forceSpeed <= 0 || !mover->DirectionName || *mover->DirectionName != "forward" ||
      !s.alive(spawnPoint))
    return kMaxLiveCopies;
  const WorldPose from = s.world(spawnPoint);
  const glm::vec3 dir = glm::normalize(from.rotation * glm::vec3(0.0f, 0.0f, 1.0f));
  float nearest = -1.0f;
  for (ObjectRef r : s.order()) {
    const Object* o = s.get(r);
    if (!o || !o->collider || o->collider->shape != ColliderShape::Box || o->isTemplate) continue;
    bool remover = false;
    for (const auto& sc : o->scripts) remover = remover || dynamic_cast<const DestroyerObjects*>(sc.get());
    if (!remover) continue;
    const float d = distanceToBox(s, r, from.position, dir);
    if (d >= 0.0f && (nearest < 0.0f || d < nearest)) nearest = d;
  }
  if (nearest < 0.0f) return kMaxLiveCopies;
  // Released while the first drives there, one more in the frame it is removed, and one spare.
  const float drive = nearest / float(mover->forceSpeed);
  return std::min(kMaxLiveCopies, size_t(std::ceil(drive / spawnTimeBlock)) + 2);
}

void MovingCrasher::Prepare() {
  if (spawnTimeBlock > 0.0f && spawnTimeBlock < kMinSpawnInterval) return;  // releases nothing
  ReserveCopies(blockObjet, mostAlive());
}

void MovingCrasher::Start() {
  if (spawnTimeBlock > 0.0f && spawnTimeBlock < kMinSpawnInterval) {
    eng().log().error("spawner '" + scene().pathOf(gameObject) + "': spawnTimeBlock " + std::to_string(spawnTimeBlock) +
                      " s refused: releases must be at least " + std::to_string(kMinSpawnInterval) +
                      " s apart; it releases nothing");
    return;
  }
  live_.reserve(kMaxLiveCopies);
  InvokeRepeating("SpawnBlock", 0.0f, spawnTimeBlock);
}

// Released copies are left to their own scripts; the spawner only counts the ones still there.
void MovingCrasher::SpawnBlock() {
  std::erase_if(live_, [this](ObjectRef r) { return !scene().alive(r); });
  if (live_.size() >= kMaxLiveCopies) {
    if (!capLogged_)
      eng().log().warn("spawner '" + scene().pathOf(gameObject) + "' has " + std::to_string(live_.size()) +
                       " copies in the scene, the most it may keep: it releases no more until some are gone");
    capLogged_ = true;
    return;
  }
  const glm::vec3 pos = WorldPosition(spawnPoint);
  const glm::quat rot = WorldRotation(spawnPoint);
  live_.push_back(Instantiate(blockObjet, pos, rot));
}
