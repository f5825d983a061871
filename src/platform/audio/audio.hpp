// The audio service: plays named clips at the global volume.
#pragma once
#include <string>

class Audio {
 public:
  virtual ~Audio() = default;
  // `volume` is the clip's own level; the backend multiplies by the global volume it is given.
  virtual void play(const std::string& clip, float volume, float globalVolume) = 0;
  // Called every frame so a change of the global volume silences what is already playing.
  virtual void setGlobalVolume(float v) = 0;
};

class NullAudio : public Audio {
 public:
  void play(const std::string& clip, float, float globalVolume) override {
    ++played;
    lastClip = clip;
    lastGlobal = globalVolume;
  }
  void setGlobalVolume(float v) override { global = v; }
  int played = 0;
  std::string lastClip;
  float lastGlobal = 1.0f;
  float global = 1.0f;
};
