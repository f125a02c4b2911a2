#include "utils/MenuButtons.h"

#include "engine/ui/ScrollView.h"

#include <exception>
#include <string>

#include "BuildSettings.h"
#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "engine/platform/MailComposer.h"
#include "engine/platform/ShareFacility.h"
#include "engine/platform/UrlOpener.h"
#include "game_initializer/GameInitializer.h"
#include "structure/GameContext.h"
#include "utils/GameServices.h"
#include "utils/ScreenCapturer.h"

namespace oboro {
namespace {

void OpenLink(const GameServices& services, std::string_view url)
{
    engine::UrlOpener* urls = services.Urls;
    if (urls == nullptr) {
        engine::Log::Error("Link " + std::string(url) + " cannot be opened: no link opener");
        return;
    }
    try {
        urls->Open(url);
    } catch (const std::exception& error) {
        engine::Log::Error("Link cannot be opened: " + std::string(error.what()));
    }
}

}  // namespace

const std::string_view ReviewButton::PATH = BuildSettings::StorePageUrl;
const std::string_view BugReportButton::MailTo = BuildSettings::SupportMailAddress;
const std::string_view TweetButton::PATH = BuildSettings::StorePageUrl;

bool IsMusicMuted(const GameServices& services)
{
    engine::AudioManager* audio = services.Audio;
    return audio != nullptr && audio->IsMuted(engine::AudioGroup::Music);
}

// [SECTION] Panels

bool PanelButton::IsShown() const { return Panel() != nullptr && Panel()->ActiveSelf(); }

void PanelButton::Start()
{
    if (Panel() != nullptr) {
        Panel()->SetActive(false);
    }
    for (engine::Image* image : BackImages()) {
        image->OnPointerClickAsObservable()
            .Subscribe([this](const engine::Unit&) {
                if (IsShown()) {
                    ServicesOf(*this).PlayEffect("SE/ClickNo");
                    Hide();
                }
            })
            .AddTo(GetLifetime());
    }
    if (auto* button = Object().GetComponent<engine::Button>()) {
        button->OnClickAsObservable()
            .Subscribe([this](const engine::Unit&) {
                ServicesOf(*this).PlayEffect("SE/ClickYes");
                Show();
            })
            .AddTo(GetLifetime());
    }
}

void PanelButton::Update()
{
    if (IsShown() && _entry.IsTop() &&
        HandleDialogKeys(ServicesOf(*this), Panel()->GetComponentInChildren<engine::ScrollView>())) {
        ServicesOf(*this).PlayEffect("SE/ClickNo");
        Hide();
    }
}

void PanelButton::Show()
{
    if (Panel() == nullptr || IsShown()) {
        return;
    }
    OnShow();
    Panel()->SetActive(true);
    _entry = DialogsOf(*this).Enter(Panel()->Name());
}

void PanelButton::Hide()
{
    if (Panel() != nullptr) {
        Panel()->SetActive(false);
    }
    _entry.Leave();
}

// [SECTION] Buttons that act on a click

void ClickButton::Start()
{
    if (auto* button = Object().GetComponent<engine::Button>()) {
        button->OnClickAsObservable()
            .Subscribe([this](const engine::Unit&) {
                // OnClick may throw: the exception stops here and is logged under the object's
                // name. An override of Start has to call this one, or the click is never
                // subscribed.
                try {
                    OnClick();
                } catch (const std::exception& error) {
                    engine::Log::Error(Object().Name() + " : " + error.what());
                }
            })
            .AddTo(GetLifetime());
    }
}

void PrivacyPolicyButton::OnClick()
{
    ServicesOf(*this).PlayEffect("SE/ClickYes");
    OpenLink(ServicesOf(*this), BuildSettings::PrivacyPolicyUrl);
}

void ReviewButton::OnClick()
{
    ServicesOf(*this).PlayEffect("SE/ClickYes");
    OpenLink(ServicesOf(*this), PATH);
}

void BugReportButton::OnClick()
{
    ServicesOf(*this).PlayEffect("SE/ClickYes");
    engine::MailComposer* mail = ServicesOf(*this).Mail;
    if (mail == nullptr) {
        engine::Log::Error("The problem report cannot be written: no mail composer");
        return;
    }
    mail->Send(MailTo, Subject, Body);
}

void TweetButton::OnClick()
{
    ServicesOf(*this).PlayEffect("SE/ClickYes");
    // Each click its own share; bound to this button, so a menu that closes
    // meanwhile ends it.
    Share().Forget();
}

engine::Task<> TweetButton::Share()
{
    std::string path = co_await ScreenCapturer::CreateScreenShot(Object().GetWorld());
    ScreenCapturer::Hold hold(Object().GetWorld());
    co_await engine::DelayFrames(1);
    engine::ShareFacility* share = ServicesOf(*this).Share;
    if (share == nullptr) {
        engine::Log::Error("The screenshot cannot be shared: no share facility");
        co_return;
    }
    share->Post("Twitter", TEXT, PATH, path);
}

void MuteButton::Start()
{
    ClickButton::Start();
    text = Object().GetComponentInChildren<engine::RichTextLabel>(true);
    if (text != nullptr) {
        text->SetText(IsMusicMuted(ServicesOf(*this)) ? UnmuteCaption : MuteCaption);
    }
}

void MuteButton::OnClick()
{
    engine::AudioManager* audio = ServicesOf(*this).Audio;
    if (audio == nullptr) {
        return;
    }
    if (IsMusicMuted(ServicesOf(*this))) {
        if (text != nullptr) text->SetText(MuteCaption);
        audio->Unmute(engine::AudioGroup::Music);
        audio->Unmute(engine::AudioGroup::Effects);
        ServicesOf(*this).PlayEffect("SE/ClickYes");
    } else {
        if (text != nullptr) text->SetText(UnmuteCaption);
        audio->Mute(engine::AudioGroup::Music);
        audio->Mute(engine::AudioGroup::Effects);
    }
}

void MenuTitleButton::OnClick()
{
    ServicesOf(*this).PlayEffect("SE/ClickYes");
    Object().GetWorld().LoadSceneAsync(GameRebooterSceneName, engine::LoadMode::Single);
}

}  // namespace oboro
