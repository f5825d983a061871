// Sound through SDL2_mixer (opened when sound starts): the synthesised clips loaded into memory
// once, played on free channels; the global volume acts on what is already playing.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/audio.hpp"

struct Mix_Chunk;
struct MixerLibrary;
class Log;

class SdlAudio : public Audio {
 public:
  explicit SdlAudio(Log& log) : log_(log) {}
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  // Starts making the clips on a thread of their own, so that the window and the first frame need
  // not wait for them. Optional: open() makes them itself when this was not called.
  void prepare();
  // Opens the audio device and loads the clips (waiting for prepare's thread if it still runs).
  // Without a device the game runs silent: one log line, and false.
  bool open();
  bool isOpen() const { return open_; }

  void play(const std::string& clip, float volume, float globalVolume) override;
  void setGlobalVolume(float v) override;

  // What the game asked the mixer to start, so a check need not race the audio thread, which
  // may have played a short clip to its end before anyone looks.
  struct Start {
    std::string clip;
    int channel = -1;
    int level = 0;  // the channel's own level, 0 to the mixer's maximum
  };
  int timesStarted(std::string_view clip) const;
  const Start& lastStart() const { return last_; }

 private:
  struct Clip {
    std::vector<uint8_t> pcm;  // device format, owned here: the chunk points into it
    Mix_Chunk* chunk = nullptr;
  };
  Log& log_;
  bool open_ = false;
  bool subsystem_ = false;
  const MixerLibrary* mix_ = nullptr;  // set by open
  float global_ = -1.0f;
  std::map<std::string, Clip, std::less<>> clips_;
  std::set<std::string, std::less<>> unknownReported_;
  std::map<std::string, int, std::less<>> startCounts_;
  Start last_;
  // The clips in the device's format as prepare's thread made them; moved into clips_ by open().
  std::thread synth_;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> made_;

  void close();
  void waitForClips();
};
