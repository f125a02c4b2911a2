#pragma once
// Self-voicing: the story read aloud on the desktop, for a player who
// listens instead of reading.
//
// V turns it on and off; the choice is kept (preference "SelfVoicing").
// While it is on, each line is said when it shows, the speaker's name
// first; a tap or a key that goes on cuts the line short and stops its
// speech; auto mode waits until the line has been said (at most
// LongestHoldSeconds, should the speech service never say it ended).
// The speech itself is asked of `speech` the first time it is needed (the
// program opens it then, and keeps it across screens), so a player who
// never turns it on never starts the speech service.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/platform/Speech.h"

namespace oboro {

class SelfVoicing {
public:
    // The program's speech, opened on the first call; null when there is none.
    using SpeechSource = std::function<engine::SpeechOutput*()>;
    static constexpr std::string_view PreferenceKey = "SelfVoicing";
    static constexpr double LongestHoldSeconds = 20;

    explicit SelfVoicing(SpeechSource speech);

    bool IsOn() const { return _on; }
    // Turns it on or off and keeps the choice; off stops what is being said.
    void SetOn(bool on);
    // What is said for a line: "speaker。text", or the text alone.
    static std::string Utterance(std::string_view speaker, std::string_view text);
    void LineShown(std::string_view speaker, std::string_view text, double now);
    // A button or choice that got the focus, said by its label.
    void Focused(std::string_view label, double now);
    void Stop();
    // Whether auto mode should wait for the speech at time `now`.
    bool HoldsAuto(double now) const;

private:
    void Say(const std::string& text, double now);

    SpeechSource _source;
    engine::SpeechOutput* _speech = nullptr;
    bool _on = false;
    double _saidAt = 0;
};

}  // namespace oboro
