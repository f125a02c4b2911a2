#include "novel/NovelScenePorts.h"

#include "backlog_dialog/BacklogSceneManager.h"

namespace oboro {
namespace {

using engine::Task;

class DisplayPort final : public INovelDisplayView {
public:
    explicit DisplayPort(NovelDisplayView& view)
        : _view(view)
    {
    }
    Task<> SetText(std::string text, bool autoMode, bool skip, float secPerChar) override
    {
        return _view.SetText(std::move(text), autoMode, skip, secPerChar);
    }
    void SetTextNone() override { _view.SetTextNone(); }
    void SetCharacterName(std::string_view name) override { _view.SetCharacterName(name); }
    Task<> SetBackground(const engine::ObjectTemplate& background, float fadeout, float fadein) override
    {
        return _view.SetBackground(&background, fadeout, fadein);
    }
    void InitBackground() override { _view.InitBackground(); }
    void SetAutoButton(bool value) override { _view.SetAutoButton(value); }
    void SetSkipButton(bool value) override { _view.SetSkipButton(value); }
    engine::Observable<engine::Unit> OnBacklogAsObservable() const override { return _view.OnBacklogAsObservable(); }
    engine::Observable<engine::Unit> OnSkipAsObservable() const override { return _view.OnSkipAsObservable(); }
    engine::Observable<engine::Unit> OnAutoAsObservable() const override { return _view.OnAutoAsObservable(); }
    engine::Observable<bool> OnSkipHoldAsObservable() const override { return _view.OnSkipHoldAsObservable(); }
    void SetAutoDelay(double seconds) override { _view.autoDelaySeconds = seconds; }
    void SetEndCard(bool shown) override { _view.SetEndCard(shown); }

private:
    NovelDisplayView& _view;
};

class CharacterPort final : public ICharacterView {
public:
    explicit CharacterPort(CharacterView& view)
        : _view(view)
    {
    }
    void SetCharacter(std::string_view path) override { _view.SetCharacter(path); }
    void SetCharacter(std::string_view path, float fadein, float fadeout) override
    {
        _view.SetCharacter(path, fadein, fadeout);
    }
    void DisableCharacter() override { _view.DisableCharacter(); }
    float PortraitAlpha() const override { return _view.character != nullptr ? _view.SettledAlpha() : 1; }
    float PortraitY() const override
    {
        auto* transform = _view.character != nullptr ? _view.character->Object().GetComponent<engine::RectTransform>()
                                                     : nullptr;
        return transform != nullptr ? transform->AnchoredPosition().Y : 0;
    }
    void SetPortraitPlace(float alpha, float y) override
    {
        if (_view.character == nullptr) {
            return;
        }
        engine::Color color = _view.character->GetColor();
        color.A = alpha;
        _view.character->SetColor(color);
        if (auto* transform = _view.character->Object().GetComponent<engine::RectTransform>()) {
            transform->SetAnchoredPosition({transform->AnchoredPosition().X, y});
        }
    }

private:
    CharacterView& _view;
};

// Turns the layout named in a request into a call on one of four select views, and answers with
// the number that view returns.
class ChoicePort final : public IChoiceViews {
public:
    explicit ChoicePort(const NovelViews& views)
        : _views(views)
    {
    }
    Task<int> Show(const ChoiceRequest& request, engine::CancellationToken token) override
    {
        // The coroutine keeps only a reference to the request, and t points into it, so the caller
        // must keep the request alive until the choice is answered. The token is held by value and
        // has no such need.
        const auto& t = request.Texts;
        switch (request.Layout) {
        // One and Two share a single view and read the texts by index, so t[0], and for Two also
        // t[1], must be there. Neither passes on DisableButton or TextHatena.
        case ChoiceLayout::One: co_return co_await _views.Select->Select1(t[0], token);
        case ChoiceLayout::Two: co_return co_await _views.Select->Select2(t[0], t[1], token);
        case ChoiceLayout::Three:
            co_return co_await _views.Select3->Select3(t, request.DisableButton, request.TextHatena, token);
        case ChoiceLayout::Four:
            co_return co_await _views.Select4->Select4(t, request.DisableButton, request.TextHatena, token);
        case ChoiceLayout::FourTranslucent:
            co_return co_await _views.Select4->Select4WithTranslucent(t, request.DisableButton, request.TextHatena, token);
        case ChoiceLayout::Five:
            co_return co_await _views.Select5->Select5(t, request.DisableButton, request.TextHatena, token);
        }
        // Reached only when Layout holds a value outside the cases above. As this is a coroutine,
        // the exception comes out when the task is awaited, not at the call.
        throw std::logic_error("unknown choice layout");
    }
    void DisableSelect() override
    {
        // All four are switched off whichever is showing, so the caller need not remember the
        // layout. It also means that all four pointers must be set, even if a chapter uses only
        // one layout.
        _views.Select->DisableSelect();
        _views.Select3->DisableSelect();
        _views.Select4->DisableSelect();
        _views.Select5->DisableSelect();
    }

private:
    NovelViews _views;
};

class InterstitialPort final : public IInterstitialView {
public:
    explicit InterstitialPort(InterstitialView& view)
        : _view(view)
    {
    }
    Task<> Play(engine::CancellationToken token) override { return _view.Play(std::move(token)); }

private:
    InterstitialView& _view;
};

class EndingPort final : public IEndingViews {
public:
    explicit EndingPort(const NovelViews& views)
        : _views(views)
    {
    }
    Task<> Credits(engine::CancellationToken token) override { return _views.EndingCredit->Procedure(std::move(token)); }
    Task<> Review(engine::CancellationToken token) override { return _views.EndingReview->Procedure(std::move(token)); }

private:
    NovelViews _views;
};

class BacklogPort final : public IBacklogDialog {
public:
    explicit BacklogPort(engine::World& world)
        : _world(world)
    {
    }
    void SetBacklog(const Backlog& backlog) override
    {
        std::vector<Utils::BacklogItem> items;
        items.reserve(backlog.Count());
        for (const Backlog::BacklogItem& item : backlog.Enumerate()) {
            items.push_back({item.Name, item.Text});
        }
        BacklogSceneManager::SetBacklog(_world, std::move(items));
    }
    Task<> Open() override
    {
        // The handle unloads the dialog when this ends, however it ends.
        auto dialog = co_await BacklogSceneManager::LoadScene(_world);
        engine::CancellationSource source;
        BacklogArgument argument;
        argument.CanJumpTo = CanJumpTo;
        argument.OnJump = OnJump;
        co_await SceneManager<BacklogArgument>::I(_world).Procedure(std::move(argument), source);
    }

private:
    engine::World& _world;
};

}  // namespace

NovelScenePorts::NovelScenePorts(const NovelViews& views, InterstitialView& interstitial)
    : _display(std::make_unique<DisplayPort>(*views.Display))
    , _character(std::make_unique<CharacterPort>(*views.Character))
    , _choices(std::make_unique<ChoicePort>(views))
    , _interstitial(std::make_unique<InterstitialPort>(interstitial))
    , _ending(std::make_unique<EndingPort>(views))
    , _backlog(std::make_unique<BacklogPort>(interstitial.Object().GetWorld()))
{
}

NovelScenePorts::~NovelScenePorts() = default;

}  // namespace oboro
