#include "backends/sdl_audio/sound_synth.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace synth {
namespace {

constexpr float kTwoPi = 6.28318530718f;
// Loud enough to read over the music of a phone speaker, with headroom so mixed clips do not clip.
constexpr float kPeak = 0.8f;

// A deterministic noise source: the same clip every run.
struct Noise {
  uint32_t state = 0x9E3779B9u;
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// Linear attack, exponential decay: the shape of a struck or plucked sound.
float pluck(float t, float attack, float decay) {
  if (t < 0.0f) return 0.0f;
  if (t < attack) return t / attack;
  return std::exp(-(t - attack) / decay);
}

struct Buffer {
  int rate;
  std::vector<float> s;
  Buffer(int sampleRate, float seconds)
      : rate(sampleRate), s(static_cast<size_t>(std::max(1.0f, seconds * static_cast<float>(sampleRate))), 0.0f) {}
  float time(size_t i) const { return static_cast<float>(i) / static_cast<float>(rate); }
};

// A bell-like note: a few inharmonic partials decaying at different speeds.
void addBell(Buffer& b, float start, float freq, float gain, float decay) {
  static constexpr float kPartials[][3] = {
      {1.0f, 1.0f, 1.0f}, {2.0f, 0.5f, 0.6f}, {3.01f, 0.25f, 0.4f}, {4.2f, 0.12f, 0.25f}};
  for (size_t i = 0; i < b.s.size(); ++i) {
    const float t = b.time(i) - start;
    if (t < 0.0f) continue;
    float v = 0.0f;
    for (const auto& p : kPartials) v += p[1] * std::sin(kTwoPi * freq * p[0] * t) * pluck(t, 0.003f, decay * p[2]);
    b.s[i] += gain * v;
  }
}

// A brassy note for the fanfare: odd and even harmonics falling off, with a short swell.
void addBrass(Buffer& b, float start, float freq, float length, float gain) {
  for (size_t i = 0; i < b.s.size(); ++i) {
    const float t = b.time(i) - start;
    if (t < 0.0f || t > length + 0.15f) continue;
    const float env =
        std::min(1.0f, t / 0.012f) * (t < length ? 1.0f - 0.3f * t / length : 0.7f * std::exp(-(t - length) / 0.04f));
    float v = 0.0f;
    for (int h = 1; h <= 6; ++h)
      v += std::sin(kTwoPi * freq * static_cast<float>(h) * t) / static_cast<float>(h * h) * 1.6f;
    b.s[i] += gain * env * v;
  }
}

// A one-pole low-pass over noise whose cut-off follows `cutoff(t)` in Hz.
template <class Cutoff, class Env>
void addFilteredNoise(Buffer& b, float gain, Cutoff cutoff, Env env) {
  Noise n;
  float lp = 0.0f;
  for (size_t i = 0; i < b.s.size(); ++i) {
    const float t = b.time(i);
    const float a = 1.0f - std::exp(-kTwoPi * cutoff(t) / static_cast<float>(b.rate));
    lp += a * (n.next() - lp);
    b.s[i] += gain * env(t) * lp;
  }
}

void makeButton(Buffer& b) {
  // A short tick: a high blip with a pitch drop and a touch of noise for the attack.
  float phase = 0.0f;
  Noise n;
  for (size_t i = 0; i < b.s.size(); ++i) {
    const float t = b.time(i);
    const float f = 1800.0f - 900.0f * std::min(1.0f, t / 0.02f);
    phase += kTwoPi * f / static_cast<float>(b.rate);
    b.s[i] = std::sin(phase) * pluck(t, 0.001f, 0.008f) + 0.3f * n.next() * pluck(t, 0.0005f, 0.002f);
  }
}

void makeStar(Buffer& b) {
  // Two bright bell notes a fifth apart, the second on top: a pick-up chime.
  addBell(b, 0.0f, 1318.5f, 0.6f, 0.12f);
  addBell(b, 0.07f, 1975.5f, 0.7f, 0.22f);
}

void makeGate(Buffer& b) {
  // Air rushing past: noise swept up and down through a low-pass, under a rising tone.
  const float len = b.time(b.s.size() - 1);
  auto env = [len](float t) { return std::sin(3.14159265f * std::clamp(t / len, 0.0f, 1.0f)); };
  addFilteredNoise(
      b, 1.4f, [len](float t) { return 300.0f + 3500.0f * std::sin(3.14159265f * t / len); }, env);
  float phase = 0.0f;
  for (size_t i = 0; i < b.s.size(); ++i) {
    const float t = b.time(i);
    phase += kTwoPi * (400.0f + 800.0f * t / len) / static_cast<float>(b.rate);
    b.s[i] += 0.25f * env(t) * std::sin(phase);
  }
}

void makeDestroyed(Buffer& b) {
  // A crunch: a noise burst closing down, over a thump that drops in pitch.
  addFilteredNoise(
      b, 1.2f, [](float t) { return 200.0f + 6000.0f * std::exp(-t / 0.08f); },
      [](float t) { return pluck(t, 0.002f, 0.15f); });
  float phase = 0.0f;
  for (size_t i = 0; i < b.s.size(); ++i) {
    const float t = b.time(i);
    phase += kTwoPi * (140.0f * std::exp(-t / 0.15f) + 40.0f) / static_cast<float>(b.rate);
    b.s[i] += 0.9f * std::sin(phase) * pluck(t, 0.003f, 0.12f);
  }
}

void makeFinish(Buffer& b) {
  // A rising arpeggio of C major ending on a held top note.
  static constexpr float kNotes[] = {523.25f, 659.25f, 783.99f};
  float start = 0.0f;
  for (float f : kNotes) {
    addBrass(b, start, f, 0.11f, 0.5f);
    start += 0.12f;
  }
  addBrass(b, start, 1046.5f, 0.45f, 0.5f);
  addBrass(b, start, 523.25f, 0.45f, 0.25f);
}

struct Recipe {
  std::string_view name;
  float seconds;
  void (*make)(Buffer&);
};

constexpr Recipe kRecipes[] = {
    {"button", 0.06f, &makeButton},      {"star", 0.6f, &makeStar},     {"gate", 0.45f, &makeGate},
    {"destroyed", 0.7f, &makeDestroyed}, {"finish", 1.1f, &makeFinish},
};

std::vector<int16_t> finish(Buffer& b) {
  // Fade the last few milliseconds so no clip ends on a click, then normalise to one peak.
  const size_t fade = std::min(b.s.size(), static_cast<size_t>(b.rate / 200));
  for (size_t i = 0; i < fade; ++i) b.s[b.s.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
  float peak = 0.0f;
  for (float v : b.s) peak = std::max(peak, std::fabs(v));
  const float scale = peak > 0.0f ? kPeak / peak : 0.0f;
  std::vector<int16_t> out(b.s.size());
  for (size_t i = 0; i < b.s.size(); ++i)
    out[i] = static_cast<int16_t>(std::lround(std::clamp(b.s[i] * scale, -1.0f, 1.0f) * 32767.0f));
  return out;
}

}  // namespace

const std::vector<std::string_view>& clipNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> v;
    for (const auto& r : kRecipes) v.push_back(r.name);
    return v;
  }();
  return names;
}

std::vector<int16_t> render(std::string_view clip, int sampleRate) {
  if (sampleRate < 8000) return {};
  for (const auto& r : kRecipes) {
    if (r.name != clip) continue;
    Buffer b(sampleRate, r.seconds);
    r.make(b);
    return finish(b);
  }
  return {};
}

}  // namespace synth
