/*
 * Loads the mixer library at run time and fills a table of its function pointers, so callers reach
 * it only through `get`. The first `get` runs `open`, which loads the library and binds each name
 * in turn; the outcome, good or bad, is kept in a static and answers later calls.
 */
#include "backends/sdl_audio/mixer_library.hpp"

#include <SDL_loadso.h>

namespace {

struct Opened {
  MixerLibrary mixer;
  bool ok = false;
  std::string error;
};

// `F` is deduced from the table's member, so the cast takes its signature from SDL_mixer.h.
template <typename F>
bool bind(void* lib, const char* name, F& to, std::string& error) {
  to = reinterpret_cast<F>(SDL_LoadFunction(lib, name));
  if (!to) error = std::string(STARLANE_MIXER_LIBRARY " has no ") + name;
  return to != nullptr;
}

Opened open() {
  Opened o;
  void* lib = SDL_LoadObject(STARLANE_MIXER_LIBRARY);
  if (!lib) {
    o.error = std::string("cannot load " STARLANE_MIXER_LIBRARY " (") + SDL_GetError() + ")";
    return o;
  }
  MixerLibrary& m = o.mixer;
  // `&&` stops at the first name not found, so `error` names that one and the later pointers stay
  // null.
  o.ok = bind(lib, "Mix_OpenAudioDevice", m.openAudioDevice, o.error) &&
         bind(lib, "Mix_AllocateChannels", m.allocateChannels, o.error) &&
         bind(lib, "Mix_QuickLoad_RAW", m.quickLoadRaw, o.error) && bind(lib, "Mix_FreeChunk", m.freeChunk, o.error) &&
         bind(lib, "Mix_CloseAudio", m.closeAudio, o.error) && bind(lib, "Mix_HaltChannel", m.haltChannel, o.error) &&
         bind(lib, "Mix_GroupAvailable", m.groupAvailable, o.error) &&
         bind(lib, "Mix_GroupOldest", m.groupOldest, o.error) && bind(lib, "Mix_Volume", m.volume, o.error) &&
         bind(lib, "Mix_PlayChannelTimed", m.playChannelTimed, o.error) &&
         bind(lib, "Mix_MasterVolume", m.masterVolume, o.error);
  // Kept loaded: chunks and the device belong to it until the process ends.
  return o;
}

}  // namespace

const MixerLibrary* MixerLibrary::get(std::string& error) {
  // Initialised once, even with several threads calling; a failure is kept too, so a later call
  // does not try again.
  static const Opened opened = open();
  if (!opened.ok) error = opened.error;
  return opened.ok ? &opened.mixer : nullptr;
}
