#pragma once
// The player's settings: text speed, auto-mode delay, music and effect
// volume, full screen and reduce motion.
//
// They are stored together as one JSON object under the scrambled preference
// key "Settings" (SaveCatalogue::SettingsKey). The game's are part of its
// world's context (ContextOf(*this).Settings, structure/GameContext.h).
// Current() is read from the store the first time it is asked for (and
// again after Reload()); a missing
// key gives the defaults, which are the story's own timings (0.025 s a
// character, 2 s auto delay). An unreadable value gives the defaults too,
// logs an error naming the key, and is left in the store untouched until the
// player changes a setting. Out-of-range numbers are clamped into range.
//
// Set() clamps, stores at once and notifies OnChangedAsObservable()
// synchronously, so whatever applies a setting (the audio volumes, the
// window mode, the novel view's typing) takes it the moment it changes.
// Subscribers bind their subscriptions to their own lifetime as usual.

#include <optional>
#include <string>

#include "engine/core/Stream.h"

namespace oboro {

struct GameSettingsValues {
    // Seconds the typing takes per character in normal and auto mode.
    double SecondsPerCharacter = 0.025;
    // Seconds a complete line stays before auto mode moves on.
    double AutoDelaySeconds = 2.0;
    double MusicVolume = 1.0;
    double EffectVolume = 1.0;
    bool FullScreen = false;
    // No screen shake and no slide-ins: plain fades instead.
    bool ReduceMotion = false;

    friend bool operator==(const GameSettingsValues&, const GameSettingsValues&) = default;
};

class GameSettings {
public:
    // Ranges the values are clamped into.
    static constexpr double MinSecondsPerCharacter = 0.0;
    static constexpr double MaxSecondsPerCharacter = 0.1;
    static constexpr double MinAutoDelaySeconds = 0.5;
    static constexpr double MaxAutoDelaySeconds = 6.0;

    const GameSettingsValues& Current();
    void Set(const GameSettingsValues& values);
    // Forgets what was read, so the next Current() reads the store again.
    void Reload();
    // Every value Set() stores, after it was stored.
    engine::Observable<GameSettingsValues> OnChangedAsObservable();

    // The stored form and its reading; Parse throws std::runtime_error
    // naming what is wrong.
    static std::string ToJson(const GameSettingsValues& values);
    static GameSettingsValues Parse(const std::string& json);
    static GameSettingsValues Clamped(GameSettingsValues values);

private:
    std::optional<GameSettingsValues> _cached;
    engine::Subject<GameSettingsValues> _changed;
};

}  // namespace oboro
