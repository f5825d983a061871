// SDL2_mixer, opened when sound starts rather than with the program: the library brings a score
// of codec libraries along (the game's clips are made in memory and need none of them), and
// loading them all at launch would hold up the first frame.
#pragma once
#include <SDL_mixer.h>

#include <string>

struct MixerLibrary {
  decltype(&Mix_OpenAudioDevice) openAudioDevice = nullptr;
  decltype(&Mix_AllocateChannels) allocateChannels = nullptr;
  decltype(&Mix_QuickLoad_RAW) quickLoadRaw = nullptr;
  decltype(&Mix_FreeChunk) freeChunk = nullptr;
  decltype(&Mix_CloseAudio) closeAudio = nullptr;
  decltype(&Mix_HaltChannel) haltChannel = nullptr;
  decltype(&Mix_GroupAvailable) groupAvailable = nullptr;
  decltype(&Mix_GroupOldest) groupOldest = nullptr;
  decltype(&Mix_Volume) volume = nullptr;
  decltype(&Mix_PlayChannelTimed) playChannelTimed = nullptr;
  decltype(&Mix_MasterVolume) masterVolume = nullptr;

  // The library, opened on the first call and kept for the life of the process; null with the
  // reason in `error` when it or one of its functions cannot be found.
  static const MixerLibrary* get(std::string& error);
};
