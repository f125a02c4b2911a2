#include "utils/GameSettings.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "utils/EncryptedPreferences.h"
#include "utils/SaveCatalogue.h"

namespace oboro {
namespace {

// NaN and both infinities give the fallback instead of a range end, since std::clamp cannot order
// NaN. Finite values go to the nearest end: 9 seconds per character becomes 0.1.
double ClampNumber(double value, double low, double high, double fallback)
{
    if (!std::isfinite(value)) {
        return fallback;
    }
    return std::clamp(value, low, high);
}

// A stored value that is not settings is damaged like one that does not
// unscramble: set aside once (EncryptedPreferences), the previous
// generation's settings used when they read, else the defaults.
GameSettingsValues ReadStored()
{
    std::optional<GameSettingsValues> values;
    try {
        EncryptedPreferences::GetCheckedString(SaveCatalogue::SettingsKey, [&values](const std::string& text) {
            try {
                values = GameSettings::Parse(text);
            } catch (const std::exception& error) {
                throw std::runtime_error("the stored \"" + std::string(SaveCatalogue::SettingsKey) +
                                         "\" is unreadable: " + error.what() + "; using the defaults");
            }
        });
    } catch (const std::exception& error) {
        engine::Log::Error("Settings : cannot read \"" + std::string(SaveCatalogue::SettingsKey) +
                           "\": " + error.what() + "; using the defaults");
        return {};
    }
    return values.value_or(GameSettingsValues{});
}

}  // namespace

const GameSettingsValues& GameSettings::Current()
{
    if (!_cached) {
        _cached = ReadStored();
    }
    return *_cached;
}

void GameSettings::Set(const GameSettingsValues& values)
{
    GameSettingsValues clamped = Clamped(values);
    EncryptedPreferences::SetString(SaveCatalogue::SettingsKey, ToJson(clamped));
    _cached = clamped;
    _changed.OnNext(clamped);
}

void GameSettings::Reload() { _cached.reset(); }

engine::Observable<GameSettingsValues> GameSettings::OnChangedAsObservable() { return _changed.AsObservable(); }

GameSettingsValues GameSettings::Clamped(GameSettingsValues values)
{
    const GameSettingsValues defaults;
    values.SecondsPerCharacter = ClampNumber(values.SecondsPerCharacter, MinSecondsPerCharacter,
                                             MaxSecondsPerCharacter, defaults.SecondsPerCharacter);
    values.AutoDelaySeconds =
        ClampNumber(values.AutoDelaySeconds, MinAutoDelaySeconds, MaxAutoDelaySeconds, defaults.AutoDelaySeconds);
    values.MusicVolume = ClampNumber(values.MusicVolume, 0, 1, defaults.MusicVolume);
    values.EffectVolume = ClampNumber(values.EffectVolume, 0, 1, defaults.EffectVolume);
    return values;
}

std::string GameSettings::ToJson(const GameSettingsValues& values)
{
    // These names must match those in Parse(), which skips a name it does not find and would leave
    // that setting at its default.
    nlohmann::ordered_json json = {
        {"secondsPerCharacter", values.SecondsPerCharacter},
        {"autoDelaySeconds", values.AutoDelaySeconds},
        {"musicVolume", values.MusicVolume},
        {"effectVolume", values.EffectVolume},
        {"fullScreen", values.FullScreen},
        {"reduceMotion", values.ReduceMotion},
    };
    return json.dump();
}

GameSettingsValues GameSettings::Parse(const std::string& text)
{
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw std::runtime_error(std::string("not JSON: ") + error.what());
    }
    if (!json.is_object()) {
        throw std::runtime_error("not a JSON object");
    }
    // Starts from the defaults, so a name absent from the text keeps its default and unknown names
    // are ignored. A value of the wrong type throws, which discards the whole text, including
    // fields already read.
    GameSettingsValues values;
    auto number = [&](const char* name, double& field) {
        if (!json.contains(name)) {
            return;
        }
        if (!json[name].is_number()) {
            throw std::runtime_error(std::string("\"") + name + "\" is not a number");
        }
        field = json[name].get<double>();
    };
    auto flag = [&](const char* name, bool& field) {
        if (!json.contains(name)) {
            return;
        }
        if (!json[name].is_boolean()) {
            throw std::runtime_error(std::string("\"") + name + "\" is not true or false");
        }
        field = json[name].get<bool>();
    };
    number("secondsPerCharacter", values.SecondsPerCharacter);
    number("autoDelaySeconds", values.AutoDelaySeconds);
    number("musicVolume", values.MusicVolume);
    number("effectVolume", values.EffectVolume);
    flag("fullScreen", values.FullScreen);
    flag("reduceMotion", values.ReduceMotion);
    return Clamped(values);
}

}  // namespace oboro
