// What the frame passes over must still be seen when it changes: pairs of sleeping bodies that a
// third body wakes, colliders changed in place between frames, and objects made during a frame.
#include "physics_fixture.hpp"

namespace phys_test {
namespace {

// A block at rest inside a trigger, asleep there (its pair with the trigger unread since).
struct SleepingBlock : PhysicsFixture {
  ObjectRef zone, block;
  void SetUp() override {
    PhysicsFixture::SetUp();
    ground();
    zone = box("Zone", {0, 1, 4}, {3, 2, 2}, true);
    block = box("Block", {0, 0.5f, 4}, {1, 1, 1}, false, BodyType::Dynamic);
    record(block);
    run(240);
    ASSERT_EQ(count("Block Enter Zone"), 1u);
  }
};

TEST_F(SleepingBlock, ShovedOutOfTheTriggerItLeavesIt) {
  // The ball wakes the block through Bullet alone (no script touches it) and shoves it out.
  ObjectRef b = ball();
  move(b, {0, 0, 6});
  run(150);
  ASSERT_GT(at(block).z, at(zone).z + 1.5f + 0.5f) << "the ball did not shove the block out of the zone";
  EXPECT_EQ(count("Block Enter Zone"), 1u);
  EXPECT_EQ(count("Block Exit Zone"), 1u);
}

TEST_F(SleepingBlock, MovedFarOutOfTheTriggerItLeavesItAtOnce) {
  // Its pair with the trigger is gone by the next read-out: only the wake tells that it ended.
  obj(block).transform.position = {0, 0.5f, 30};
  run(1);
  EXPECT_EQ(count("Block Exit Zone"), 1u);
  EXPECT_EQ(count("Block Enter Zone"), 1u);
}

TEST_F(SleepingBlock, NudgedWithinTheTriggerItStaysInIt) {
  // A ball put down away from it makes new pairs while the block sleeps; then the block is woken with
  // no pair of its own made or lost: only its waking says that its manifolds are to be read again.
  ball({0, 0.5f, -1.0f});
  run(10);
  obj(block).transform.position.z = 4.2f;
  run(120);
  EXPECT_EQ(count("Block Enter Zone"), 1u);
  EXPECT_EQ(count("Block Exit Zone"), 0u);
}

// A course's wall built resting on the ground inside a hint's trigger, in one load: the blocks start
// asleep all the same (awake, the solver would nudge them in the last bits until their sleep timers
// ran out, seconds into play), and each one's entering the trigger is still reported once.
TEST_F(PhysicsFixture, AWallBuiltInsideATriggerStartsAsleepAndStillEntersIt) {
  ground();
  box("Zone", {0, 1, 4}, {8, 2, 6}, true);
  std::vector<ObjectRef> blocks;
  for (int row = 0; row < 5; ++row) {
    for (int i = 0; i < 8; ++i) {
      blocks.push_back(box("Block", {float(i) - 3.5f, 0.5f, 2.0f + float(row)}, {1, 1, 1}, false, BodyType::Dynamic));
      record(blocks.back());
    }
  }
  run(1);
  std::vector<glm::vec3> built;
  for (ObjectRef b : blocks) built.push_back(at(b));
  run(60);
  EXPECT_EQ(count("Block Enter Zone"), blocks.size());
  for (size_t i = 0; i < blocks.size(); ++i) {
    const glm::vec3 now = at(blocks[i]);
    EXPECT_TRUE(now == built[i]) << "block " << i << " moved by " << now.x - built[i].x << ", " << now.y - built[i].y
                                 << ", " << now.z - built[i].z;
  }
}

TEST_F(PhysicsFixture, ACollidersSizeOrBodyChangedInPlaceIsTakenUp) {
  ObjectRef b = recordedBallOnGround();
  move(b, {0, 0, 0.5f});  // kept awake: a rebuilt collider wakes no sleeping body
  ObjectRef zone = box("Zone", {3, 1, 0}, {1, 1, 1}, true);
  ObjectRef crate = box("Crate", {-3, 1.5f, 0}, {1, 1, 1});
  run(30);
  EXPECT_EQ(count("Ball Enter Zone"), 0u);
  obj(zone).collider->size = {8, 2, 8};
  run(2);
  EXPECT_EQ(count("Ball Enter Zone"), 1u);
  // A static box given a dynamic body falls to the ground.
  obj(crate).body = BodyComp{BodyType::Dynamic, 0.2f};
  run(60);
  EXPECT_NEAR(at(crate).y, 0.5f, 0.05f);
  EXPECT_NEAR(at(b).y, 0.5f, 0.05f);
}

TEST_F(PhysicsFixture, AColliderGivenToOrTakenOffAnObjectInPlayIsTakenUp) {
  ObjectRef b = recordedBallOnGround();
  move(b, {0, 0, 0.5f});
  ObjectRef zone = scene->create("Zone");
  obj(zone).transform.position = {3, 1, 0};
  run(30);
  const size_t bodies = physics.bodyCount();
  obj(zone).collider = ColliderComp{};
  obj(zone).collider->size = {8, 2, 8};
  obj(zone).collider->trigger = true;
  scene->changedStructure();
  run(2);
  EXPECT_EQ(count("Ball Enter Zone"), 1u);
  EXPECT_EQ(physics.bodyCount(), bodies + 1);
  obj(zone).collider.reset();
  run(2);
  EXPECT_EQ(physics.bodyCount(), bodies);
}

// Counts its steps.
struct Counter : ScriptBase<Counter> {
  int starts = 0, updates = 0;
  void Start() override { ++starts; }
  void Update() override { ++updates; }
};

// Copies a template when something enters its trigger.
struct Spawner : ScriptBase<Spawner> {
  ObjectRef source;
  ObjectRef copy;
  void OnTriggerEnter(ObjectRef) override { copy = Instantiate(source, {0, 5, 0}, glm::quat(1, 0, 0, 0)); }
};

TEST_F(PhysicsFixture, ACopyMadeByAContactStartsAndStepsInThatFrame) {
  ObjectRef b = recordedBallOnGround();
  move(b, {0, 0, 5});
  ObjectRef tpl = scene->create("Template");
  obj(tpl).isTemplate = true;
  attach<Counter>(tpl);
  ObjectRef gate = box("Gate", {0, 1, 3}, {8, 2, 1}, true);
  Spawner& spawner = attach<Spawner>(gate);
  spawner.source = tpl;
  for (int i = 0; i < 120 && !spawner.copy.isSet(); ++i) run(1);
  ASSERT_TRUE(scene->alive(spawner.copy));
  // Made during physics, before the per-frame pass: started and stepped in the same frame.
  const auto& c = static_cast<const Counter&>(*obj(spawner.copy).scripts[0]);
  EXPECT_EQ(c.starts, 1);
  EXPECT_EQ(c.updates, 1);
  run(1);
  EXPECT_EQ(c.starts, 1);
  EXPECT_EQ(c.updates, 2);
}

}  // namespace
}  // namespace phys_test
