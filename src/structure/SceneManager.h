#pragma once
// The base of every screen and dialog controller.
//
// A controller lives in a scene of its own, loaded additively. Its shape:
//
//     struct MenuArgument { float TransitionDuration = 0.5f; ... };
//     class MenuSceneManager : public SceneManager<MenuArgument> {
//     public:
//         using Argument = MenuArgument;
//         static engine::Task<Subscription> LoadScene(engine::World& world)
//         {
//             return SceneManager::LoadScene(world, std::string(SceneName));
//         }
//         static engine::Task<> UnLoadScene(engine::World& world)
//         {
//             return SceneManager::UnLoadScene(world, std::string(SceneName));
//         }
//         engine::Task<> Procedure(Argument argument, engine::CancellationSource ctx) override;
//     private:
//         static constexpr std::string_view SceneName = "Menu";
//     };
//
// (The argument record is declared outside the class because a class
// cannot name its own nested type in its base.) A caller awaits
// LoadScene(world), takes the controller from SceneManager<Argument>::I(world),
// awaits Procedure and lets the Subscription go, which unloads the scene in
// the background. Procedure is a member coroutine, so it is cancelled if the
// controller's scene goes away under it.

#include <string>
#include <string_view>

#include "engine/core/Task.h"
#include "engine/scene/World.h"
#include "structure/SingletonComponent.h"

namespace oboro {

// Unloads the named scene of `world` (if it is loaded) and waits for the
// unload to end.
engine::Task<> UnloadNamedScene(engine::World& world, std::string sceneName);
// Loads the named scene additively unless it is loaded, making it active.
engine::Task<> LoadNamedScene(engine::World& world, std::string sceneName);

template <class TArgument>
class SceneManager : public SingletonComponent<SceneManager<TArgument>> {
public:
    // The handle of a loaded scene. Disposing it (or letting it go out of
    // scope) starts the unload without waiting for it; Release() drops the
    // handle without unloading, for a caller that awaits UnLoadScene itself.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(engine::World& world, std::string name)
            : _world(&world)
            , _name(std::move(name))
            , _armed(true)
        {
        }
        Subscription(Subscription&& other) noexcept
            : _world(other._world)
            , _name(std::move(other._name))
            , _armed(std::exchange(other._armed, false))
        {
        }
        Subscription& operator=(Subscription&& other) noexcept
        {
            if (this != &other) {
                Dispose();
                _world = other._world;
                _name = std::move(other._name);
                _armed = std::exchange(other._armed, false);
            }
            return *this;
        }
        ~Subscription() { Dispose(); }

        void Dispose()
        {
            if (std::exchange(_armed, false)) {
                UnLoadScene(*_world, _name).Forget();
            }
        }
        void Release() { _armed = false; }
        const std::string& Name() const { return _name; }

    private:
        engine::World* _world = nullptr;
        std::string _name;
        bool _armed = false;
    };

    static engine::Task<Subscription> LoadScene(engine::World& world, std::string sceneName)
    {
        co_await LoadNamedScene(world, sceneName);
        co_return Subscription(world, std::move(sceneName));
    }
    static engine::Task<> UnLoadScene(engine::World& world, std::string sceneName)
    {
        return UnloadNamedScene(world, std::move(sceneName));
    }

    virtual engine::Task<> Procedure(TArgument argument, engine::CancellationSource ctx) = 0;

protected:
    bool PersistsAcrossScenes() const override { return false; }
};

// The base of presenters: Init is called once by the owning screen.
template <class T>
class PresenterBase : public engine::Component {
public:
    virtual void Init(T data) = 0;
};

}  // namespace oboro
