// The ball's scripted moves are swept: thin walls stop it and thin gates report it at any speed,
// light blocks are shoved aside, a platform carries and turns it, and runs replay exactly.
#include <cmath>
#include <cstring>

#include "physics_fixture.hpp"

namespace phys_test {
namespace {

enum class Thin { StaticWall, KinematicWall, Gate };

struct TunnelCase {
  float speed;
  Thin thin;
  float start;  // start offset, so the crossing falls at different points of a frame
};

void PrintTo(const TunnelCase& c, std::ostream* os) {
  *os << "speed " << c.speed << ", kind " << int(c.thin) << ", start " << c.start;
}

class NoTunnelling : public PhysicsFixture, public ::testing::WithParamInterface<TunnelCase> {};

TEST_P(NoTunnelling, ThinObstacleIsNeverJumped) {
  const TunnelCase c = GetParam();
  constexpr float kAt = 10.0f, kThick = 0.2f;
  ground();
  ObjectRef b = ball({0, 0.5f, c.start});
  record(b);
  Mover& m = move(b, {0, 0, c.speed});
  const bool gate = c.thin == Thin::Gate;
  std::optional<BodyType> body;
  if (c.thin == Thin::KinematicWall) body = BodyType::Kinematic;
  box("Thin", {0, 1, kAt}, {8, 2, kThick}, gate, body);
  const int frames = int(std::ceil((kAt + 3 - c.start) / c.speed * 30));
  for (int i = 0; i < frames; ++i) engine->frame(1.0f / 30);
  m.velocity = {};
  engine->frame(1.0f / 30);
  if (gate) {
    EXPECT_EQ(count("Ball Enter Thin"), 1u);
    EXPECT_EQ(count("Ball Exit Thin"), 1u);
    EXPECT_GT(at(b).z, kAt + kThick / 2 + 0.5f);
  } else {
    EXPECT_EQ(count("Ball Hit Thin"), 1u);
    EXPECT_LE(at(b).z, kAt - kThick / 2 - 0.5f + 0.001f);
    EXPECT_GT(at(b).z, kAt - kThick / 2 - 0.5f - 0.05f);
  }
}

std::vector<TunnelCase> tunnelCases() {
  std::vector<TunnelCase> cases;
  for (float speed : {10.0f, 20.0f, 40.0f})
    for (Thin thin : {Thin::StaticWall, Thin::KinematicWall, Thin::Gate})
      for (float start : {0.0f, 0.37f, 0.81f}) cases.push_back({speed, thin, start});
  return cases;
}

std::string tunnelName(const ::testing::TestParamInfo<TunnelCase>& info) {
  const TunnelCase& c = info.param;
  static const char* const kThin[] = {"StaticWall", "KinematicWall", "Gate"};
  return std::string(kThin[int(c.thin)]) + "_" + std::to_string(int(c.speed)) + "_" +
         std::to_string(int(c.start * 100));
}

INSTANTIATE_TEST_SUITE_P(Speeds, NoTunnelling, ::testing::ValuesIn(tunnelCases()), tunnelName);

TEST_F(PhysicsFixture, FastKinematicRoundStillMeetsThinGateWallAndBlock) {
  // A small round at 40 units/s in 1/30 s frames moves 1.33 per frame: more than it and a thin
  // obstacle together, so only the sweep can see them.
  ObjectRef round = box("Round", {0, 1, 0}, {0.3f, 0.3f, 0.3f}, false, BodyType::Kinematic);
  record(round);
  move(round, {0, 0, 40});
  box("Gate", {0, 1, 5.1f}, {4, 2, 0.2f}, true);
  box("Wall", {0, 1, 10.2f}, {4, 2, 0.2f});
  box("Target", {0, 1, 15.3f}, {4, 2, 0.2f}, false, BodyType::Dynamic);
  for (int i = 0; i < 18; ++i) engine->frame(1.0f / 30);
  for (const char* line : {"Round Enter Gate", "Round Exit Gate", "Round Hit Wall", "Round Hit Target"})
    EXPECT_EQ(count(line), 1u) << line;
}

TEST_F(PhysicsFixture, FastFallStillMeetsThinTriggerAndLandsOnThinFloor) {
  physics.setGravity({0, -400, 0});  // about 3 units per sub-step by the time it reaches the gate
  ObjectRef b = ball({0, 0, 0});
  record(b);
  box("Gate", {0, -50, 0}, {8, 0.1f, 8}, true);
  box("Floor", {0, -100, 0}, {8, 0.2f, 8});
  run(90);
  EXPECT_EQ(count("Ball Enter Gate"), 1u);
  EXPECT_EQ(count("Ball Exit Gate"), 1u);
  EXPECT_EQ(count("Ball Hit Floor"), 1u);
  EXPECT_NEAR(at(b).y, -99.4f, 0.1f);
}

TEST_F(PhysicsFixture, SeveralGatesCrossedInOneMoveAreAllReportedInOrder) {
  ObjectRef b = recordedBallOnGround();
  box("A", {0, 1, 2}, {8, 2, 0.1f}, true);
  box("B", {0, 1, 2.6f}, {8, 2, 0.1f}, true);
  box("Stop", {0, 1, 3.5f}, {8, 2, 0.2f});
  run(1);
  events.clear();
  scene->setWorldPosition(b, {0, 0.5f, 6});  // one scripted jump through both gates into the wall
  run(1);
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "Ball Enter A");
  EXPECT_EQ(events[1], "Ball Enter B");
  EXPECT_EQ(events[2], "Ball Hit Stop");
  EXPECT_NEAR(at(b).z, 2.9f, 0.01f);
}

TEST_F(PhysicsFixture, SteeringIntoAWallSlidesAlongIt) {
  ground();
  ObjectRef b = ball();
  move(b, {3, 0, 3});
  box("Side", {1.6f, 1, 5}, {0.2f, 2, 20});
  run(60);
  EXPECT_NEAR(at(b).x, 1.0f, 0.06f);  // held at the wall's face (plus one unswept move)
  EXPECT_GT(at(b).z, 2.5f);           // still advancing along it
}

TEST_F(PhysicsFixture, BallShovesLightBlocksAsideAndReportsEachOnce) {
  ObjectRef b = recordedBallOnGround();
  move(b, {0, 0, 8});
  std::vector<ObjectRef> blocks;
  for (int i = 0; i < 3; ++i) {
    blocks.push_back(box("Block" + std::to_string(i), {float(i - 1), 0.5f, 4}, {1, 1, 1}, false, BodyType::Dynamic));
    record(blocks.back());
  }
  run(120);
  EXPECT_GT(at(b).z, 10.0f);  // went through the wall of blocks
  EXPECT_EQ(count("Ball Hit Block1"), 1u);
  EXPECT_EQ(count("Block1 Hit Ball"), 1u);
  EXPECT_GT(glm::length(at(blocks[1]) - glm::vec3(0, 0.5f, 4)), 0.5f);
}

TEST_F(PhysicsFixture, BallOnAMovingTurningPlatformIsCarriedAndTurned) {
  ObjectRef platform = box("Platform", {0, -0.25f, 0}, {4, 0.5f, 4}, false, BodyType::Kinematic);
  Mover& drive = move(platform, {2, 0, 0});
  drive.degreesPerSecond = 45;
  ObjectRef volume = box("Carry", {0, 0.75f, 0}, {4, 1, 4}, true, std::nullopt, platform);
  attach<Carrier>(volume).platform = platform;
  ObjectRef b = ball({1, 0.5f, 0});
  record(b);
  run(2);
  ASSERT_EQ(obj(b).transform.parent, platform);
  const glm::vec3 local = obj(b).transform.position;
  run(60);
  const WorldPose p = scene->world(platform);
  // About a second of 2 units/s along the platform's own (turning) right axis, and a turn.
  EXPECT_GT(glm::length(p.position - glm::vec3(0, -0.25f, 0)), 1.8f);
  EXPECT_NEAR(glm::length(obj(b).transform.position - local), 0.0f, 0.05f);
  const WorldPose w = scene->world(b);
  EXPECT_NEAR(std::abs(glm::dot(w.rotation, p.rotation)), 1.0f, 1e-4f);
  EXPECT_NEAR(glm::degrees(glm::angle(w.rotation)), 62 * 45.0f / 60, 0.1f);  // 62 frames at 45 deg/s
  EXPECT_EQ(count("Ball Exit Carry"), 0u);
}

// A ball steered in a weaving pattern through a row of light blocks.
struct Weave : ScriptBase<Weave> {
  int frame = 0;
  void Update() override {
    ++frame;
    const float side = std::sin(float(frame) * 0.07f) * 4.0f;
    TranslateOwn(gameObject, glm::vec3(side, 0, 9) * DeltaTime());
  }
};

struct WeaveResult {
  std::vector<glm::vec3> path;
  float blocksMoved = 0;
};

WeaveResult weaveRun() {
  struct Run : PhysicsFixture {
    void TestBody() override {}
  } f;
  f.SetUp();
  f.ground();
  ObjectRef b = f.ball();
  f.attach<Weave>(b);
  std::vector<std::pair<ObjectRef, glm::vec3>> blocks;
  for (int i = 0; i < 12; ++i) {
    const glm::vec3 p{float(i % 6) - 2.5f, 0.5f, 6.0f + float(i / 6) * 5};
    blocks.push_back({f.box("B" + std::to_string(i), p, {0.9f, 1, 0.9f}, false, BodyType::Dynamic), p});
  }
  WeaveResult r;
  for (int i = 0; i < 240; ++i) {
    f.engine->frame(1.0f / 60);
    r.path.push_back(f.at(b));
  }
  for (auto& [ref, p] : blocks) r.blocksMoved += glm::length(f.at(ref) - p);
  return r;
}

TEST(PhysicsReplay, TwoRunsOfTheSameScriptedSceneGiveBitIdenticalBallPositions) {
  const WeaveResult first = weaveRun();
  const WeaveResult second = weaveRun();
  ASSERT_EQ(first.path.size(), second.path.size());
  EXPECT_EQ(std::memcmp(first.path.data(), second.path.data(), first.path.size() * sizeof(glm::vec3)), 0);
  EXPECT_EQ(first.blocksMoved, second.blocksMoved);
  // The run did shove blocks, so the solver was part of what replayed.
  EXPECT_GT(first.blocksMoved, 1.0f);
}

}  // namespace
}  // namespace phys_test
