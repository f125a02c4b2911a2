#pragma once
// The chapter-select dialog, "ChapterSelectDialog": every chapter of
// resources/Data/ChapterList.json as a button in a list; a chapter not yet
// reached reads "???" and cannot be tapped (the first one always can). A tap
// hands the chapter's path to the opener's OnClickEvent; the dialog loads
// and stores nothing. The opener ends the dialog by cancelling the source it
// passed; otherwise the player closes it with a backdrop tap or the back key.
// Each reached chapter shows its marks (title/StoryProgress.h: "読了" once
// finished, "分岐 2/4" for the branches seen). While a story is in progress
// (a chapter is remembered to continue from) a tapped chapter is handed on
// only once the player said yes to the question.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "structure/SceneManager.h"
#include "utils/ChapterMoveButton.h"
#include "utils/DialogStack.h"
#include "utils/QuestionBox.h"

namespace oboro {

struct ChapterSelectArgument {
    float TransitionDuration = 0.3f;
    std::function<void(const std::string&)> OnClickEvent;
    std::function<void()> OnFadeOut;
};

class ChapterSelectSceneManager : public SceneManager<ChapterSelectArgument> {
public:
    using Argument = ChapterSelectArgument;
    static engine::Task<Subscription> LoadScene(engine::World& world)
    {
        return SceneManager::LoadScene(world, std::string(SceneName));
    }
    static engine::Task<> UnLoadScene(engine::World& world)
    {
        return SceneManager::UnLoadScene(world, std::string(SceneName));
    }
    static constexpr std::string_view Name() { return SceneName; }

    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;

    // Scene settings.
    engine::CanvasGroup* canvasGroup = nullptr;
    std::vector<engine::Image*> menuBackImages;
    std::vector<ChapterMoveButton*> moveButtons;
    // Per button, in the list's order: its caption and its mark label.
    std::vector<std::string> captions;
    std::vector<engine::RichTextLabel*> marks;
    QuestionBox* question = nullptr;

    static std::string ReplayQuestion(const std::string& caption);

    static void Build(engine::Scene& scene);

private:
    static constexpr std::string_view SceneName = "ChapterSelectDialog";
    DialogStack::Entry _entry;
};

// Whether a story is on its way: a chapter is remembered to continue from.
bool IsStoryInProgress();

// How the title and the menu open the dialog: a chapter tapped there is
// published on the opener's `picks` stream (while the opener lives), and the
// first path published there ends the dialog. That subscription ends with
// the dialog. `onLoaded` runs once the scene is there, `onFadeOut` is the
// dialog's OnFadeOut. The task is bound to the opener.
engine::Task<> OpenChapterSelectFor(engine::Component& opener, engine::Subject<std::string>& picks,
                                    std::function<void()> onLoaded, std::function<void()> onFadeOut);

}  // namespace oboro
