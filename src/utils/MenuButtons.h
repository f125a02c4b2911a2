#pragma once
// The self-contained buttons of the in-game menu. Each sits on the button
// object it serves, subscribes to that button's click when it starts and
// does its whole job alone; every subscription ends with its object.
//
// Panel buttons (credits, streaming, the item list) show a panel of the
// menu scene and hide it on a backdrop tap or the back key; the link
// buttons open a page, the problem report composes a mail, the share button
// posts a screenshot, the mute button switches all sound, and the title
// button restarts the game from the start-up scene. A failing handler (a
// refused link, a missing sound, a share without a picture) is logged and the
// game goes on.

#include <string_view>
#include <vector>

#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "utils/DialogStack.h"

namespace oboro {

struct GameServices;

class PanelButton : public engine::Component {
public:
    bool IsShown() const;
    void Show();
    void Hide();

protected:
    void Start() override;
    void Update() override;
    virtual engine::GameObject* Panel() const = 0;
    virtual const std::vector<engine::Image*>& BackImages() const = 0;
    // Runs each time before the panel shows.
    virtual void OnShow() {}

private:
    DialogStack::Entry _entry;
};

class AboutStreamingButton : public PanelButton {
public:
    engine::GameObject* aboutStreamingDialog = nullptr;
    std::vector<engine::Image*> backImages;

protected:
    engine::GameObject* Panel() const override { return aboutStreamingDialog; }
    const std::vector<engine::Image*>& BackImages() const override { return backImages; }
};

class CreditButton : public PanelButton {
public:
    engine::GameObject* dialog = nullptr;
    std::vector<engine::Image*> backImages;

protected:
    engine::GameObject* Panel() const override { return dialog; }
    const std::vector<engine::Image*>& BackImages() const override { return backImages; }
};

// The base of the buttons that act on a click of their own button.
class ClickButton : public engine::Component {
protected:
    void Start() override;
    virtual void OnClick() = 0;
};

class PrivacyPolicyButton : public ClickButton {
protected:
    void OnClick() override;
};

class ReviewButton : public ClickButton {
public:
    static const std::string_view PATH;

protected:
    void OnClick() override;
};

class BugReportButton : public ClickButton {
public:
    static const std::string_view MailTo;
    static constexpr std::string_view Subject = "【不具合報告】朧灯綺譚";
    static constexpr std::string_view Body =
        "不具合・改善点を是非お聞かせください！\n\n「」\n\n尚特別な場合を除いて返信はできませんので予めご了承ください。";

protected:
    void OnClick() override;
};

class TweetButton : public ClickButton {
public:
    static constexpr std::string_view TEXT = "今「朧灯綺譚」をプレイしています！\n#朧灯綺譚";
    static const std::string_view PATH;

protected:
    void OnClick() override;

private:
    engine::Task<> Share();
};

class MuteButton : public ClickButton {
public:
    static constexpr std::string_view MuteCaption = "ミュート";
    static constexpr std::string_view UnmuteCaption = "ミュート解除";

protected:
    void Start() override;
    void OnClick() override;

private:
    engine::RichTextLabel* text = nullptr;
};

class MenuTitleButton : public ClickButton {
protected:
    void OnClick() override;
};

// Whether the music is muted (false without an audio manager).
bool IsMusicMuted(const GameServices& services);

}  // namespace oboro
