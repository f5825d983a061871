// Recorded input: --record writes what drove every frame, --input plays it back in place of the
// devices. With the fixed physics step a played-back round ends exactly as the recorded one did.
//
// The file is plain text. The first line is "starlane-input 1"; blank lines and lines starting
// with '#' are skipped, except "# start <where>" saying which scene the run began in. Then one line per frame, fields
// separated by single spaces:
//   <frame> <dt> <deviceH> <deviceV> <joystickH> <joystickV> <fire> S <width> <height>
//   P <n> {<id> <x> <y> <down>}*n B <m> {<path>}*m
// (on one line); the screen size is there because pointer positions are in window pixels.
// floats written with 9 significant digits (they read back bit for bit), fire and down as 0 or 1,
// button paths with '%', space, tab, CR and LF written as %XX.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/input/input.hpp"

class Engine;

inline constexpr const char* kInputFileHeader = "starlane-input 1";

struct RecordedFrame {
  uint64_t frame = 0;
  float dt = 0.0f;
  float deviceHorizontal = 0.0f;
  float deviceVertical = 0.0f;
  float joystickHorizontal = 0.0f;  // what the engine derived from the pointers; informative
  float joystickVertical = 0.0f;
  bool deviceFire = false;
  glm::vec2 screen{540.0f, 960.0f};  // window pixels the pointers refer to
  std::vector<Pointer> pointers;
  std::vector<std::string> presses;  // button presses queued by path
};

// A recording that cannot be used or written; what() names the file and the line, with control
// bytes from the file escaped.
class InputFileError : public std::runtime_error {
 public:
  explicit InputFileError(const std::string& what);
};

std::string formatRecordedFrame(const RecordedFrame& f);
// Throws std::invalid_argument naming the field that is wrong.
RecordedFrame parseRecordedFrame(const std::string& line);
// Reads a whole recording; frames must count up by one. Throws InputFileError. `start`, when
// given, receives what the recording says it started from ("round 1-3", "menu"), or empty.
std::vector<RecordedFrame> readRecording(const std::filesystem::path& file, std::string* start = nullptr);

// Writes one line per step for whatever source drives the game (devices, autopilot, playback).
class InputRecorder : public InputSource {
 public:
  // Throws InputFileError when the file cannot be written (the header is written through at
  // once, so a full device is found before the run). `start` says where the run began
  // ("round 1-3"), so that a playback from elsewhere can be told apart.
  InputRecorder(const std::filesystem::path& file, const std::string& start);
  ~InputRecorder() override;
  InputRecorder(const InputRecorder&) = delete;
  InputRecorder& operator=(const InputRecorder&) = delete;
  void setInner(InputSource* inner) { inner_ = inner; }
  void poll(InputFrame& frame, InputState& state) override;
  // After the step: writes its line with the step time it ran with.
  void endFrame(const Engine& engine, float dt);
  // Pushes what is buffered to the file; false once any write has failed.
  bool flush();
  // Flushes and closes the file; returns the first write failure, or empty when all of the
  // recording is on disk. Later calls return the same.
  std::string close();
  // The first write failure so far ("run.txt: cannot be written: No space left on device").
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path path_;
  std::FILE* out_ = nullptr;
  InputSource* inner_ = nullptr;
  RecordedFrame pending_;
  bool polled_ = false;
  std::string error_;

  void check(bool ok);
};

// Feeds recorded frames, one per poll, in order. Past the end the input rests.
class InputPlayback : public InputSource {
 public:
  explicit InputPlayback(std::vector<RecordedFrame> frames) : frames_(std::move(frames)) {}
  void poll(InputFrame& frame, InputState& state) override;
  // The frame time the next frame was recorded with, or `fallback` past the end.
  float nextDt(float fallback) const { return next_ < frames_.size() ? frames_[next_].dt : fallback; }
  bool finished() const { return next_ >= frames_.size(); }
  size_t size() const { return frames_.size(); }

 private:
  std::vector<RecordedFrame> frames_;
  size_t next_ = 0;
};
