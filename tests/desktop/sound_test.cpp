// The synthesised clips are real sounds of a sensible length and level, and the mixer backend
// plays them at the clip's level and silences them with the global volume.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "backends/sdl_audio/sdl_audio.hpp"
#include "backends/sdl_audio/sound_synth.hpp"
#include "platform/log.hpp"

namespace {

TEST(SoundSynth, EveryClipIsAudibleUnclippedAndStartsAndEndsQuietly) {
  ASSERT_EQ(synth::clipNames().size(), 5u);
  for (std::string_view name : synth::clipNames()) {
    SCOPED_TRACE(std::string(name));
    const std::vector<int16_t> s = synth::render(name);
    const double seconds = static_cast<double>(s.size()) / synth::kSampleRate;
    EXPECT_GE(seconds, 0.03);
    EXPECT_LE(seconds, 1.5);
    int peak = 0;
    double energy = 0;
    for (int16_t v : s) {
      peak = std::max(peak, std::abs(static_cast<int>(v)));
      energy += static_cast<double>(v) * v;
    }
    // Loud, with headroom for several clips mixed at once.
    EXPECT_GT(peak, 16000);
    EXPECT_LT(peak, 30000);
    EXPECT_GT(std::sqrt(energy / static_cast<double>(s.size())), 1500.0) << "mostly silence";
    // No click at either end.
    EXPECT_LT(std::abs(s.front()), 2000);
    EXPECT_LT(std::abs(s.back()), 200);
  }
}

TEST(SoundSynth, UnknownNamesAndUnusableRatesGiveNothingAndRateScalesLength) {
  EXPECT_TRUE(synth::render("Star").empty());  // names are exact
  EXPECT_TRUE(synth::render("").empty());
  EXPECT_TRUE(synth::render("star", 0).empty());
  const auto full = synth::render("gate", 44100);
  const auto half = synth::render("gate", 22050);
  EXPECT_NEAR(static_cast<double>(half.size()), full.size() / 2.0, 1.0);
  EXPECT_NE(synth::render("star"), synth::render("finish"));
}

// The mixer on SDL's dummy driver: a real device path with no speaker.
struct MixerAudio : ::testing::Test {
  Log log;
  void SetUp() override {
    log.setEcho(false);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(MixerAudio, PlaysKnownClipsAndTheGlobalVolumeSilencesAtOnce) {
  // Checks look at what was handed to the mixer, not at what is still playing: on a loaded
  // machine the audio thread can finish a short clip before the next line runs.
  SdlAudio audio(log);
  if (!audio.open()) GTEST_SKIP() << "no dummy audio driver here";
  audio.play("star", 0.5f, 1.0f);
  EXPECT_EQ(audio.timesStarted("star"), 1);
  EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);
  // The clip's own level is on its channel; the global one scales the whole mix.
  ASSERT_EQ(audio.lastStart().clip, "star");
  ASSERT_GE(audio.lastStart().channel, 0);
  EXPECT_EQ(Mix_Volume(audio.lastStart().channel, -1), MIX_MAX_VOLUME / 2);

  audio.setGlobalVolume(0.0f);
  EXPECT_EQ(Mix_MasterVolume(-1), 0);
  audio.play("gate", 1.0f, 0.0f);  // sound off: nothing new starts
  EXPECT_EQ(audio.timesStarted("gate"), 0);

  audio.play("nope", 1.0f, 1.0f);
  audio.play("nope", 1.0f, 1.0f);
  EXPECT_EQ(audio.timesStarted("nope"), 0);
  EXPECT_EQ(std::count_if(log.entries().begin(), log.entries().end(),
                          [](const Log::Entry& e) { return e.text.find("nope") != std::string::npos; }),
            1);
  audio.play("button", 1.0f, 1.0f);  // sound back on: the play carries the global volume
  EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME);
  EXPECT_EQ(audio.timesStarted("button"), 1);
  EXPECT_EQ(audio.lastStart().clip, "button");
  EXPECT_EQ(Mix_Volume(audio.lastStart().channel, -1), MIX_MAX_VOLUME);
}

TEST_F(MixerAudio, ClipsMadeAheadOnTheirThreadAreEveryClipTheMixerGets) {
  SdlAudio ahead(log);
  ahead.prepare();
  ahead.prepare();  // a second call while the first runs changes nothing
  if (!ahead.open()) GTEST_SKIP() << "no dummy audio driver here";
  for (std::string_view name : synth::clipNames()) {
    ahead.play(std::string(name), 1.0f, 1.0f);
    EXPECT_EQ(ahead.timesStarted(name), 1) << name;
  }
  EXPECT_TRUE(log.entries().empty());
}

TEST(SdlAudioNoDevice, RunsSilentWithOneLogLine) {
  Log log;
  log.setEcho(false);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  {
    SdlAudio audio(log);
    audio.prepare();  // the clip thread is waited for when the device cannot open
    EXPECT_FALSE(audio.open());
    audio.play("star", 1.0f, 1.0f);
    audio.setGlobalVolume(0.0f);
  }
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_NE(log.entries()[0].text.find("sound is off"), std::string::npos);
}

}  // namespace
