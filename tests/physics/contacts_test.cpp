// Trigger enter/exit and collision-enter as the scripts see them: both objects told, once per
// new pair, hidden and removed objects out of play, kinematic movers meeting static colliders.
#include <cmath>

#include "physics_fixture.hpp"

namespace phys_test {
namespace {

TEST_F(PhysicsFixture, BallCrossingATriggerEntersAndExitsOnceTellingBothObjects) {
  ObjectRef b = recordedBallOnGround();
  move(b, {0, 0, 5});
  record(box("Gate", {0, 1, 5}, {8, 2, 1}, true));
  run(120);
  EXPECT_EQ(count("Ball Enter Gate"), 1u);
  EXPECT_EQ(count("Gate Enter Ball"), 1u);
  EXPECT_EQ(count("Ball Exit Gate"), 1u);
  EXPECT_EQ(count("Gate Exit Ball"), 1u);
  EXPECT_GT(at(b).z, 6.5f);
  // The enter comes before the exit for each receiver.
  auto pos = [&](const std::string& l) { return std::find(events.begin(), events.end(), l) - events.begin(); };
  EXPECT_LT(pos("Ball Enter Gate"), pos("Ball Exit Gate"));
}

TEST_F(PhysicsFixture, RestingAndPushingContactsEnterOnce) {
  ObjectRef g = ground();
  record(g);
  ObjectRef b = ball();
  record(b);
  Mover& m = move(b, {0, 0, 4});
  record(box("Wall", {0, 1, 3}, {8, 2, 1}));
  run(180);  // rolls on the ground, then presses against the wall for two seconds
  m.velocity = {};
  run(1);  // the last scripted move meets the wall
  EXPECT_EQ(count("Ball Hit Ground"), 1u);
  EXPECT_EQ(count("Ground Hit Ball"), 1u);
  EXPECT_EQ(count("Ball Hit Wall"), 1u);
  EXPECT_EQ(count("Wall Hit Ball"), 1u);
  EXPECT_NEAR(at(b).z, 2.0f, 0.02f);
  EXPECT_NEAR(at(b).y, 0.5f, 0.05f);
}

TEST_F(PhysicsFixture, BallRunsOffTheEndOfTheGroundAndFalls) {
  ground(10);  // z from -2 to 8
  ObjectRef b = ball();
  record(b);
  move(b, {0, 0, 6});
  box("GroundEnd", {0, -10, 10}, {100, 1, 100}, true);
  run(60);
  EXPECT_NEAR(at(b).y, 0.5f, 0.05f);  // still on the ground after a second
  run(120);
  EXPECT_LT(at(b).y, -8.0f);
  EXPECT_EQ(count("Ball Enter GroundEnd"), 1u);
}

// A ball rolling the length of a large trigger zone, its centre deep inside for most of the way (a
// hint zone over the course): told once in and once out, as its surface crosses the zone's ends.
// The zone made before the ball and after it puts the box first or second in the pair.
struct LongZone : PhysicsFixture, ::testing::WithParamInterface<bool> {};

TEST_P(LongZone, BallEntersAndExitsWhereItsSurfaceCrossesTheEnds) {
  ground();
  ObjectRef b{};
  const auto makeBall = [&] {
    b = ball();
    record(b);
  };
  if (!GetParam()) makeBall();
  record(box("Zone", {0, 1, 10}, {24, 3, 16}, true));  // z from 2 to 18
  if (GetParam()) makeBall();
  move(b, {0, 0, 1.2f});  // 0.02 a frame
  float in = NAN, out = NAN;
  for (int f = 0; f < 1200 && std::isnan(out); ++f) {
    run(1);
    if (std::isnan(in) && count("Ball Enter Zone") > 0) in = at(b).z;
    if (count("Ball Exit Zone") > 0) out = at(b).z;
  }
  EXPECT_NEAR(in + 0.5f, 2.0f, 0.03f);
  // The way out is told a few frames late: the pair's manifold keeps its last point a little while.
  EXPECT_GT(out - 0.5f, 18.0f);
  EXPECT_LT(out - 0.5f, 18.2f);
  EXPECT_EQ(count("Ball Enter Zone"), 1u);
  EXPECT_EQ(count("Zone Enter Ball"), 1u);
  EXPECT_EQ(count("Ball Exit Zone"), 1u);
  EXPECT_EQ(count("Zone Exit Ball"), 1u);
}

INSTANTIATE_TEST_SUITE_P(EitherBuiltFirst, LongZone, ::testing::Bool());

TEST_F(PhysicsFixture, KinematicMoverMeetsStaticWallAndTrigger) {
  ObjectRef block = box("Block", {0, 1, 0}, {1, 1, 1}, false, BodyType::Kinematic);
  record(block);
  move(block, {0, 0, 6});
  record(box("Gate", {0, 1, 3}, {4, 2, 0.5f}, true));
  record(box("Wall", {0, 1, 8}, {4, 2, 1}));
  run(120);
  for (const char* line :
       {"Block Enter Gate", "Gate Enter Block", "Block Exit Gate", "Block Hit Wall", "Wall Hit Block"})
    EXPECT_EQ(count(line), 1u) << line;
  // Kinematic movers are not stopped by what they meet.
  EXPECT_GT(at(block).z, 11.0f);
}

TEST_F(PhysicsFixture, TriggerMovedByItsParentMeetsStaticAndKinematicColliders) {
  // A trigger with no body of its own, carried by a moving parent without a collider.
  ObjectRef carrier = scene->create("Carrier");
  move(carrier, {6, 0, 0});
  ObjectRef volume = box("Volume", {0, 1, 0}, {1, 1, 1}, true, std::nullopt, carrier);
  record(volume);
  box("Post", {3, 1, 0}, {0.5f, 2, 0.5f});
  box("Parked", {6, 1, 0}, {0.5f, 2, 0.5f}, false, BodyType::Kinematic);
  run(90);
  EXPECT_EQ(count("Volume Enter Post"), 1u);
  EXPECT_EQ(count("Volume Exit Post"), 1u);
  EXPECT_EQ(count("Volume Enter Parked"), 1u);
}

TEST_F(PhysicsFixture, HiddenObjectsTakeNoPartAndReenterWhenShown) {
  recordedBallOnGround();
  ObjectRef hidden = box("Hidden", {0, 1, 0}, {2, 2, 2}, true);
  record(hidden);
  obj(hidden).activeSelf = false;
  ObjectRef holder = scene->create("Holder");
  obj(holder).activeSelf = false;
  box("HiddenChild", {0, 1, 0}, {2, 2, 2}, true, std::nullopt, holder);
  run(10);
  for (const auto& e : events) EXPECT_EQ(e.find("Hidden"), std::string::npos) << e;

  scene->setActive(hidden, true);
  run(2);
  EXPECT_EQ(count("Ball Enter Hidden"), 1u);
  scene->setActive(hidden, false);
  run(2);
  EXPECT_EQ(count("Ball Exit Hidden"), 0u);  // hiding is not leaving
  scene->setActive(hidden, true);
  run(2);
  EXPECT_EQ(count("Ball Enter Hidden"), 2u);
  EXPECT_EQ(count("Hidden Enter Ball"), 2u);
  // A hidden ancestor hides the collider too; showing it brings the child into play.
  scene->setActive(holder, true);
  run(2);
  EXPECT_EQ(count("Ball Enter HiddenChild"), 1u);
}

TEST_F(PhysicsFixture, RemovedObjectLeavesNoStalePair) {
  recordedBallOnGround();
  ObjectRef star = box("Star", {0, 1, 0}, {2, 2, 2}, true);
  run(2);
  ASSERT_EQ(count("Ball Enter Star"), 1u);
  const size_t bodies = physics.bodyCount();
  scene->remove(star);
  scene->flushRemovals();
  // A new trigger that may reuse the freed slot is a new pair.
  box("Star2", {0, 1, 0}, {2, 2, 2}, true);
  run(2);
  EXPECT_EQ(physics.bodyCount(), bodies);
  EXPECT_EQ(count("Ball Exit Star"), 0u);
  EXPECT_EQ(count("Ball Exit <gone>"), 0u);
  EXPECT_EQ(count("Ball Enter Star2"), 1u);
}

TEST_F(PhysicsFixture, TeleportWhileTimeIsFrozenStillUpdatesContacts) {
  ObjectRef b = recordedBallOnGround();
  box("Gate", {0, 1, 20}, {8, 2, 1}, true);
  engine->setTimeScale(0);
  run(2);
  const glm::vec3 before = at(b);
  scene->setWorldPosition(b, {0, 0.5f, 20});
  run(1);
  EXPECT_EQ(count("Ball Enter Gate"), 1u);
  scene->setWorldPosition(b, {0, 0.5f, 0});
  run(1);
  EXPECT_EQ(count("Ball Exit Gate"), 1u);
  run(30);
  EXPECT_EQ(at(b), glm::vec3(before.x, before.y, 0));  // nothing falls or drifts at time scale 0
}

TEST_F(PhysicsFixture, CollisionNamesTheObjectCarryingTheBody) {
  ObjectRef b = recordedBallOnGround();
  // A bar collider without a body of its own on a kinematic sweeper arm.
  ObjectRef arm = box("Arm", {0, 5, 2}, {0.2f, 0.2f, 0.2f}, false, BodyType::Kinematic);
  record(arm);
  box("Bar", {0, -4, 0}, {8, 1, 0.5f}, false, std::nullopt, arm);
  move(b, {0, 0, 3});
  run(60);
  EXPECT_EQ(count("Ball Hit Arm"), 1u);
  EXPECT_EQ(count("Arm Hit Ball"), 1u);
  EXPECT_EQ(count("Ball Hit Bar"), 0u);
}

TEST_F(PhysicsFixture, ChildCollidersOfABodyNeverMeetIt) {
  ObjectRef b = recordedBallOnGround();
  move(b, {0, 0, 3});
  // A solid bumper and a pickup volume riding on the ball, both overlapping it.
  record(box("Bumper", {0, 0, 0.3f}, {0.6f, 0.6f, 0.6f}, false, std::nullopt, b));
  record(box("Pickup", {0, 0, 0}, {2, 2, 2}, true, std::nullopt, b));
  run(60);
  for (const char* child : {"Bumper", "Pickup"})
    for (const char* what : {" Enter ", " Hit "}) {
      EXPECT_EQ(count(std::string("Ball") + what + child), 0u);
      EXPECT_EQ(count(child + std::string(what) + "Ball"), 0u);
    }
  EXPECT_EQ(count("Pickup Enter Ground"), 1u);  // it still meets everything else
  EXPECT_NEAR(at(b).y, 0.5f, 0.05f);
  EXPECT_NEAR(at(b).x, 0.0f, 0.01f);
  EXPECT_NEAR(at(b).z, 3.0f, 0.1f);
}

// Rounds fired on consecutive frames overlap and sweep through each other; sharing a layer they
// must not meet, while each still meets the wall ahead.
TEST_F(PhysicsFixture, CollidersOfOneLayerPassThroughEachOtherButMeetTheRest) {
  for (const bool layered : {false, true}) {
    SetUp();
    events.clear();
    ObjectRef a = box("A", {0, 1, 0}, {1, 1, 1}, false, BodyType::Kinematic);
    ObjectRef b = box("B", {0, 1, 0.4f}, {1, 1, 1}, false, BodyType::Kinematic);
    if (layered) obj(a).collider->layer = obj(b).collider->layer = "ammo";
    record(a);
    record(b);
    move(a, {0, 0, 30});
    move(b, {0, 0, 20});
    record(box("Wall", {0, 1, 6}, {4, 2, 0.2f}));
    run(30);
    EXPECT_EQ(count("A Hit B"), layered ? 0u : 1u) << (layered ? "layered" : "plain");
    EXPECT_EQ(count("A Hit Wall"), 1u) << (layered ? "layered" : "plain");
    EXPECT_EQ(count("B Hit Wall"), 1u) << (layered ? "layered" : "plain");
  }
}

}  // namespace
}  // namespace phys_test
