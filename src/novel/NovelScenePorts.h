#pragma once
// The presenter's view interfaces over the novel screen's real views, owned
// by a component of the scene so that they end with it.

#include <memory>

#include "ads/InterstitialView.h"
#include "novel/presenter/NovelPresenterPorts.h"
#include "novel/presenter/ChoiceRules.h"
#include "novel/view/NovelViews.h"

namespace oboro {

class NovelScenePorts : public engine::Component {
public:
    NovelScenePorts(const NovelViews& views, InterstitialView& interstitial);
    ~NovelScenePorts() override;

    INovelDisplayView& Display() const { return *_display; }
    ICharacterView& Character() const { return *_character; }
    IChoiceViews& Choices() const { return *_choices; }
    IInterstitialView& Interstitial() const { return *_interstitial; }
    IEndingViews& Ending() const { return *_ending; }
    IBacklogDialog& Backlog() const { return *_backlog; }

private:
    std::unique_ptr<INovelDisplayView> _display;
    std::unique_ptr<ICharacterView> _character;
    std::unique_ptr<IChoiceViews> _choices;
    std::unique_ptr<IInterstitialView> _interstitial;
    std::unique_ptr<IEndingViews> _ending;
    std::unique_ptr<IBacklogDialog> _backlog;
};

}  // namespace oboro
