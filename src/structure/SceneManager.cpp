#include "structure/SceneManager.h"

namespace oboro {

engine::Task<> LoadNamedScene(engine::World& world, std::string sceneName)
{
    if (world.GetSceneByName(sceneName) != nullptr) {
        co_return;
    }
    co_await world.LoadSceneAsync(sceneName, engine::LoadMode::Additive);
    if (engine::Scene* scene = world.GetSceneByName(sceneName)) {
        world.SetActiveScene(*scene);
    }
}

engine::Task<> UnloadNamedScene(engine::World& world, std::string sceneName)
{
    if (world.GetSceneByName(sceneName) == nullptr) {
        co_return;
    }
    co_await world.UnloadSceneAsync(sceneName);
    // Unused sprites and sounds go back to the system a frame later, when
    // nothing of the unloaded scene can hold them any more.
    co_await engine::Yield();
}

}  // namespace oboro
