#pragma once
// The chapter title card, scene "ChapterDialog": an upper and a lower text
// with an empty line between them over a full-screen card that fades in over
// 0.8 s, waits for a tap on its background (taps during the fade-in do not
// count), and fades out over 0.8 s. It plays no sound and returns nothing.

#include <string>
#include <string_view>

#include "engine/ui/RichTextLabel.h"
#include "engine/ui/Widgets.h"
#include "structure/SceneManager.h"

namespace oboro {

struct ChapterDialogArgument {
    std::string uppterText;
    std::string lowerText;
};

class ChapterDialogSceneManager : public SceneManager<ChapterDialogArgument> {
public:
    using Argument = ChapterDialogArgument;
    static constexpr float TransitionDuration = 0.8f;

    static engine::Task<Subscription> LoadScene(engine::World& world)
    {
        return SceneManager::LoadScene(world, std::string(SceneName));
    }
    static engine::Task<> UnLoadScene(engine::World& world)
    {
        return SceneManager::UnLoadScene(world, std::string(SceneName));
    }
    static constexpr std::string_view Name() { return SceneName; }

    // Completes 0.8 s after the tap that dismissed the card.
    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;

    // Scene settings.
    engine::Button* background = nullptr;
    engine::CanvasGroup* canvasGroup = nullptr;
    engine::RichTextLabel* text = nullptr;

private:
    static constexpr std::string_view SceneName = "ChapterDialog";
};

// The label text of a card: upper, an empty line, lower.
std::string ChapterCardText(std::string_view upper, std::string_view lower);

void BuildChapterDialogScene(engine::Scene& scene);
void RegisterChapterDialogScene(engine::World& world);

}  // namespace oboro
