// The autopilot, with "Fire" held down on top of it when asked: the long-play suites and the
// frame benchmarks drive the game with it.
#pragma once
#include "app/autopilot.hpp"

namespace testsupport {

class FirePilot : public InputSource {
 public:
  bool holdFire = false;
  void poll(InputFrame& frame, InputState& state) override {
    autopilot_.poll(frame, state);
    if (holdFire) state.deviceFire = true;
  }

 private:
  Autopilot autopilot_;
};

}  // namespace testsupport
