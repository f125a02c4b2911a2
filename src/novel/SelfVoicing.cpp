#include "novel/SelfVoicing.h"

#include "engine/core/Log.h"
#include "utils/EncryptedPreferences.h"

namespace oboro {

SelfVoicing::SelfVoicing(SpeechSource speech)
    : _source(std::move(speech))
    , _on(EncryptedPreferences::GetInt(PreferenceKey, 0) == 1)
{
}

void SelfVoicing::SetOn(bool on)
{
    if (!on) {
        Stop();
    }
    _on = on;
    EncryptedPreferences::SetInt(PreferenceKey, on ? 1 : 0);
    engine::Log::Info(std::string("Self-voicing ") + (on ? "on" : "off"));
}

std::string SelfVoicing::Utterance(std::string_view speaker, std::string_view text)
{
    if (speaker.empty()) {
        return std::string(text);
    }
    std::string said(speaker);
    said += "。";
    said += text;
    return said;
}

void SelfVoicing::LineShown(std::string_view speaker, std::string_view text, double now)
{
    if (_on && !text.empty()) {
        Say(Utterance(speaker, text), now);
    }
}

void SelfVoicing::Focused(std::string_view label, double now)
{
    if (_on && !label.empty()) {
        Say(std::string(label), now);
    }
}

void SelfVoicing::Stop()
{
    if (_speech != nullptr) {
        _speech->Cancel();
    }
}

bool SelfVoicing::HoldsAuto(double now) const
{
    return _on && _speech != nullptr && _speech->IsSpeaking() && now - _saidAt < LongestHoldSeconds;
}

void SelfVoicing::Say(const std::string& text, double now)
{
    if (_speech == nullptr && _source) {
        _speech = _source();
    }
    if (_speech != nullptr) {
        _speech->Say(text);
        _saidAt = now;
    }
}

}  // namespace oboro
