// Moving blocks, spawners, spinners and carry volumes.
#include <string>

#include "round/moving_block.hpp"
#include "round_fixture.hpp"

namespace round_test {
namespace {

// Builds small JSON scenes, steps them at a fixed 1/60 s and checks where objects end up, how many
// copies exist and who is whose parent. Sixty frames make one second, so a block's displacement
// after 60 frames can be compared directly with its speed. Contacts are queued by hand and take
// effect only during a following frames() call. Loading replaces the scene but not the log, so
// tests that look at messages clear the log before each load.
class MoversTest : public RoundFixture {
 protected:
  // Adds one for each object with this exact name that is active through all its parents; the
  // original counts too when it is active.
  int copies(const std::string& name) {
    int n = 0;
    for (ObjectRef r : scene().order()) n += scene().get(r)->name == name && scene().activeInHierarchy(r);
    return n;
  }
  // Heading of the object's world forward seen from above: 0 for +z, 90 for +x, within -180 to
  // 180.
  float yawDegrees(const std::string& path) {
    const glm::vec3 f = scene().world(at(path)).rotation * glm::vec3(0, 0, 1);
    return glm::degrees(std::atan2(f.x, f.z));
  }
};

TEST_F(MoversTest, ABlockDrivesAlongItsNamedOwnDirectionOnly) {
  // Spliced into the scene unquoted, so string cases carry their own quotes and null stays a real
  // JSON null.
  const struct {
    const char* direction;  // JSON value
    int speed;
    glm::vec3 perSecond;
  } cases[] = {
      {R"("right")", 3, {3, 0, 0}},   {R"("left")", 3, {-3, 0, 0}},   {R"("up")", 3, {0, 3, 0}},
      {R"("down")", 3, {0, -3, 0}},   {R"("forward")", 3, {0, 0, 3}}, {R"("forward")", -2, {0, 0, -2}},
      {R"("Forward")", 3, {0, 0, 0}}, {R"("back")", 3, {0, 0, 0}},    {R"("")", 3, {0, 0, 0}},
      {"null", 3, {0, 0, 0}},
  };
  // Names match by exact case, and "back", an empty name and null leave the block still; only a
  // negative speed reverses it. The quarter turn tells own axes from world axes: "right" at 3 must
  // end at (0, 0, -3).
  for (const auto& c : cases) {
    // Turned a quarter to the left: its own forward is world +x.
    load(
        std::string(
            R"({"objects":[{"name":"B","rotation":[0,90,0],"scripts":[{"type":"MovingBlock","fields":{"forceSpeed":)") +
        std::to_string(c.speed) + R"(,"DirectionName":)" + c.direction + "}}]}]}");
    frames(60);
    const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    const glm::vec3 expect = turn * c.perSecond;
    EXPECT_NEAR(glm::distance(pos("B"), expect), 0.0f, 1e-3f) << c.direction << " " << c.speed;
  }
}

TEST_F(MoversTest, ASpawnerReleasesAtOnceThenEveryIntervalInItsPointsPose) {
  load(R"({"objects":[{"name":"Spawner","rotation":[0,-90,0],
      "scripts":[{"type":"MovingCrasher","fields":{"blockObjet":"Proto","spawnPoint":"./Point","spawnTimeBlock":2}}],
      "children":[{"name":"Point","position":[0,1,0]}]},
    {"name":"Proto","active":true,"scripts":[{"type":"MovingBlock","fields":{"forceSpeed":1,"DirectionName":"forward"}}]}]})");
  frames();
  EXPECT_EQ(copies("Proto"), 2);  // the original and the first copy, made at once
  // 119 frames have run in total, just short of the two-second interval.
  frames(60 + 58);                // t = 1.98 s
  EXPECT_EQ(copies("Proto"), 2);
  // Frame 121, at about 2.02 s, is past the interval.
  frames(2);
  EXPECT_EQ(copies("Proto"), 3);
  frames(120);
  EXPECT_EQ(copies("Proto"), 4);
  // A copy takes the spawn point's rotation, so it drives along the point's forward (world -x).
  ObjectRef first;
  // The first match other than the original must be the oldest copy, since the next one has driven
  // only about 2 units by now.
  for (ObjectRef r : scene().order())
    if (scene().get(r)->name == "Proto" && r != at("Proto")) {
      first = r;
      break;
    }
  const glm::vec3 p = scene().world(first).position;
  // The first copy has driven for about 4 s at speed 1; the tolerance allows about three frames
  // either way.
  EXPECT_NEAR(p.x, -4.0f, 0.05f);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);
}

TEST_F(MoversTest, RefusedIntervalsReleaseNothingAndZeroReleasesOnce) {
  const struct {
    const char* interval;
    int released;
  } cases[] = {{"-1", 0},   {"0.00001", 0}, {"0.000001", 0}, {"0.001", 0},
               {"0.09", 0}, {"0", 1},       {"0.25", 8},     {"0.5", 4}};
  // An interval of 0.25 gives releases at 0, 0.25 and so on to 1.75 s, which makes 8; the one due
  // at 2 s falls after the last frame. Zero is accepted as a single release, while negative and
  // very short intervals are refused.
  for (const auto& c : cases) {
    log.clear();
    load(
        std::string(
            R"({"objects":[{"name":"S","scripts":[{"type":"MovingCrasher","fields":{"blockObjet":{"template":"moving_block"},"spawnPoint":"S","spawnTimeBlock":)") +
        c.interval + "}}]}]}");
    frames(120);  // 2 s
    EXPECT_EQ(copies("MovingBlock"), c.released) << c.interval;
    // The refusal must be logged in exactly the cases that release nothing.
    EXPECT_EQ(log.contains("refused"), c.released == 0) << c.interval;
  }
}

// A short interval is refused at start, naming the spawner; copies that pile up stop the spawner
// at its cap (said once), and it goes on releasing when copies are gone.
TEST_F(MoversTest, AFastSpawnerIsRefusedAndCopiesStopAtTheCap) {
  log.clear();
  load(
      R"({"objects":[{"name":"Flood","scripts":[{"type":"MovingCrasher","fields":{"blockObjet":{"template":"moving_block"},"spawnPoint":"Flood","spawnTimeBlock":0.001}}]}]})");
  frames(20);
  EXPECT_EQ(copies("MovingBlock"), 0);
  EXPECT_TRUE(log.contains("spawner 'Flood'")) << "the refusal names the spawner";

  log.clear();
  load(
      R"({"objects":[{"name":"Pile","scripts":[{"type":"MovingCrasher","fields":{"blockObjet":{"template":"moving_block"},"spawnPoint":"Pile","spawnTimeBlock":0.1}}]}]})");
  frames(60 * 20);  // 200 releases due
  // The 72 releases due beyond the cap make no copies.
  EXPECT_EQ(copies("MovingBlock"), 128);
  int said = 0;
  for (const auto& e : log.entries()) said += e.text.find("spawner 'Pile' has 128 copies") != std::string::npos;
  EXPECT_EQ(said, 1);
  // Ten copies go, and the two seconds that follow hold about twenty releases, enough to refill
  // the gap and meet the cap again.
  int removed = 0;
  for (ObjectRef r : scene().order())
    if (scene().get(r)->name == "MovingBlock" && scene().activeInHierarchy(r) && removed < 10)
      engine->destroy(r, 0.0f), ++removed;
  frames(60 * 2);
  EXPECT_EQ(copies("MovingBlock"), 128) << "released again once there was room";
}

TEST_F(MoversTest, AReleaseWithoutSpawnPointOrTemplateMakesNothing) {
  // The first case lacks the spawn point, the second the template.
  for (const char* fields : {R"("blockObjet":{"template":"moving_block"})", R"("spawnPoint":"S")"}) {
    log.clear();
    load(std::string(R"({"objects":[{"name":"S","scripts":[{"type":"MovingCrasher","fields":{"spawnTimeBlock":1,)") +
         fields + "}}]}]}");
    // 1.5 s covers two due releases, at the start and at 1 s, so a repeated report would show as a
    // second error.
    frames(90);
    EXPECT_EQ(copies("MovingBlock"), 0) << fields;
    EXPECT_EQ(log.errorCount(), 1u) << fields;  // reported once, not every release
  }
}

TEST_F(MoversTest, ASpinnerTurnsAboutItsOwnUpAxis) {
  for (float speed : {90.0f, -45.0f, 0.0f}) {
    load(R"({"objects":[{"name":"R","rotation":[0,0,90],"scripts":[{"type":"RotationScript","fields":{"speed":)" +
         std::to_string(speed) + "}}]}]}");
    frames(60);
    // Rolled onto its side, its own up is world -x: the turn is about that axis.
    const glm::quat expect = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1)) *
                             glm::angleAxis(glm::radians(speed), glm::vec3(0, 1, 0));
    // A quaternion and its negative are the same rotation, so the absolute dot product is compared
    // with 1.
    EXPECT_NEAR(glm::abs(glm::dot(scene().world(at("R")).rotation, expect)), 1.0f, 1e-5f) << speed;
  }
}

TEST_F(MoversTest, ACarryVolumeAttachesThePlayerOnlyAndAnyLeaverLosesItsParent) {
  load(R"({"objects":[
    {"name":"A","position":[0,0,10],"scripts":[{"type":"AttachToObjects"},{"type":"MovingBlock","fields":{"forceSpeed":6,"DirectionName":"right"}}]},
    {"name":"B","position":[0,0,12],"scripts":[{"type":"AttachToObjects"}]},
    {"name":"Ball","tag":"Player","position":[1,0.5,9]},
    {"name":"Holder"},{"name":"Crate","tag":"Red","position":[2,0,0]}]})");
  // References are kept because an object's path changes with its parent.
  const ObjectRef ball = at("Ball"), crate = at("Crate"), a = at("A"), b = at("B");
  // Gives the crate a parent to keep on entry and to lose on exit.
  scene().setParentKeepWorld(crate, at("Holder"));
  auto parentOf = [&](ObjectRef r) { return scene().get(r)->transform.parent; };
  auto worldOf = [&](ObjectRef r) { return scene().world(r).position; };
  frames();
  const glm::vec3 offsetAtEntry = worldOf(ball) - worldOf(a);
  queue(PhysicsEvent::Type::TriggerEnter, a, crate);
  queue(PhysicsEvent::Type::TriggerEnter, a, ball);
  frames();
  EXPECT_EQ(parentOf(ball), a);
  EXPECT_EQ(parentOf(crate), at("Holder"));
  // Attached where it was: the platform has since moved one frame and taken the ball along.
  EXPECT_NEAR(glm::distance(worldOf(ball) - worldOf(a), offsetAtEntry), 0.0f, 1e-4f);
  const float x0 = worldOf(ball).x;
  frames(60);
  EXPECT_NEAR(worldOf(ball).x - x0, 6.0f, 1e-3f);  // carried by the platform
  // Inside both volumes: the later one takes it, and leaving either one detaches.
  queue(PhysicsEvent::Type::TriggerEnter, b, ball);
  frames();
  EXPECT_EQ(parentOf(ball), b);
  // The ball's parent is now B, yet leaving A still clears it: an exit does not check whose child
  // the leaver is.
  queue(PhysicsEvent::Type::TriggerExit, a, ball);
  frames();
  EXPECT_FALSE(parentOf(ball).isSet());
  const glm::vec3 kept = worldOf(ball);
  frames(10);
  EXPECT_EQ(worldOf(ball), kept);
  // The crate never entered B and hangs under Holder, but the exit detaches it all the same, with
  // its world position kept.
  queue(PhysicsEvent::Type::TriggerExit, b, crate);
  frames();
  EXPECT_FALSE(parentOf(crate).isSet());
  EXPECT_NEAR(worldOf(crate).x, 2.0f, 1e-5f);
}

TEST_F(MoversTest, ABallOnATurningPlatformTurnsWithIt) {
  load(R"({"objects":[
    {"name":"P","scripts":[{"type":"RotationScript","fields":{"speed":90}}],
     "children":[{"name":"Volume","scripts":[{"type":"AttachToObjects"}]}]},
    {"name":"Ball","tag":"Player","position":[0,0.5,-4],"scripts":[{"type":"PlayerController","fields":{"forceSpeed":0}}]}]})");
  frames();
  enter("P/Volume", "Ball");
  frames(60);
  // 90 degrees needs all 60 steps of 1.5, so the attachment must take effect before the platform
  // turns in that same frame.
  EXPECT_NEAR(yawDegrees("P/Volume/Ball"), 90.0f, 0.01f);
  EXPECT_NEAR(glm::length(pos("P/Volume/Ball") - glm::vec3(0, 0.5f, 0)), 4.0f, 1e-3f);
  // Once attached, the ball is found only under the volume's path; after the exit it is at the
  // root again.
  leave("P/Volume", "P/Volume/Ball");
  frames(30);
  EXPECT_NEAR(yawDegrees("Ball"), 90.0f, 0.01f);  // the heading stays after leaving
}

}  // namespace
}  // namespace round_test
