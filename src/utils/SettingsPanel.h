#pragma once
// The settings panel of the title: text speed, auto-mode delay, music and
// sound-effect volume, full screen and reduce motion. Every change is stored
// at once (GameSettings) and takes effect through its subscribers. The panel
// is an object of the title scene, shown and hidden by the title.

#include <array>
#include <vector>

#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "utils/GameSettings.h"

namespace oboro {

class SettingsPanel : public engine::Component {
public:
    // SkipMode: what skip reads, "既読のみ" (lines read before) or "すべて".
    enum class Row { TextSpeed, AutoDelay, MusicVolume, EffectVolume, FullScreen, ReduceMotion, SkipMode };
    static constexpr int RowCount = 7;

    // A backdrop and a close button: a tap on either hides the panel (the
    // title binds them).
    std::vector<engine::Image*> settingBack;

    // The value shown in a row ("普通", "2.0秒", "80%", "オン").
    std::string ValueText(Row row) const;
    // The row's buttons: the step down and up of a numeric row, or the one
    // switch of an on/off row (as Up).
    engine::Button* Down(Row row) const { return _down[static_cast<int>(row)]; }
    engine::Button* Up(Row row) const { return _up[static_cast<int>(row)]; }
    void Step(Row row, int direction);
    void Refresh();

    // A root object of its own in the scene, with its own canvas; starts hidden.
    static SettingsPanel& Build(engine::Scene& scene);

protected:
    void Start() override;

private:
    std::array<engine::Button*, RowCount> _down{};
    std::array<engine::Button*, RowCount> _up{};
    std::array<engine::RichTextLabel*, RowCount> _value{};
};

// The text speeds the panel offers, slowest first, and their names.
inline constexpr std::array<double, 5> TextSpeedSteps{0.05, 0.035, 0.025, 0.015, 0.0};

}  // namespace oboro
