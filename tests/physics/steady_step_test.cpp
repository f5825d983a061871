// A steady physics step allocates nothing: the step's scratch lists, the touching pairs and the
// bodies of removed objects are kept and reused. Counts the C++ heap allocations made on this
// thread inside BulletPhysics::step while a busy scene plays the same pattern over and over.
#include <cmath>
#include <cstdlib>
#include <new>

#include "support/alloc_counter.hpp"

#include "physics_fixture.hpp"

namespace {
void* volatile tSink = nullptr;  // keeps the probe allocation from being optimised away
}  // namespace

namespace phys_test {
namespace {

TEST_F(PhysicsFixture, SteadyStepsOfABusySceneAllocateNothing) {
  if (!STARLANE_COUNTING_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
  constexpr int kPeriod = 120;    // steps of one back-and-forth of the ball
  constexpr int kShotEvery = 10;  // a new shot each this many steps...
  constexpr int kShotLife = 35;   // ...living this long
  constexpr float kDt = 1.0f / 60.0f;
  ground();
  ObjectRef b = ball({0, 0.5f, 2});
  for (float z : {4.0f, 6.0f, 8.0f}) box("Gate", {0, 1, z}, {8, 2, 0.2f}, true);
  box("Wall", {3, 0.5f, 12}, {1, 1, 1});
  // A static collider that the test moves, so it is promoted and swept like a spinning bar.
  ObjectRef bar = box("Bar", {-2, 0.5f, 10}, {1, 1, 3});
  // Fast kinematic shots of one gun: a layer name too long for a short-string buffer, crossing
  // the gates and the wall in one or two steps each.
  std::vector<std::pair<ObjectRef, int>> shots;
  auto spawnShot = [&](int step) {
    ObjectRef s = box("Shot", {3, 0.5f, 0}, {0.3f, 0.3f, 0.3f}, false, BodyType::Kinematic);
    obj(s).collider->layer = "rounds-of-the-player-blue-gun";
    shots.push_back({s, step});
  };

  std::vector<PhysicsEvent> ev;
  ev.reserve(64);
  long enters = 0, exits = 0;
  auto play = [&](int step) {
    // Scripted moves and spawns happen outside the counted step, as the engine's scripts do.
    const float phase = 2.0f * 3.14159265f * float(step % kPeriod) / float(kPeriod);
    obj(b).transform.position = {0, 0.5f, 6.0f + 4.0f * std::sin(phase)};
    obj(bar).transform.position.x = -2.0f + std::sin(phase);
    for (auto& [s, born] : shots) obj(s).transform.position.z = float(step - born) * 0.8f;
    if (!shots.empty() && step - shots.front().second >= kShotLife) {
      scene->remove(shots.front().first);
      scene->flushRemovals();
      shots.erase(shots.begin());
    }
    if (step % kShotEvery == 0) spawnShot(step);
    ev.clear();
    alloc_count::counting = true;
    physics.step(*scene, kDt, ev);
    alloc_count::counting = false;
    for (const PhysicsEvent& e : ev) {
      enters += e.type == PhysicsEvent::Type::TriggerEnter;
      exits += e.type == PhysicsEvent::Type::TriggerExit;
    }
  };

  // Warm-up: every list grows to the size the pattern needs.
  int step = 0;
  for (; step < 3 * kPeriod; ++step) play(step);
  // The counter sees this thread's allocations.
  alloc_count::counting = true;
  tSink = new std::string(100, 'x');
  alloc_count::counting = false;
  delete static_cast<std::string*>(tSink);
  ASSERT_GE(alloc_count::allocations, 1);

  alloc_count::allocations = 0;
  enters = exits = 0;
  const size_t bodiesBefore = physics.bodyCount();
  for (; step < 6 * kPeriod; ++step) play(step);
  EXPECT_EQ(alloc_count::allocations, 0);
  // The counted steps were busy: shots came and went and gates were entered and left.
  EXPECT_GE(enters, 30);
  EXPECT_GE(exits, 30);
  EXPECT_EQ(physics.bodyCount(), bodiesBefore);
}

}  // namespace
}  // namespace phys_test
