#include "utils/SettingsPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "novel/ProgressStore.h"
#include "structure/GameContext.h"
#include "utils/GameServices.h"
#include "utils/ScreenLayout.h"

namespace oboro {
namespace {

constexpr int SortOrder = 400;
constexpr const char* RowNames[SettingsPanel::RowCount] = {"文字の速さ", "オートの待ち", "音楽の音量", "効果音の音量",
                                                           "全画面",     "動きを減らす", "スキップ"};
constexpr const char* TextSpeedNames[] = {"遅い", "やや遅い", "普通", "やや速い", "瞬間"};
constexpr float FirstRow = 360;
constexpr float RowPitch = 168;
constexpr float ControlSize = 144;

bool IsSwitch(SettingsPanel::Row row)
{
    return row == SettingsPanel::Row::FullScreen || row == SettingsPanel::Row::ReduceMotion ||
           row == SettingsPanel::Row::SkipMode;
}

// The stored speed need not equal a step, so the closest one wins: 0.04 lies 0.01 from step 0 and
// 0.005 from step 1, giving index 1.
std::size_t NearestTextSpeed(double secondsPerCharacter)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < TextSpeedSteps.size(); ++i) {
        if (std::abs(TextSpeedSteps[i] - secondsPerCharacter) < std::abs(TextSpeedSteps[best] - secondsPerCharacter)) {
            best = i;
        }
    }
    return best;
}

// Rounds rather than truncates, because 0.29 * 100 comes out just below 29 in binary and a plain
// cast would show 28%.
std::string Percent(double volume) { return std::to_string(static_cast<int>(std::lround(volume * 100))) + "%"; }

double StepVolume(double volume, int direction)
{
    // Rounding on the tenths scale stops error building up over many clicks and pulls odd values
    // onto the grid: 0.84 stepped up is 9.4, rounded to 9, so 0.9.
    return std::clamp(std::round(volume * 10 + direction) / 10, 0.0, 1.0);
}

}  // namespace

std::string SettingsPanel::ValueText(Row row) const
{
    const GameSettingsValues& values = ContextOf(*this).Settings.Current();
    switch (row) {
    case Row::TextSpeed: return TextSpeedNames[NearestTextSpeed(values.SecondsPerCharacter)];
    case Row::AutoDelay: {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f秒", values.AutoDelaySeconds);
        return text;
    }
    case Row::MusicVolume: return Percent(values.MusicVolume);
    case Row::EffectVolume: return Percent(values.EffectVolume);
    case Row::FullScreen: return values.FullScreen ? "オン" : "オフ";
    case Row::ReduceMotion: return values.ReduceMotion ? "オン" : "オフ";
    case Row::SkipMode: return SkipStopsAtUnread() ? "既読のみ" : "すべて";
    }
    return {};
}

void SettingsPanel::Step(Row row, int direction)
{
    GameSettingsValues values = ContextOf(*this).Settings.Current();
    switch (row) {
    case Row::TextSpeed: {
        int index = static_cast<int>(NearestTextSpeed(values.SecondsPerCharacter)) + direction;
        index = std::clamp(index, 0, static_cast<int>(TextSpeedSteps.size()) - 1);
        values.SecondsPerCharacter = TextSpeedSteps[static_cast<std::size_t>(index)];
        break;
    }
    case Row::AutoDelay:
        values.AutoDelaySeconds = std::round(values.AutoDelaySeconds * 2 + direction) / 2;
        break;
    case Row::MusicVolume: values.MusicVolume = StepVolume(values.MusicVolume, direction); break;
    case Row::EffectVolume: values.EffectVolume = StepVolume(values.EffectVolume, direction); break;
    case Row::FullScreen: values.FullScreen = !values.FullScreen; break;
    case Row::ReduceMotion: values.ReduceMotion = !values.ReduceMotion; break;
    case Row::SkipMode:
        // A key of its own beside the settings' record, which stays as it is.
        SetSkipStopsAtUnread(!SkipStopsAtUnread());
        ServicesOf(*this).PlayEffect("SE/ClickYes");
        Refresh();
        return;
    }
    if (values == ContextOf(*this).Settings.Current()) {
        return;
    }
    ContextOf(*this).Settings.Set(values);
    ServicesOf(*this).PlayEffect("SE/ClickYes");
}

void SettingsPanel::Refresh()
{
    for (int i = 0; i < RowCount; ++i) {
        Row row = static_cast<Row>(i);
        // Switch rows have no value label, so _value is null for them; the state is the caption of
        // their one button.
        if (IsSwitch(row)) {
            if (auto* caption = Layout::CaptionOf(*_up[i])) {
                caption->SetText(ValueText(row));
            }
        } else {
            _value[i]->SetText(ValueText(row));
        }
    }
}

void SettingsPanel::Start()
{
    for (int i = 0; i < RowCount; ++i) {
        Row row = static_cast<Row>(i);
        if (_down[i] != nullptr) {
            _down[i]->OnClickAsObservable().Subscribe([this, row](const engine::Unit&) { Step(row, -1); }).AddTo(GetLifetime());
        }
        _up[i]->OnClickAsObservable().Subscribe([this, row](const engine::Unit&) { Step(row, 1); }).AddTo(GetLifetime());
    }
    // Also changes made elsewhere (F11 switches full screen) show at once.
    ContextOf(*this).Settings.OnChangedAsObservable()
        .Subscribe([this](const GameSettingsValues&) { Refresh(); })
        .AddTo(GetLifetime());
    Refresh();
}

SettingsPanel& SettingsPanel::Build(engine::Scene& scene)
{
    engine::GameObject& root = Layout::AddCanvasRoot(scene, "SettingCanvas", SortOrder);
    auto& backdrop = Layout::AddImage(root, "Back", engine::ReferenceCanvasRect(), Layout::Backdrop, true);
    Layout::AddImage(root, "Frame", {60, 200, 960, 1500}, Layout::Panel, true);
    Layout::AddLabel(root, "Heading", {60, 230, 960, 100}, "設定", 64, Layout::Warm);
    auto& panel = root.AddComponent<SettingsPanel>();
    for (int i = 0; i < RowCount; ++i) {
        Row row = static_cast<Row>(i);
        float y = FirstRow + RowPitch * static_cast<float>(i);
        Layout::AddLabel(root, std::string("Name") + std::to_string(i), {100, y, 390, ControlSize}, RowNames[i], 46,
                         Layout::Text, engine::HorizontalAlignment::Left);
        if (IsSwitch(row)) {
            panel._up[i] = &Layout::AddButton(root, std::string("Switch") + std::to_string(i),
                                              {600, y, 380, ControlSize}, "", 46);
            continue;
        }
        // The value between − and + is as wide as "やや速い" at its size, and more.
        panel._down[i] = &Layout::AddButton(root, std::string("Down") + std::to_string(i), {470, y, ControlSize, ControlSize},
                                            "－", 56);
        panel._value[i] = &Layout::AddLabel(root, std::string("Value") + std::to_string(i),
                                            {620, y, 210, ControlSize}, "", 46, Layout::Warm);
        panel._up[i] = &Layout::AddButton(root, std::string("Up") + std::to_string(i), {836, y, ControlSize, ControlSize},
                                          "＋", 56);
    }
    auto& close = Layout::AddButton(root, "Close", {340, 1540, 400, 144}, "閉じる", 52);
    panel.settingBack = {&backdrop, close.Object().GetComponent<engine::Image>()};
    root.SetActive(false);
    return panel;
}

}  // namespace oboro
