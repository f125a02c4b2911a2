#pragma once
// The ad-removal dialog: each rewarded advertisement watched to the end
// adds 1 to the saved count; at MobileAdsManager::AdDeleteCount the banner
// goes, the button greys out and interstitials stop for good. The progress
// reads "{count} / {AdDeleteCount}". Every opening and every click reads the
// count from storage; a click saves the new count before it shows it. A
// backdrop tap or the back key closes the dialog.

#include <functional>
#include <string_view>
#include <vector>

#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "structure/SceneManager.h"
#include "utils/DialogStack.h"

namespace oboro {

struct AdDeleteDialogArgument {
    float TransitionDuration = 0.5f;
    std::function<void()> OnFadeOut;
};

class AdDeleteDialogSceneManager : public SceneManager<AdDeleteDialogArgument> {
public:
    using Argument = AdDeleteDialogArgument;
    static engine::Task<Subscription> LoadScene(engine::World& world)
    {
        return SceneManager::LoadScene(world, std::string(SceneName));
    }
    static engine::Task<> UnLoadScene(engine::World& world)
    {
        return SceneManager::UnLoadScene(world, std::string(SceneName));
    }

    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;

    // Scene settings.
    engine::CanvasGroup* canvasGroup = nullptr;
    std::vector<engine::Image*> menuBackImages;
    engine::Button* deleteButton = nullptr;
    engine::RichTextLabel* deleteCountText = nullptr;

    static constexpr std::string_view Name() { return SceneName; }

private:
    static constexpr std::string_view SceneName = "AdDeleteDialog";
    void LoadSaveData();
    // Not bound to the dialog: an advertisement watched to the end is
    // counted and saved even when the dialog went while it played (Esc, the
    // back key, a restart); the dialog is only updated while `alive` holds.
    static engine::Task<> ClickButton(AdDeleteDialogSceneManager* dialog, engine::CancellationToken alive);
    void ApplyGreyedState();
    void SetProgressText(int count);
    // The child label of deleteButton.
    engine::RichTextLabel* ButtonLabel() const;
    DialogStack::Entry _entry;
};

// Builds the "AdDeleteDialog" scene: backdrop, panel, progress text, button.
void BuildAdDeleteDialogScene(engine::Scene& scene);

}  // namespace oboro
