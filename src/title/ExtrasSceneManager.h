#pragma once
// The extras screen, "Extras", opened from the title: two pages, the ending
// list (each ending's still and name, "？？？" and no picture until it was
// reached) and the gallery (every background and still of the story, as
// small pictures; "？？？" until seen). A picture seen opens full screen
// on a tap, Left and Right go to the previous and next seen one, and the
// next tap, Esc, Enter or Space closes it.
//
// What it shows is worked out when the scene is built, from the stored
// collection and the lines read (title/StoryProgress.h); it stores nothing.
// Keys while it is the top dialog: Left/Right change the page, Up/Down and
// the Page keys scroll it, Esc closes (the full-screen picture first), Enter
// and Space close the full-screen picture, or the screen.

#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/RichTextLabel.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widgets.h"
#include "structure/SceneManager.h"
#include "utils/DialogStack.h"

namespace oboro {

struct ExtrasArgument {
    float TransitionDuration = 0.2f;
    std::function<void()> OnFadeOut;
};

// What the screen lists, decided from the data and the stores.
struct ExtrasContent {
    struct Ending {
        std::string Name;
        std::string Still;
        bool Reached = false;
    };
    struct Picture {
        std::string Path;
        bool Seen = false;
    };
    std::vector<Ending> Endings;
    std::vector<Picture> Pictures;
    int EndingsReached() const;
    int PicturesSeen() const;
};

class ExtrasSceneManager : public SceneManager<ExtrasArgument> {
public:
    using Argument = ExtrasArgument;
    static engine::Task<Subscription> LoadScene(engine::World& world)
    {
        return SceneManager::LoadScene(world, std::string(SceneName));
    }
    static engine::Task<> UnLoadScene(engine::World& world)
    {
        return SceneManager::UnLoadScene(world, std::string(SceneName));
    }
    static constexpr std::string_view Name() { return SceneName; }
    static constexpr std::string_view Unknown = "？？？";

    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;

    enum class Page { Endings, Gallery };
    void ShowPage(Page page);
    Page ShownPage() const { return _page; }
    // Opens a seen picture full screen (nothing for one not seen).
    void ShowPicture(std::size_t index);
    // Full screen: the next (1) or previous (-1) seen picture, round the list.
    void ShowNextPicture(int step);
    std::size_t ShownPicture() const { return _shownPicture; }
    bool IsPictureShown() const;

    // Scene settings.
    engine::CanvasGroup* canvasGroup = nullptr;
    std::vector<engine::Image*> closeImages;
    engine::Button* endingsTab = nullptr;
    engine::Button* galleryTab = nullptr;
    engine::ScrollView* endingList = nullptr;
    engine::ScrollView* galleryList = nullptr;
    engine::RichTextLabel* countLabel = nullptr;
    // One label per ending (its name or "？？？") and per picture.
    std::vector<engine::RichTextLabel*> endingLabels;
    std::vector<engine::RichTextLabel*> pictureLabels;
    std::vector<engine::Button*> pictureButtons;
    engine::GameObject* viewer = nullptr;
    engine::Image* viewerImage = nullptr;
    ExtrasContent content;

    static void Build(engine::Scene& scene);

protected:
    void Update() override;

private:
    static constexpr std::string_view SceneName = "Extras";
    void ClosePicture();
    // Ends once Update saw a closing key (the screen on top).
    engine::Task<> WaitForClosingKey(engine::CancellationToken token);
    DialogStack::Entry _entry;
    Page _page = Page::Endings;
    std::size_t _shownPicture = 0;
    bool _closing = false;
};

// The content from the data files and the stores of the running game.
ExtrasContent LoadExtrasContent(engine::World& world);

}  // namespace oboro
