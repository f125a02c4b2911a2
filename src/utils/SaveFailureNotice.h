#pragma once
// The one notice the player sees when the game cannot save.
//
// A stored file that cannot be written (a full or read-only data folder)
// keeps its change in memory and is retried at the end of every frame
// (engine::StoredFileWrites); the player is told once, with a strip at the
// top of the screen over every scene, for ShownSeconds, the moment saving
// starts failing. It is not shown again until saving has worked once and
// fails anew. The component persists across scenes (created with the
// start-up scene, like the screenshot helper).

#include <string_view>

#include "engine/ui/RichTextLabel.h"
#include "structure/SingletonComponent.h"

namespace engine {
class Scene;
}

namespace oboro {

inline constexpr std::string_view SaveFailureCaption =
    "<b>保存できません</b>\n空き容量と書き込みの権限を確かめてください。\n遊んだ分は、保存できるようになりしだい書き込みます。";

class SaveFailureNotice : public SingletonComponent<SaveFailureNotice> {
public:
    static constexpr double ShownSeconds = 6;

    // A canvas root of its own in `scene`, above every screen.
    static SaveFailureNotice& Build(engine::Scene& scene);
    bool IsShown() const;

    engine::GameObject* strip = nullptr;

protected:
    bool PersistsAcrossScenes() const override { return true; }
    void Update() override;

private:
    bool _told = false;
    double _hideAt = 0;
};

}  // namespace oboro
