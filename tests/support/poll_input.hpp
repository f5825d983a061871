// Polls an input source as an engine step does: with the engine's frame, keeping a screen size the
// source puts back.
#pragma once
#include "platform/engine.hpp"

namespace testsupport {

inline void pollAsStep(Engine& engine, InputSource& source, InputState& state) {
  InputFrame frame = engine.inputFrame();
  source.poll(frame, state);
  engine.setScreenSize(frame.screenSize);
}

}  // namespace testsupport
