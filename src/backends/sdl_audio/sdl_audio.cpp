#include "backends/sdl_audio/sdl_audio.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "backends/sdl_audio/mixer_library.hpp"
#include "backends/sdl_audio/sound_synth.hpp"
#include "platform/log.hpp"

namespace {
constexpr int kChannels = 16;  // enough for stars, gates and rounds of ammunition at once

int mixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }
}  // namespace

SdlAudio::~SdlAudio() {
  close();
  waitForClips();
}

void SdlAudio::prepare() {
  if (synth_.joinable() || !made_.empty() || !clips_.empty()) return;
  // The thread touches only made_ until it is joined.
  synth_ = std::thread([this] {
    for (std::string_view name : synth::clipNames()) {
      const std::vector<int16_t> mono = synth::render(name, synth::kSampleRate);
      std::vector<uint8_t> pcm(mono.size() * 2 * sizeof(int16_t));
      auto* out = reinterpret_cast<int16_t*>(pcm.data());
      for (size_t i = 0; i < mono.size(); ++i) out[2 * i] = out[2 * i + 1] = mono[i];
      made_.emplace_back(std::string(name), std::move(pcm));
    }
  });
}

void SdlAudio::waitForClips() {
  if (synth_.joinable()) synth_.join();
}

bool SdlAudio::open() {
  if (open_) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_.info(std::string("sound is off: no audio device (") + SDL_GetError() + ")");
    return false;
  }
  subsystem_ = true;
  // An empty device list is known before opening; opening anyway only makes the sound library
  // complain on the console. (-1 means the list is unknown: try.)
  if (SDL_GetNumAudioDevices(0) == 0) {
    log_.info(std::string("sound is off: no audio output device (") + SDL_GetCurrentAudioDriver() + ")");
    close();
    return false;
  }
  std::string why;
  mix_ = MixerLibrary::get(why);
  if (!mix_) {
    log_.info("sound is off: " + why);
    close();
    return false;
  }
  // Ask for exactly this format (no allowed changes): SDL converts for the device, and the clips
  // can be handed over raw.
  if (mix_->openAudioDevice(synth::kSampleRate, AUDIO_S16SYS, 2, 512, nullptr, 0) != 0) {
    log_.info(std::string("sound is off: the audio device cannot be opened (") + Mix_GetError() + ")");
    close();
    return false;
  }
  open_ = true;
  mix_->allocateChannels(kChannels);
  prepare();
  waitForClips();
  for (auto& [name, pcm] : made_) {
    Clip c;
    c.pcm = std::move(pcm);
    c.chunk = mix_->quickLoadRaw(c.pcm.data(), static_cast<Uint32>(c.pcm.size()));
    if (!c.chunk) {
      log_.warn("sound '" + name + "' cannot be loaded: " + Mix_GetError());
      continue;
    }
    clips_.emplace(name, std::move(c));
  }
  made_.clear();
  return true;
}

void SdlAudio::close() {
  if (open_) {
    mix_->haltChannel(-1);
    for (auto& [name, c] : clips_) mix_->freeChunk(c.chunk);  // quick-loaded: the buffer stays ours
    clips_.clear();
    mix_->closeAudio();
    open_ = false;
  }
  if (subsystem_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
  }
}

void SdlAudio::play(const std::string& clip, float volume, float globalVolume) {
  if (!open_) return;
  auto it = clips_.find(clip);
  if (it == clips_.end()) {
    if (unknownReported_.insert(clip).second) log_.warn("no sound named '" + clip + "'");
    return;
  }
  setGlobalVolume(globalVolume);
  if (mixVolume(volume) == 0 || mixVolume(globalVolume) == 0) return;
  // Set the channel's level before it starts, so no sample plays at a previous clip's level.
  int channel = mix_->groupAvailable(-1);
  if (channel < 0) {
    channel = mix_->groupOldest(-1);
    if (channel < 0) return;
    mix_->haltChannel(channel);
  }
  mix_->volume(channel, mixVolume(volume));
  if (mix_->playChannelTimed(channel, it->second.chunk, 0, -1) < 0) return;
  ++startCounts_[it->first];
  last_ = Start{it->first, channel, mixVolume(volume)};
}

int SdlAudio::timesStarted(std::string_view clip) const {
  const auto it = startCounts_.find(clip);
  return it == startCounts_.end() ? 0 : it->second;
}

void SdlAudio::setGlobalVolume(float v) {
  if (!open_ || v == global_) return;
  global_ = v;
  // The master level scales every channel as it mixes: switching the sound off silences what is
  // already playing, within one audio buffer.
  mix_->masterVolume(mixVolume(v));
}
