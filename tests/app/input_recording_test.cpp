// Recorded input: a frame line reads back bit for bit, a malformed file is refused naming the file
// and the line, and playback feeds the frames in order and then lets go.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "app/input_recording.hpp"
#include "platform/engine.hpp"
#include "program_runner.hpp"
#include "support/poll_input.hpp"

namespace {

TEST(InputRecording, FrameLineReadsBackExactly) {
  RecordedFrame f;
  f.frame = 4242;
  f.dt = 1.0f / 60.0f;
  // The float just inside -1 is a value that rounded text would turn into -1; 1e-30f likewise
  // would become 0 with fixed decimals.
  f.deviceHorizontal = std::nextafter(-1.0f, 0.0f);
  f.deviceVertical = 1e-30f;
  f.joystickHorizontal = 0.1f;
  f.joystickVertical = -0.7071068f;
  f.deviceFire = true;
  f.screen = {1080.0f, 1919.5f};
  f.pointers = {{0, {12.5f, 960.25f}, true}, {3, {1.0f / 3.0f, 0.0f}, false}};
  // Fields in a line are separated by spaces, so the space, the percent sign and the tab in these
  // paths have to be escaped and restored for the list to match.
  f.presses = {"Canvas/GO Button", "Canvas/100%/x\ty"};
  const std::string line = formatRecordedFrame(f);
  EXPECT_EQ(line.find('\t'), std::string::npos);
  const RecordedFrame g = parseRecordedFrame(line);
  EXPECT_EQ(g.frame, f.frame);
  // Bit-for-bit equality is the point: a replay must take the same path through the physics.
  EXPECT_EQ(g.dt, f.dt);
  EXPECT_EQ(g.deviceHorizontal, f.deviceHorizontal);
  EXPECT_EQ(g.deviceVertical, f.deviceVertical);
  EXPECT_EQ(g.joystickHorizontal, f.joystickHorizontal);
  EXPECT_EQ(g.joystickVertical, f.joystickVertical);
  EXPECT_TRUE(g.deviceFire);
  EXPECT_EQ(g.screen, f.screen);
  // Asserted, not expected, because the checks below index both pointers.
  ASSERT_EQ(g.pointers.size(), 2u);
  EXPECT_EQ(g.pointers[1].id, 3);
  EXPECT_EQ(g.pointers[1].pos.x, f.pointers[1].pos.x);
  EXPECT_EQ(g.pointers[0].pos.y, 960.25f);
  EXPECT_TRUE(g.pointers[0].down);
  EXPECT_FALSE(g.pointers[1].down);
  EXPECT_EQ(g.presses, f.presses);
}

TEST(InputRecording, MalformedFilesNameFileLineAndField) {
  const std::string header = std::string(kInputFileHeader) + "\n";
  // Field order: frame index, frame time, four axes, fire, S with width and height, P with a
  // pointer count, B with a press count. Most cases below spoil one field of a line like this, so
  // the refusal can only come from that field.
  const std::string good = "1 0.0166666675 0 0 0 0 0 S 540 960 P 0 B 0\n";
  struct Case {
    std::string text;
    const char* where;
    const char* what;
  } cases[] = {
      {"", ":1:", "empty"},
      {"starlane-input 2\n" + good, ":1:", "first line"},
      {header + good + "2 0.01 0 0 0 0 0 S 540 960 P 0\n", ":3:", "ends before the 'B' marker"},
      {header + "# note\n" + good + "2 abc 0 0 0 0 0 S 540 960 P 0 B 0\n", ":4:", "frame time 'abc'"},
      {header + good + "2 -0.5 0 0 0 0 0 S 540 960 P 0 B 0\n", ":3:", "negative"},
      {header + good + "2 0.01 1.5 0 0 0 0 S 540 960 P 0 B 0\n", ":3:", "device Horizontal 1.5"},
      {header + good + "2 0.01 nan 0 0 0 0 S 540 960 P 0 B 0\n", ":3:", "not a finite number"},
      {header + good + "2 0.01 0 0 0 0 2 S 540 960 P 0 B 0\n", ":3:", "fire '2'"},
      {header + good + "2 0.01 0 0 0 0 0 S 540 960 Q 0 B 0\n", ":3:", "expected 'P'"},
      {header + good + "2 0.01 0 0 0 0 0 S 540 960 P 1 0 5 5 B 0\n", ":3:", "down state 'B'"},
      {header + good + "2 0.01 0 0 0 0 0 S 540 960 P 0 B 1 a%zzb\n", ":3:", "escape"},
      {header + good + "2 0.01 0 0 0 0 0 S 540 960 P 0 B 0 extra\n", ":3:", "unexpected text"},
      {header + good + "5 0.01 0 0 0 0 0 S 540 960 P 0 B 0\n", ":3:", "frame 5 does not follow frame 1"},
      {header + good + "2 0.01 0 0 0 0 0 S 0 960 P 0 B 0\n", ":3:", "screen size 0x960"},
      {header + good + "2 0.01 0 0 0 0 0 P 0 B 0\n", ":3:", "expected 'S'"},
      {header + good + "x 0.01 0 0 0 0 0 S 540 960 P 0 B 0\n", ":3:", "frame index 'x'"},
  };
  apptest::TempDir dir;
  const auto file = dir / "bad.txt";
  // The inner braces close the stream, which flushes the text before it is read. Opening it again
  // truncates, so no case sees an earlier one's text.
  for (const auto& c : cases) {
    { std::ofstream(file) << c.text; }
    try {
      readRecording(file);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const InputFileError& e) {
      const std::string msg = e.what();
      // Path and line are matched as one string, so the line number must directly follow the file
      // name.
      EXPECT_NE(msg.find(file.string() + c.where), std::string::npos) << msg;
      EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
    }
  }
  EXPECT_THROW(readRecording(dir / "missing.txt"), InputFileError);
}

TEST(InputRecording, RecorderAndPlaybackDriveTheSameFrames) {
  apptest::TempDir dir;
  ScriptRegistry reg;
  Log log;
  log.setEcho(false);
  Engine engine(reg, log);
  engine.setScene(std::make_unique<Scene>());

  // A source that changes every frame, including a press by path with a space in it.
  struct Wobble : InputSource {
    // Counts polls from 1, since it is raised before use; the division below therefore never meets
    // zero. Over four frames fire is set on the third, and the pointer is down on the second and
    // fourth.
    int n = 0;
    void poll(InputFrame&, InputState& s) override {
      ++n;
      s.deviceHorizontal = std::sin(n * 0.37f);
      s.deviceVertical = -1.0f / static_cast<float>(n);
      s.deviceFire = n % 3 == 0;
      s.pointers = {{1, {n * 1.1f, 7.0f}, n % 2 == 0}};
      if (n == 2) s.namedPresses.push_back("Canvas/Go Button");
    }
  } wobble;
  std::vector<InputState> seen;
  engine.setScreenSize({800.0f, 1200.0f});
  {
    // Lives in its own block so that the recorder is gone before the file is read back.
    InputRecorder recorder(dir / "rec.txt", "round 2-7");
    recorder.setInner(&wobble);
    engine.setInputSource(&recorder);
    for (int i = 0; i < 4; ++i) {
      engine.frame(0.01f * (i + 1));
      // Called after the frame, once the source has been polled, and with the same frame time the
      // engine got. The state kept in `seen` is what playback is held to.
      recorder.endFrame(engine, 0.01f * (i + 1));
      seen.push_back(engine.input());
    }
  }
  std::string start;
  const std::vector<RecordedFrame> frames = readRecording(dir / "rec.txt", &start);
  EXPECT_EQ(start, "round 2-7");
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].frame, 1u);
  // Exact: multiplying 0.01f by 4 changes just the exponent, giving 0.04f.
  EXPECT_EQ(frames[3].dt, 0.04f);
  EXPECT_EQ(frames[1].presses, std::vector<std::string>{"Canvas/Go Button"});

  InputPlayback playback(frames);
  InputState state;
  // Differs from the recorded 800x1200 on purpose, so the size check after the loop shows that
  // playback set it.
  engine.setScreenSize({100.0f, 100.0f});
  for (size_t i = 0; i < frames.size(); ++i) {
    // The argument is the fallback, 1.0f here, which must not come back while frames remain. The
    // time is asked for before the poll of the same frame.
    EXPECT_EQ(playback.nextDt(1.0f), 0.01f * (i + 1));
    testsupport::pollAsStep(engine, playback, state);
    EXPECT_EQ(state.deviceHorizontal, seen[i].deviceHorizontal) << i;
    EXPECT_EQ(state.deviceVertical, seen[i].deviceVertical) << i;
    EXPECT_EQ(state.deviceFire, seen[i].deviceFire) << i;
    ASSERT_EQ(state.pointers.size(), 1u);
    EXPECT_EQ(state.pointers[0].pos.x, seen[i].pointers[0].pos.x) << i;
    EXPECT_EQ(state.pointers[0].down, seen[i].pointers[0].down) << i;
  }
  // One state serves the whole loop, so the press from the second frame is still listed after the
  // fourth, and just once.
  EXPECT_EQ(state.namedPresses, std::vector<std::string>{"Canvas/Go Button"});
  EXPECT_EQ(engine.screenSize(), glm::vec2(800.0f, 1200.0f));  // the pointers' screen, as recorded
  EXPECT_TRUE(playback.finished());
  // Past the end: the fallback frame time, and everything let go.
  EXPECT_EQ(playback.nextDt(0.5f), 0.5f);
  // Set by hand so that the zero and the release below come from this poll, whatever the last
  // frame held.
  state.deviceHorizontal = 1.0f;
  state.pointers[0].down = true;
  testsupport::pollAsStep(engine, playback, state);
  EXPECT_EQ(state.deviceHorizontal, 0.0f);
  // The pointer stays in the list and is marked up, not removed.
  EXPECT_FALSE(state.pointers[0].down);
}

}  // namespace
