#pragma once
// The in-game menu, "Menu": a dialog over the novel screen or the title. It
// fades in, offers the chapter select, the item list, the credits and
// streaming panels, the links, the problem report, sharing, mute and the way
// back to the title (not over the title itself), and closes with a fade on a backdrop tap or the back
// key. A chapter picked in the chapter select it opens goes to the opener's
// OnChapterMove, and the menu then ends at once by cancellation.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Stream.h"
#include "engine/ui/Widgets.h"
#include "structure/SceneManager.h"
#include "utils/DialogStack.h"

namespace oboro {

struct MenuArgument {
    float TransitionDuration = 0.5f;
    std::function<void(const std::string&)> OnChapterMove;
    std::function<void()> OnFadeOut;
    // Over the novel screen: the save and load screens. The menu shows their
    // buttons only when set, and ends (by cancellation) once one is pressed.
    std::function<void()> OnSave;
    std::function<void()> OnLoad;
    // Over the title: no way back to the title (the player is there).
    bool OverTitle = false;
};

class MenuSceneManager : public SceneManager<MenuArgument> {
public:
    using Argument = MenuArgument;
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
    engine::Task<> SelectChapterSelectButton();

    // Scene settings.
    engine::CanvasGroup* canvasGroup = nullptr;
    std::vector<engine::Image*> menuBackImages;
    engine::Button* chapterSelectButton = nullptr;
    engine::Button* saveButton = nullptr;
    engine::Button* loadButton = nullptr;
    engine::Button* titleButton = nullptr;

    static void Build(engine::Scene& scene);

protected:
    void Start() override;

private:
    static constexpr std::string_view SceneName = "Menu";
    engine::Subject<std::string> _chapterSelectStream;
    DialogStack::Entry _entry;
    OpenOnce _chapterSelect;
};

}  // namespace oboro
