#pragma once
// The fade scene: a full-screen black image over everything, faded in, held
// and faded out, so that the scenes underneath can be swapped while the
// screen is covered. Its fades cannot be cancelled.

#include "engine/ui/Widgets.h"
#include "structure/SceneManager.h"

namespace oboro {

struct SimpleFadeArgument {
    float TransitionDuration = 1;
    float Duration = 0;
};

class SimpleFadeSceneManager : public SceneManager<SimpleFadeArgument> {
public:
    using Argument = SimpleFadeArgument;
    static engine::Task<Subscription> LoadScene(engine::World& world)
    {
        return SceneManager::LoadScene(world, std::string(SceneName));
    }
    static engine::Task<> UnLoadScene(engine::World& world)
    {
        return SceneManager::UnLoadScene(world, std::string(SceneName));
    }

    engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;
    engine::Task<> FadeIn(float transitionDuration);
    engine::Task<> FadeOut(float transitionDuration);

    // Scene setting.
    engine::Image* image = nullptr;

    // Builds the scene: the image and this controller.
    static void Build(engine::Scene& scene);

protected:
    void Start() override;

private:
    static constexpr std::string_view SceneName = "SimpleFade";
    // Drawn above every other canvas.
    static constexpr int SortOrder = 1000;
};

}  // namespace oboro
