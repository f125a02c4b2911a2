#include "engine/audio/AudioManager.h"

#include "engine/audio/AudioTestFiles.h"
#include "engine/core/Log.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace engine {
namespace {

using testing::AudioFolder;
using testing::WaveToneSeconds;

// One sixtieth has no exact binary form, so times summed from it are compared with a small
// tolerance, while ends are expected on an exact frame.
constexpr double frame = 1.0 / 60.0;

// Every test runs twice: over the mixer (SDL's dummy driver under the test
// runner) and silent, and must see the same thing both times.
class AudioManagerTest : public ::testing::TestWithParam<AudioOutput> {
protected:
    AudioManagerTest()
    {
        _folder.Write("BGM/Theme.wav", WaveToneSeconds(2.0));
        _folder.Write("BGM/Other.wav", WaveToneSeconds(2.0));
        _folder.Write("SE/Click.wav", WaveToneSeconds(0.1));
        _folder.Write("SE/Bell.wav", WaveToneSeconds(1.0));
        // Sounds ahead decode when the test takes them, not on a thread.
        _audio = std::make_unique<AudioManager>(_folder.Resolver(), GetParam(), _pool.get());
    }

    AudioManager& Audio() { return *_audio; }
    const AudioFolder& Folder() const { return _folder; }
    // Asks what was really opened, not what the parameter requested. The dummy driver counts as a
    // mixer, because SDL_mixer still keeps channels and volumes there.
    bool WithMixer() const { return _audio->Backend() != AudioBackend::Silent; }

    // Returns the number of frames stepped.
    int Step(double seconds, double step = frame)
    {
        // Rounds instead of truncating: 0.5 - frame divided by frame may come out just under 29,
        // and truncation would then step 28 frames and shift every later expectation.
        int frames = static_cast<int>(std::lround(seconds / step));
        for (int i = 0; i < frames; ++i) {
            _audio->Update(step);
        }
        return frames;
    }

    // Returns a copy of the first sound with this key, so the result stays usable after later
    // Updates. It is empty once the sound has ended, so callers that dereference it directly rely
    // on the sound still being there.
    std::optional<SoundState> Find(std::string_view key) const
    {
        for (const SoundState& state : _audio->Playing()) {
            if (state.Key == key) {
                return state;
            }
        }
        return std::nullopt;
    }

    // What the mixer was told, checked only when there is a mixer.
    void ExpectMixerVolume(const SoundState& state, double volume) const
    {
        if (!WithMixer()) {
            return;
        }
        const int channel = state.Channel;
        // A sound the mixer plays has a numbered channel or the music stream; -1 would mean it has
        // none. A failed assertion leaves this helper only, and the calling test goes on.
        ASSERT_TRUE(channel >= 0 || channel == MixerDevice::MusicStream) << state.Key;
        // Passing -1 as the volume reads the current value without changing it. Music has a volume
        // of its own, apart from the numbered channels.
        const int told = channel == MixerDevice::MusicStream ? Mix_VolumeMusic(-1) : Mix_Volume(channel, -1);
        // The mixer takes whole steps up to 128, so the expected value is rounded the same way:
        // 0.7 gives 89.6, which becomes 90.
        EXPECT_EQ(told, std::lround(volume * MIX_MAX_VOLUME)) << state.Key;
    }

    void ExpectChannelSilent(int channel) const
    {
        // The -1 check matters, because Mix_Playing(-1) counts all channels and another sound
        // would then fail the test.
        if (WithMixer() && channel != -1) {
            EXPECT_EQ(channel == MixerDevice::MusicStream ? Mix_PlayingMusic() : Mix_Playing(channel), 0)
                << "channel " << channel;
        }
    }

    void ExpectMixerChannelsPlaying(int count) const
    {
        if (WithMixer()) {
            // With -1 the mixer counts its busy numbered channels. Music is not among them and
            // adds its own 0 or 1.
            EXPECT_EQ(Mix_Playing(-1) + Mix_PlayingMusic(), count);
        }
    }

private:
    LogCapture _log;
    AudioFolder _folder;
    std::unique_ptr<JobPool> _pool = JobPool::Synchronous();
    std::unique_ptr<AudioManager> _audio;
};

// Covers each TEST_P of this fixture, including the one at the end of the file, and names the two
// runs by backend.
INSTANTIATE_TEST_SUITE_P(Backends, AudioManagerTest,
                         ::testing::Values(AudioOutput::Device, AudioOutput::Silent),
                         [](const auto& info) { return info.param == AudioOutput::Device ? "Mixer" : "Silent"; });

TEST_P(AudioManagerTest, OpensWhatWasAskedFor)
{
    if (GetParam() == AudioOutput::Silent) {
        EXPECT_EQ(Audio().Backend(), AudioBackend::Silent);
    } else {
        // Under the test runner the dummy driver is what there is.
        EXPECT_NE(Audio().Backend(), AudioBackend::Silent);
    }
}

// SamePlayback tells whether the second PlayMusic leaves the first playback running, with its id,
// rate and clock, or begins a new one.
struct RepeatCase {
    const char* Name;
    const char* Second;
    RepeatedMusic Repeat;
    bool SamePlayback;
};

TEST_P(AudioManagerTest, PlayingMusicAgain)
{
    const RepeatCase cases[] = {
        {"same key ignored", "BGM/Theme", RepeatedMusic::Ignore, true},
        {"same key restarted", "BGM/Theme", RepeatedMusic::Restart, false},
        {"another key replaces", "BGM/Other", RepeatedMusic::Ignore, false},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each row has to begin without music; a theme left from the row before could turn the
        // first PlayMusic into a repeat.
        Audio().StopAll();
        Audio().PlayMusic("BGM/Theme", {.VolumeRate = 0.7});
        Step(0.5);
        // Taken as a copy, because the second PlayMusic may end this playback before the two are
        // compared.
        const SoundState first = *Audio().Music();

        Audio().PlayMusic(c.Second, {.VolumeRate = 0.3, .Repeat = c.Repeat});
        Step(0.5);
        const std::vector<SoundState> playing = Audio().Playing();
        ASSERT_EQ(playing.size(), 1u);
        const SoundState& now = playing[0];
        EXPECT_EQ(now.Key, c.Second);
        // An ignored repeat also drops its options: the rate stays 0.7, not 0.3, and the clock
        // reads 0.5 + 0.5 = 1.0 s. A new playback counts from zero and reads 0.5 s.
        if (c.SamePlayback) {
            EXPECT_EQ(now.Id, first.Id);
            EXPECT_DOUBLE_EQ(now.VolumeRate, 0.7);
            EXPECT_NEAR(now.PlayedSeconds, 1.0, 1e-9);
            EXPECT_EQ(now.Channel, first.Channel);
        } else {
            EXPECT_NE(now.Id, first.Id);
            EXPECT_DOUBLE_EQ(now.VolumeRate, 0.3);
            EXPECT_NEAR(now.PlayedSeconds, 0.5, 1e-9);
        }
        // The old music's channel was stopped, whether or not the new one reuses it.
        ExpectMixerChannelsPlaying(1);
        ExpectMixerVolume(now, now.VolumeRate);
    }
}

TEST_P(AudioManagerTest, MusicPlayedOnceEndsAndFreesTheStreamForTheNext)
{
    Audio().PlayMusic("BGM/Theme", {.Loop = Looping::Once});
    // Steps 119 of the 120 frames, so the music must still be there now and gone after exactly one
    // more Update.
    Step(2.0 - frame);
    ASSERT_TRUE(Audio().Music());
    Audio().Update(frame);
    EXPECT_FALSE(Audio().Music());

    // Frame time ran ahead of the dummy device here, as it may by a buffer
    // on a phone: the next music must still be heard.
    Audio().PlayMusic("BGM/Other");
    Audio().Update(frame);
    ASSERT_TRUE(Audio().Music());
    if (WithMixer()) {
        EXPECT_EQ(Audio().Music()->Channel, MixerDevice::MusicStream);
        EXPECT_EQ(Mix_PlayingMusic(), 1);
    }
}

TEST_P(AudioManagerTest, OneSecondFadeFromZeroToOne)
{
    int completions = 0;
    Audio().PlayMusic("BGM/Theme");
    Audio().FadeMusic(0.0, 1.0, 1.0, [&] { ++completions; });

    // The mixer starts the music already faded: after one frame it is at 1/60.
    Audio().Update(frame);
    EXPECT_NEAR(Audio().Music()->Volume, 1.0 / 60.0, 1e-9);
    ExpectMixerVolume(*Audio().Music(), 1.0 / 60.0);

    // With the frame above this makes 30 of 60 frames, so the fade is at 0.5. The next 29 bring it
    // to 59/60, still below 1 and without a completion; the 60th must land on 1.0.
    Step(0.5 - frame);
    EXPECT_NEAR(Audio().Music()->Fade, 0.5, 1e-9);
    ExpectMixerVolume(*Audio().Music(), 0.5);
    Step(0.5 - frame);
    EXPECT_LT(Audio().Music()->Fade, 1.0);
    EXPECT_EQ(completions, 0);

    Audio().Update(frame);
    EXPECT_DOUBLE_EQ(Audio().Music()->Fade, 1.0);
    EXPECT_DOUBLE_EQ(Audio().Music()->Volume, 1.0);
    ExpectMixerVolume(*Audio().Music(), 1.0);
    EXPECT_EQ(completions, 1);

    // Shows that the completion does not repeat. It also carries the 2 s music past its end to 3
    // s, where it can still be read, since music played without a Loop option goes round.
    Step(2.0);
    EXPECT_EQ(completions, 1);
    EXPECT_DOUBLE_EQ(Audio().Music()->Fade, 1.0);
}

TEST_P(AudioManagerTest, FadeOutThenStopFromTheCompletion)
{
    Audio().PlayMusic("BGM/Theme");
    Step(0.5);
    // Read before the fade ends, as the stopped music leaves no state to ask for its channel.
    const int channel = Audio().Music()->Channel;
    // The completion runs inside Update and removes the very sound whose fade has just ended, so
    // Update must tolerate its list of sounds changing under a callback.
    Audio().FadeMusic(1.0, 0.0, 1.0, [&] { Audio().StopMusic(); });

    Step(1.0 - frame);
    ASSERT_TRUE(Audio().Music());
    EXPECT_GT(Audio().Music()->Fade, 0.0);
    Audio().Update(frame);
    EXPECT_FALSE(Audio().Music());
    ExpectChannelSilent(channel);
}

TEST_P(AudioManagerTest, FadeOutAllKeepsSoundsAtSilenceUntilFadedIn)
{
    int completions = 0;
    Audio().PlayMusic("BGM/Theme");
    Audio().PlayEffect("SE/Bell", {.Loop = Looping::Forever});
    Audio().FadeOutAll(2.0, [&] { ++completions; });
    Step(1.0);
    for (const SoundState& state : Audio().Playing()) {
        EXPECT_NEAR(state.Fade, 0.5, 1e-9) << state.Key;
    }
    Step(1.0);
    // One call for the whole fade, not one for each of the two sounds. Reaching silence does not
    // stop them: both stay listed at volume 0.
    EXPECT_EQ(completions, 1);
    ASSERT_EQ(Audio().Playing().size(), 2u);
    for (const SoundState& state : Audio().Playing()) {
        EXPECT_DOUBLE_EQ(state.Volume, 0.0) << state.Key;
        ExpectMixerVolume(state, 0.0);
    }

    // A music change across a fade: the new music starts silent and comes in.
    Audio().PlayMusic("BGM/Other", {.VolumeRate = 0.7});
    // Fades in the music alone. The new music ends at rate 0.7 times fade 1, while the bell stays
    // at the silence FadeOutAll left it in.
    Audio().FadeInMusic(1.0);
    Step(1.0);
    EXPECT_EQ(Audio().Music()->Key, "BGM/Other");
    EXPECT_DOUBLE_EQ(Audio().Music()->Volume, 0.7);
    EXPECT_DOUBLE_EQ(Find("SE/Bell")->Volume, 0.0);
}

// The last two fields are the expected products, with the rates fixed in the test: an effect base
// of 0.8 at rate 0.5 gives 0.4, and a muted group gives 0 whatever its base.
struct VolumeCase {
    const char* Name;
    double MusicBase;
    double EffectBase;
    bool MuteMusic;
    bool MuteEffects;
    double MusicVolume;
    double EffectVolume;
};

TEST_P(AudioManagerTest, VolumeIsBaseTimesRateUnlessMuted)
{
    // Music at rate 0.7, the effect at rate 0.5.
    const VolumeCase cases[] = {
        {"full base", 1.0, 1.0, false, false, 0.7, 0.5},
        {"half base", 0.5, 0.8, false, false, 0.35, 0.4},
        {"music ducked to zero leaves effects", 0.0, 1.0, false, false, 0.0, 0.5},
        {"music muted, effects audible", 1.0, 1.0, true, false, 0.0, 0.5},
        {"effects muted, music audible", 0.5, 1.0, false, true, 0.35, 0.0},
        {"both muted", 1.0, 1.0, true, true, 0.0, 0.0},
    };
    Audio().PlayMusic("BGM/Theme", {.VolumeRate = 0.7});
    Audio().PlayEffect("SE/Bell", {.VolumeRate = 0.5, .Loop = Looping::Forever});
    // All rows act on the same two sounds, so each sets both bases and both mutes and inherits
    // nothing from the row before.
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Audio().SetBaseVolume(AudioGroup::Music, c.MusicBase);
        Audio().SetBaseVolume(AudioGroup::Effects, c.EffectBase);
        c.MuteMusic ? Audio().Mute(AudioGroup::Music) : Audio().Unmute(AudioGroup::Music);
        c.MuteEffects ? Audio().Mute(AudioGroup::Effects) : Audio().Unmute(AudioGroup::Effects);
        EXPECT_EQ(Audio().IsMuted(AudioGroup::Music), c.MuteMusic);
        EXPECT_EQ(Audio().IsMuted(AudioGroup::Effects), c.MuteEffects);
        // Carries the new switches to the mixer before it is asked. This and the Update after the
        // click make two frames a row, so the six rows give the 12 frames expected of the music's
        // clock at the end.
        Audio().Update(frame);
        EXPECT_NEAR(Audio().Music()->Volume, c.MusicVolume, 1e-9);
        EXPECT_NEAR(Find("SE/Bell")->Volume, c.EffectVolume, 1e-9);
        ExpectMixerVolume(*Audio().Music(), c.MusicVolume);
        ExpectMixerVolume(*Find("SE/Bell"), c.EffectVolume);

        // A sound started now obeys the same switches.
        Audio().PlayEffect("SE/Click", {.VolumeRate = 0.5});
        Audio().Update(frame);
        std::vector<SoundState> playing = Audio().Playing();
        // The sound played last is listed last, so this is the click just started.
        EXPECT_NEAR(playing.back().Volume, c.EffectVolume, 1e-9);
        ExpectMixerVolume(playing.back(), c.EffectVolume);
        // Stopped by id so that clicks do not pile up from row to row.
        Audio().Stop(playing.back().Id);
    }
    // Muting did not stop the clock.
    EXPECT_NEAR(Audio().Music()->PlayedSeconds, 12 * frame, 1e-9);
}

// A sound stays delayed for DelayedFrames updates and starts in the next one, which credits it
// with the time left over: three steps of 0.1 s against a delay of 0.25 s leave 0.05 s already
// played.
struct DelayCase {
    double Delay;
    double Step;
    int DelayedFrames;
    double PlayedAtStart;
};

TEST_P(AudioManagerTest, DelayedSoundsStartAfterTheirDelay)
{
    const DelayCase cases[] = {
        {0.0, frame, 0, frame},
        {0.5, frame, 29, 0.0},
        {0.25, 0.1, 2, 0.05},
    };
    for (const DelayCase& c : cases) {
        SCOPED_TRACE("delay " + std::to_string(c.Delay) + " step " + std::to_string(c.Step));
        Audio().StopAll();
        Audio().PlayMusic("BGM/Theme", {.DelaySeconds = c.Delay});
        const PlaybackId effect = Audio().PlayEffect("SE/Bell", {.DelaySeconds = c.Delay});
        for (int i = 0; i < c.DelayedFrames; ++i) {
            Audio().Update(c.Step);
        }
        // In the first row no Update has run yet, so even a sound without delay is still Delayed
        // and has no channel: playing only queues it, and Update starts it.
        for (const SoundState& state : Audio().Playing()) {
            EXPECT_EQ(state.Phase, SoundPhase::Delayed) << state.Key;
            EXPECT_EQ(state.Channel, -1) << state.Key;
        }
        Audio().Update(c.Step);
        ASSERT_EQ(Audio().Playing().size(), 2u);
        for (const SoundState& state : Audio().Playing()) {
            EXPECT_EQ(state.Phase, SoundPhase::Sounding) << state.Key;
            EXPECT_NEAR(state.PlayedSeconds, c.PlayedAtStart, 1e-9) << state.Key;
            if (WithMixer()) {
                const int channel = state.Channel;
                ASSERT_NE(channel, -1) << state.Key;
                EXPECT_EQ(channel == MixerDevice::MusicStream ? Mix_PlayingMusic() : Mix_Playing(channel), 1)
                    << state.Key;
            }
        }
        EXPECT_EQ(Audio().Playing().back().Id, effect);
    }
}

TEST_P(AudioManagerTest, SaysWhenTheNextUpdateHasSomethingToDo)
{
    // Nothing plays: only the device's sleep is due.
    if (WithMixer()) {
        EXPECT_NEAR(Audio().SecondsUntilDue(), AudioManager::IdleSecondsBeforeSleep, 1e-9);
    } else {
        EXPECT_TRUE(std::isinf(Audio().SecondsUntilDue()));
    }
    // Only looping music: nothing is ever due, an idle loop may sleep.
    Audio().PlayMusic("BGM/Theme");
    Step(0.5);
    EXPECT_TRUE(std::isinf(Audio().SecondsUntilDue()));
    // A delayed effect is due when it starts, then when it has played out.
    Audio().PlayEffect("SE/Bell", {.DelaySeconds = 0.25});
    EXPECT_NEAR(Audio().SecondsUntilDue(), 0.25, 1e-9);
    Step(0.5);
    // The half second covered the 0.25 s delay and 0.25 s of the 1 s bell, which leaves 0.75 s
    // until it ends.
    EXPECT_NEAR(Audio().SecondsUntilDue(), 0.75, 1e-6);
    // A fade moves every frame.
    Audio().FadeOutMusic(1.0);
    Step(frame);
    EXPECT_EQ(Audio().SecondsUntilDue(), 0);
    // Both over (the bell played out, the fade reached silence).
    Step(1.0);
    // The silenced music still loops, but neither a loop nor a finished fade gives Update anything
    // to do at a set time.
    EXPECT_TRUE(std::isinf(Audio().SecondsUntilDue()));
}

TEST_P(AudioManagerTest, AKeyThatCannotBePlayedIsAnErrorNamingIt)
{
    // Unlike the two missing keys, this one resolves to a file, so it fails on its content. Both
    // kinds must end in the same error type.
    Folder().Write("SE/Text.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    const char* keys[] = {"SE/Missing", "BGM/Missing", "SE/Text"};
    Audio().PlayMusic("BGM/Theme");
    Audio().Update(frame);
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // Takes the call as a parameter so that music and effects meet the same check. The error
        // has to come from the play call itself, without an Update, and an exception that is not
        // an AudioError escapes and fails the test.
        auto expectError = [&](auto play) {
            try {
                play();
                ADD_FAILURE() << "played";
            } catch (const AudioError& error) {
                EXPECT_NE(std::string(error.what()).find(std::string("'") + key + "'"), std::string::npos)
                    << error.what();
            }
        };
        expectError([&] { Audio().PlayMusic(key); });
        expectError([&] { Audio().PlayEffect(key); });
        // The music that played goes on.
        ASSERT_EQ(Audio().Playing().size(), 1u);
        EXPECT_EQ(Audio().Music()->Key, "BGM/Theme");
    }
    // Both files exist and decode elsewhere in these tests, so the pitch alone is the cause. The
    // refused music must not displace the one playing.
    EXPECT_THROW(Audio().PlayEffect("SE/Click", {.Pitch = 0.0}), std::invalid_argument);
    EXPECT_THROW(Audio().PlayMusic("BGM/Other", {.Pitch = -1.0}), std::invalid_argument);
    EXPECT_EQ(Audio().Music()->Key, "BGM/Theme");
}

// Pitch divides the playing time: 0.1 s at pitch 2 is 0.05 s or 3 frames, and at pitch 0.5 it is
// 0.2 s or 12 frames.
struct CompletionCase {
    double Pitch;
    int Frames;
};

TEST_P(AudioManagerTest, AOneShotEffectCompletesOnTheCallingThreadWhenPlayedOut)
{
    // SE/Click lasts 0.1 s: six frames at pitch 1.
    const CompletionCase cases[] = {{1.0, 6}, {2.0, 3}, {0.5, 12}};
    for (const CompletionCase& c : cases) {
        SCOPED_TRACE("pitch " + std::to_string(c.Pitch));
        std::vector<std::thread::id> threads;
        int completedAt = -1;
        // Declared outside the loop because the completion reads it during Update to note the
        // frame it ran in.
        int frames = 0;
        Audio().PlayEffect("SE/Click", {.Pitch = c.Pitch, .OnComplete = [&] {
                                            threads.push_back(std::this_thread::get_id());
                                            completedAt = frames;
                                        }});
        // The 30 extra frames would reveal a late or second completion, and they let the callback
        // finish before the locals it refers to go out of scope.
        for (frames = 1; frames <= c.Frames + 30; ++frames) {
            Audio().Update(frame);
            if (frames < c.Frames) {
                ASSERT_TRUE(Find("SE/Click")) << "frame " << frames;
                EXPECT_DOUBLE_EQ(Find("SE/Click")->Pitch, c.Pitch);
            }
        }
        EXPECT_EQ(completedAt, c.Frames);
        ASSERT_EQ(threads.size(), 1u);
        EXPECT_EQ(threads[0], std::this_thread::get_id());
        EXPECT_FALSE(Find("SE/Click"));
    }
}

TEST_P(AudioManagerTest, StoppingCompletesAnEffectOnceEvenWhenItLoops)
{
    int completions = 0;
    const PlaybackId bell = Audio().PlayEffect("SE/Bell", {.Loop = Looping::Forever, .OnComplete = [&] {
                                                               ++completions;
                                                           }});
    int clicks = 0;
    Audio().PlayEffect("SE/Click", {.OnComplete = [&] { ++clicks; }});
    // The bell goes round five times without completing, while the click, played once, completes
    // within the same steps.
    Step(5.0);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(clicks, 1);
    const int channel = Find("SE/Bell")->Channel;

    // Stop silences the channel at once but only queues the completion, which the next Update
    // runs.
    Audio().Stop(bell);
    EXPECT_FALSE(Find("SE/Bell"));
    ExpectChannelSilent(channel);
    EXPECT_EQ(completions, 0) << "ran outside Update";
    Audio().Update(frame);
    EXPECT_EQ(completions, 1);
    // The id is stale by now; stopping it again must neither fail nor queue another completion.
    Audio().Stop(bell);
    Audio().StopAll();
    Step(1.0);
    EXPECT_EQ(completions, 1);
}

TEST_P(AudioManagerTest, PreloadedSoundsAreDecodedOnceOffTheFrameThreadAndPlayed)
{
    Audio().Preload(AudioGroup::Effects, "SE/Bell");
    Audio().Preload(AudioGroup::Effects, "SE/Click", 2.0);
    Audio().Preload(AudioGroup::Effects, "SE/Bell");
    Audio().Preload(AudioGroup::Effects, "SE/Click");
    EXPECT_EQ(Audio().FrameThreadDecodes(), 0u);
    Audio().FinishDecodes();
    // The click at pitch 2 came with the click as recorded; the repeated
    // preloads found their sounds on the way.
    EXPECT_EQ(Audio().WorkerDecodes(), 2u);
    EXPECT_EQ(Audio().ClipCount(), 3u);

    int bells = 0;
    int clicks = 0;
    Audio().PlayEffect("SE/Bell", {.OnComplete = [&] { ++bells; }});
    Audio().PlayEffect("SE/Click", {.Pitch = 2.0, .OnComplete = [&] { ++clicks; }});
    Audio().PlayEffect("SE/Click");
    EXPECT_EQ(Audio().FrameThreadDecodes(), 0u);
    Audio().Update(frame);
    ASSERT_EQ(Audio().Playing().size(), 3u);
    if (WithMixer()) {
        for (const SoundState& state : Audio().Playing()) {
            ASSERT_GE(state.Channel, 0) << state.Key;
            EXPECT_EQ(Mix_Playing(state.Channel), 1) << state.Key;
        }
    }
    // The click lasts 0.1 s, 0.05 s at pitch 2; the bell a second.
    Step(3 * frame - frame);
    EXPECT_EQ(clicks, 1);
    Step(1.0);
    EXPECT_EQ(bells, 1);
    EXPECT_EQ(Audio().WorkerDecodes(), 2u);
    EXPECT_EQ(Audio().FrameThreadDecodes(), 0u);
}

TEST_P(AudioManagerTest, APlayWhileItsDecodeIsOnItsWayWaitsForIt)
{
    const char* effects[] = {"SE/One", "SE/Two", "SE/Three", "SE/Four", "SE/Five"};
    for (const char* effect : effects) {
        Folder().Write(std::string(effect) + ".wav", WaveToneSeconds(1.5));
    }
    for (const char* effect : effects) {
        Audio().Preload(AudioGroup::Effects, effect);
    }
    Audio().Preload(AudioGroup::Music, "BGM/Other", 0.5);
    // Wanted while queued behind the others (or under way): its job goes
    // first and the play waits for it rather than decode it here as well.
    int completions = 0;
    Audio().PlayEffect("SE/Five", {.OnComplete = [&] { ++completions; }});
    Audio().PlayMusic("BGM/Other", {.Pitch = 0.5, .Loop = Looping::Once});
    EXPECT_EQ(Audio().FrameThreadDecodes(), 0u);
    Audio().Update(frame);
    ASSERT_TRUE(Find("SE/Five").has_value());
    if (WithMixer()) {
        EXPECT_EQ(Mix_Playing(Find("SE/Five")->Channel), 1);
    }
    Audio().FinishDecodes();
    EXPECT_EQ(Audio().WorkerDecodes(), 6u) << "each once";
    EXPECT_EQ(Audio().FrameThreadDecodes(), 0u);
    // Whole: it plays its full length, and the music at half speed twice its own.
    Step(1.5 - 2 * frame);
    EXPECT_EQ(completions, 0);
    Step(2 * frame);
    EXPECT_EQ(completions, 1);
    Step(4.0 - 1.5 - 2 * frame);
    ASSERT_TRUE(Audio().Music().has_value());
    Step(2 * frame);
    EXPECT_FALSE(Audio().Music().has_value());
}

TEST_P(AudioManagerTest, APreloadOfABadFileIsQuietAndThePlayNamesIt)
{
    std::vector<unsigned char> truncated = WaveToneSeconds(0.1);
    truncated.resize(30);
    Folder().Write("SE/Text.wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    Folder().Write("SE/Cut.wav", truncated);
    Folder().Write("SE/Garbled.ogg", {'O', 'g', 'g', 'S', 0, 2, 'x', 'y', 'z'});
    for (const char* key : {"SE/Text", "SE/Cut", "SE/Garbled"}) {
        SCOPED_TRACE(key);
        EXPECT_NO_THROW(Audio().Preload(AudioGroup::Effects, key));
        Audio().FinishDecodes();
        Audio().Update(frame);
        try {
            Audio().PlayEffect(key);
            ADD_FAILURE() << "played";
        } catch (const AudioError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("'") + key + "'"), std::string::npos)
                << error.what();
        }
        EXPECT_TRUE(Audio().Playing().empty());
    }
    // A key with no file at all is refused at the preload already.
    EXPECT_THROW(Audio().Preload(AudioGroup::Effects, "SE/Missing"), AudioError);
    EXPECT_THROW(Audio().Preload(AudioGroup::Effects, "SE/Click", 0.0), std::invalid_argument);
}

TEST_P(AudioManagerTest, ActionsPendingAtDestructionAreDropped)
{
    int runs = 0;
    {
        // A manager of its own, so that the scope can destroy it with the click's and the fade's
        // completions still waiting. No Update runs in between, and the counter outlives it.
        AudioManager silent(Folder().Resolver(), AudioOutput::Silent);
        silent.PlayEffect("SE/Click", {.OnComplete = [&] { ++runs; }});
        silent.FadeOutAll(1.0, [&] { ++runs; });
        silent.StopAll();
    }
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Restores an environment variable when the scope ends.
class EnvironmentOverride {
public:
    EnvironmentOverride(const char* name, const char* value) : _name(name)
    {
        if (const char* previous = std::getenv(name)) {
            // Copied into a string, because the pointer from getenv may become invalid once the
            // variable is set.
            _previous = previous;
        }
        ::setenv(name, value, 1);
    }
    ~EnvironmentOverride()
    {
        // A variable that was not set is removed again, which is not the same as leaving it empty.
        if (_previous) {
            ::setenv(_name, _previous->c_str(), 1);
        } else {
            ::unsetenv(_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* _name;
    std::optional<std::string> _previous;
};

// Matches part of the text and counts warnings only; the same words at another level do not
// satisfy it.
bool WarnedAbout(const LogCapture& log, std::string_view text)
{
    for (const LogLine& line : log.Lines()) {
        if (line.Level == LogLevel::Warning && line.Text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(AudioManagerDevice, FallsBackToTheDummyDriverWhenTheDeviceCannotOpen)
{
    LogCapture log;
    // Must come before the manager, which makes SDL read the variable when it opens the device.
    // Being declared earlier, it is also restored after the manager is gone.
    EnvironmentOverride driver("SDL_AUDIODRIVER", "no-such-driver");
    testing::AudioFolder folder;
    AudioManager audio(folder.Resolver());
    EXPECT_EQ(audio.Backend(), AudioBackend::DummyDevice);
    EXPECT_TRUE(WarnedAbout(log, "no-such-driver"));
}

TEST(AudioManagerDevice, MoreEffectsThanChannelsKeepTheirTime)
{
    LogCapture log;
    testing::AudioFolder folder;
    folder.Write("SE/Click.wav", testing::WaveToneSeconds(0.1));
    AudioManager audio(folder.Resolver());
    ASSERT_NE(audio.Backend(), AudioBackend::Silent);
    int completions = 0;
    // Eight more than the mixer can sound at once, so exactly eight must go without a channel.
    const int effects = MixerDevice::ChannelCount + 8;
    for (int i = 0; i < effects; ++i) {
        audio.PlayEffect("SE/Click", {.OnComplete = [&] { ++completions; }});
    }
    audio.Update(frame);
    int heard = 0;
    for (const SoundState& state : audio.Playing()) {
        heard += state.Channel >= 0 ? 1 : 0;
    }
    EXPECT_EQ(heard, MixerDevice::ChannelCount);
    EXPECT_TRUE(WarnedAbout(log, "no free channel for 'SE/Click'"));
    // With the Update above these make the click's 6 frames. Effects without a channel must end
    // and complete on time too, since their clock does not depend on being heard.
    for (int i = 0; i < 5; ++i) {
        audio.Update(frame);
    }
    EXPECT_EQ(completions, effects);
    EXPECT_TRUE(audio.Playing().empty());
}

TEST(AudioManagerDevice, DecodedSoundsOverTheBudgetGoPlayedLongestAgoFirst)
{
    LogCapture quiet;
    testing::AudioFolder folder;
    for (const char* key : {"SE/A", "SE/B", "SE/C", "SE/D"}) {
        folder.Write(std::string(key) + ".wav", testing::WaveToneSeconds(0.5));
    }
    AudioManager audio(folder.Resolver());
    ASSERT_NE(audio.Backend(), AudioBackend::Silent);
    auto stepSeconds = [&](double seconds) {
        for (int i = 0; i < std::lround(seconds / frame); ++i) {
            audio.Update(frame);
        }
    };
    audio.PlayEffect("SE/A");
    const std::size_t clip = audio.DecodedBytes();
    ASSERT_GT(clip, 0u);
    audio.SetDecodedBudget(clip * 5 / 2);
    stepSeconds(0.2);
    audio.PlayEffect("SE/B");
    stepSeconds(0.2);
    audio.PlayEffect("SE/C");
    EXPECT_EQ(audio.DecodedBytes(), 3 * clip) << "all three play";
    stepSeconds(1.0);
    EXPECT_EQ(audio.DecodedBytes(), 2 * clip);
    EXPECT_EQ(audio.ClipCount(), 2u);

    // Over a budget of one: a sound that plays and one a coming line asked
    // for are kept, the one played longest ago goes.
    audio.SetDecodedBudget(clip);
    audio.Preload(AudioGroup::Effects, "SE/D");
    audio.FinishDecodes();
    audio.PlayEffect("SE/B");
    audio.Update(frame);
    EXPECT_EQ(audio.DecodedBytes(), 2 * clip) << "B plays and D waits for its line; C went";
    stepSeconds(1.0);
    EXPECT_EQ(audio.DecodedBytes(), clip) << "B has played out";
    const std::uint64_t decodes = audio.FrameThreadDecodes();
    audio.PlayEffect("SE/D");
    EXPECT_EQ(audio.FrameThreadDecodes(), decodes) << "D was kept";
    audio.PlayEffect("SE/C");
    EXPECT_EQ(audio.FrameThreadDecodes(), decodes + 1) << "a freed sound is decoded again";
    audio.Update(frame);
    std::size_t heard = 0;
    for (const SoundState& state : audio.Playing()) {
        heard += state.Channel >= 0 ? 1 : 0;
    }
    EXPECT_EQ(heard, 2u);
    stepSeconds(1.0);
    EXPECT_EQ(audio.DecodedBytes(), clip);
}

TEST(AudioManagerDevice, GoesWithDecodesStillOnTheirWay)
{
    LogCapture quiet;
    testing::AudioFolder folder;
    for (int i = 0; i < 8; ++i) {
        folder.Write("SE/Long" + std::to_string(i) + ".wav", testing::WaveToneSeconds(3.0));
    }
    for (AudioOutput output : {AudioOutput::Device, AudioOutput::Silent}) {
        for (int round = 0; round < 3; ++round) {
            AudioManager audio(folder.Resolver(), output);
            for (int i = 0; i < 8; ++i) {
                audio.Preload(AudioGroup::Effects, "SE/Long" + std::to_string(i), 1.0 + 0.25 * round);
            }
            if (round == 1) {
                audio.PlayEffect("SE/Long3", {.Pitch = 1.25});
                audio.Update(frame);
            }
        }
    }
}

// A preload on a sleeping device opens it off the frame thread, so the
// sound that follows finds it open; it sleeps again if none comes.
TEST(AudioManagerDevice, APreloadOpensTheSleepingDeviceInTheBackground)
{
    LogCapture log;
    testing::AudioFolder folder;
    folder.Write("SE/Click.wav", testing::WaveToneSeconds(0.1));
    folder.Write("SE/Bell.wav", testing::WaveToneSeconds(0.1));
    for (bool destroyAtOnce : {false, true}) {
        SCOPED_TRACE(destroyAtOnce ? "destroyed while opening" : "played after");
        AudioManager audio(folder.Resolver());
        ASSERT_NE(audio.Backend(), AudioBackend::Silent);
        audio.Update(AudioManager::IdleSecondsBeforeSleep);
        ASSERT_TRUE(audio.IsDeviceAsleep());
        audio.Preload(AudioGroup::Effects, "SE/Click");
        EXPECT_FALSE(audio.IsDeviceAsleep()) << "opening";
        if (destroyAtOnce) {
            continue;
        }
        audio.FinishDecodes();
        EXPECT_NE(Mix_QuerySpec(nullptr, nullptr, nullptr), 0) << "the mixer is open";
        for (int round = 0; round < 2; ++round) {
            audio.PlayEffect("SE/Click");
            audio.Update(frame);
            ASSERT_TRUE(audio.Music() || !audio.Playing().empty());
            const int channel = audio.Playing().front().Channel;
            ASSERT_GE(channel, 0);
            EXPECT_EQ(Mix_Playing(channel), 1);
            // Quiet for two seconds: asleep. A preload of a sound still held
            // does not open it (the lines ahead ask for theirs at every line);
            // the next one that decodes does.
            for (int i = 0; i < 140; ++i) {
                audio.Update(frame);
            }
            EXPECT_TRUE(audio.IsDeviceAsleep());
            audio.Preload(AudioGroup::Effects, "SE/Click");
            EXPECT_TRUE(audio.IsDeviceAsleep());
            audio.Preload(AudioGroup::Effects, "SE/Bell", round == 0 ? 1.0 : 1.5);
            audio.FinishDecodes();
            EXPECT_FALSE(audio.IsDeviceAsleep());
        }
        EXPECT_EQ(audio.FrameThreadDecodes(), 0u);
        EXPECT_FALSE(WarnedAbout(log, "cannot open the audio device again"));
    }
}

TEST_P(AudioManagerTest, SoundsNothingPlaysOrTouchedLatelyAreFreedAndComeBackWhenPlayed)
{
    Audio().PlayMusic("BGM/Theme");
    Audio().Preload(AudioGroup::Effects, "SE/Bell");
    Audio().Preload(AudioGroup::Effects, "SE/Click");
    Audio().FinishDecodes();
    Audio().PlayEffect("SE/Click");
    Step(0.5);
    EXPECT_EQ(Audio().ReleaseUnusedClips(), 0u) << "everything was touched in the last second";
    Step(1.0);
    // The click was preloaded, played, and has played out; the bell was
    // preloaded and not played yet, so a line to come wants it; the music plays.
    EXPECT_EQ(Audio().ReleaseUnusedClips(), 1u);
    EXPECT_EQ(Audio().ClipCount(), 2u);
    ASSERT_TRUE(Find("BGM/Theme").has_value()) << "the playing music is kept";
    // Preloaded and never played, it goes once that is long past.
    Step(AudioManager::PreloadedKeepSeconds - 1.5 - frame);
    EXPECT_EQ(Audio().ReleaseUnusedClips(), 0u);
    Step(2 * frame);
    EXPECT_EQ(Audio().ReleaseUnusedClips(), 1u);
    EXPECT_EQ(Audio().ClipCount(), 1u);
    Audio().PlayEffect("SE/Bell");
    EXPECT_TRUE(Find("SE/Bell").has_value()) << "a freed sound loads again when played";
    EXPECT_EQ(Audio().ClipCount(), 2u);
}

}  // namespace
}  // namespace engine
