// The game's sound effects, made from oscillators and envelopes at start-up: no sound files ship
// with the game.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace synth {

inline constexpr int kSampleRate = 44100;

// Names of every clip the game plays: "button", "star", "gate", "destroyed", "finish".
const std::vector<std::string_view>& clipNames();

// Mono signed 16-bit samples of the named clip at `sampleRate`; empty for an unknown name.
std::vector<int16_t> render(std::string_view clip, int sampleRate = kSampleRate);

}  // namespace synth
