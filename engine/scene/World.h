#pragma once
// The world: loaded scenes, the scene registry and the runtime's scene
// loading.
//
// A scene is built by code registered under its name (the builder creates
// its objects and components; object templates are builders too, so a
// background or an item picture can come from a data file). Loading and
// unloading are asynchronous: a request made in frame N is carried out in
// the early-update stage of frame N + 1, and the SceneOperation reports done
// from then on; waiting for it therefore always spans at least one frame.
//
// Single-mode loading replaces every loaded scene; objects marked with
// DontDestroyOnLoad live in a scene of their own that is never replaced.
// The active scene is the one a single load made, or the one the game set;
// when the active scene is unloaded the first loaded scene becomes active.
// An unload of a scene that was loaded when it was asked for, and that
// something else (a single-mode load, another unload) has unloaded since, is
// done, not an error; an unload of a scene that was never there fails.
//
// Unloading ends a scene in one moment (GameObject.h): first every task and
// tween bound anywhere in it is cancelled (for a single-mode load, in every
// scene it replaces), then root by root each object and component completes
// its subjects, ends its subscriptions and runs its destruction hook. The
// memory goes at the end of the frame.
//
// A world registers its stages with the frame loop, which must outlive it;
// what runs in it reaches it through its objects and scenes, never through
// a process-wide pointer, so two worlds (two tests') never meet. Destroying the world first
// cancels the frame loop's detached tasks (they may still use the world,
// and the application destroys its renderer and audio only after the
// world), then ends and frees every scene, the persistent one included,
// until nothing that ending started is left.

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/Task.h"
#include "engine/scene/GameObject.h"

namespace engine {

enum class LoadMode { Single, Additive };

using SceneBuilder = std::function<void(Scene&)>;
// Fills a freshly created object (and its children).
using ObjectTemplate = std::function<void(GameObject&)>;

class Scene {
public:
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    const std::string& Name() const { return _name; }
    bool IsLoaded() const { return _loaded; }
    World& GetWorld() const { return *_world; }
    GameObject& CreateObject(std::string name);
    const std::vector<std::unique_ptr<GameObject>>& RootObjects() const { return _roots; }

private:
    friend class World;
    friend class GameObject;
    Scene(std::string name, World& world)
        : _name(std::move(name))
        , _world(&world)
    {
    }
    std::string _name;
    World* _world;
    std::vector<std::unique_ptr<GameObject>> _roots;
    bool _loaded = true;
};

class SceneOperation {
public:
    struct State {
        bool Done = false;
        std::exception_ptr Error;
    };
    SceneOperation()
        : _state(std::make_shared<State>())
    {
    }
    bool IsDone() const { return _state->Done; }
    std::exception_ptr Error() const { return _state->Error; }
    // Polls once a frame in the update stage until done; rethrows the
    // operation's error. `co_await world.LoadSceneAsync(...)` does the same.
    Task<> Wait(CancellationToken token = {}) const { return WaitFor(_state, std::move(token)); }
    auto operator co_await() const { return Awaiter(_state); }
    std::shared_ptr<State> SharedState() const { return _state; }

private:
    // Takes the state by value: the operation is often a temporary, and a
    // member coroutine would keep a pointer to it.
    static Task<> WaitFor(std::shared_ptr<State> state, CancellationToken token);
    class Awaiter : public detail::FrameWait {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : FrameWait(detail::ScheduledWait::Kind::Until, TimeKind::Scaled, 0, 0,
                        [state] { return state->Done; }, {})
            , _state(std::move(state))
        {
        }
        void await_resume() const
        {
            FrameWait::await_resume();
            if (_state->Error) {
                std::rethrow_exception(_state->Error);
            }
        }

    private:
        std::shared_ptr<State> _state;
    };

private:
    std::shared_ptr<State> _state;
};

// What the program hands the scenes of a world (the game's services and
// state), reached by a scene builder through its scene and by a component
// through its object: World::Context(). The engine never looks inside; the
// game derives its own. Tests give their world the context they want.
class WorldContext {
public:
    virtual ~WorldContext() = default;
};

class World {
public:
    explicit World(FrameLoop& loop);
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    // The frame loop the world runs in (its stages, waits and time).
    FrameLoop& Loop() const { return _loop; }

    // The program's systems that serve this world's scenes (the UI renderer
    // that draws them, the input system that feeds them), by type: the
    // program attaches them after making the world and detaches them (null)
    // before they go; a component finds them through its object's world.
    // A world nobody attached one to (a test of the model) has none.
    template <class T>
    void AttachSystem(T* system)
    {
        if (system != nullptr) {
            _systems[std::type_index(typeid(T))] = system;
        } else {
            _systems.erase(std::type_index(typeid(T)));
        }
    }
    template <class T>
    T* FindSystem() const
    {
        auto found = _systems.find(std::type_index(typeid(T)));
        return found != _systems.end() ? static_cast<T*>(found->second) : nullptr;
    }

    // Set by the program before the first scene loads; it must outlive the
    // world (or be cleared first). Null when nothing was set.
    void SetContext(WorldContext* context) { _context = context; }
    WorldContext* Context() const { return _context; }
    // A world nobody gave a context (a test that needs none) makes its own
    // the first time one is asked for, owned by the world: the game's code
    // always finds one, and no two worlds share theirs.
    template <class T>
    T& ContextOr()
    {
        if (auto* context = dynamic_cast<T*>(_context)) {
            return *context;
        }
        auto owned = std::make_unique<T>();
        T& made = *owned;
        _ownContext = std::move(owned);
        _context = &made;
        return made;
    }

    void RegisterScene(std::string name, SceneBuilder builder);
    bool IsSceneRegistered(std::string_view name) const;

    SceneOperation LoadSceneAsync(std::string name, LoadMode mode);
    SceneOperation UnloadSceneAsync(std::string name);

    // A loaded scene by name, or null.
    Scene* GetSceneByName(std::string_view name) const;
    std::vector<Scene*> LoadedScenes() const;
    // The same into `scenes` (its room kept, for a caller asking every frame).
    void LoadedScenes(std::vector<Scene*>& scenes) const;
    Scene* ActiveScene() const { return _active; }
    void SetActiveScene(Scene& scene);
    Scene& PersistentScene() { return *_persistent; }
    void DontDestroyOnLoad(GameObject& object);

    void Destroy(GameObject& object);
    void Destroy(Component& component);

    GameObject& Instantiate(const ObjectTemplate& objectTemplate, GameObject& parent, std::string name = "");

    // The first active and enabled component of type T in any loaded scene
    // (the persistent one included), in creation order.
    template <class T>
    T* FindObjectOfType() const
    {
        for (Component* component : _components) {
            if (auto* found = dynamic_cast<T*>(component); found != nullptr && component->IsActiveAndEnabled()) {
                return found;
            }
        }
        return nullptr;
    }

    std::size_t ObjectCount() const { return _objectCount; }
    std::size_t ComponentCount() const { return _components.size(); }
    bool HasPendingOperations() const { return !_operations.empty(); }

private:
    friend class GameObject;
    friend class Scene;
    WorldContext* _context = nullptr;
    std::unique_ptr<WorldContext> _ownContext;
    // Each held as the type it was attached as (FindSystem casts it back).
    std::unordered_map<std::type_index, void*> _systems;
    struct Operation {
        enum class Kind { Load, Unload };
        Kind OperationKind;
        std::string Name;
        LoadMode Mode;
        std::shared_ptr<SceneOperation::State> State;
        std::uint64_t RequestedFrame;
        // An unload of a scene that was loaded when it was asked for.
        bool WasLoaded = false;
    };

    void RunOperations();
    void RunOperation(const Operation& operation);
    void UnloadScene(Scene& scene);
    void StartComponents();
    void UpdateComponents(bool late);
    void TearDown();
    void MarkDestroyed(GameObject& object);
    void CancelSubtree(GameObject& object);
    void EndObject(GameObject& object);
    void EndTree(GameObject& object);
    void EndComponent(Component& component);
    void Register(Component& component);

    FrameLoop& _loop;
    std::map<std::string, SceneBuilder, std::less<>> _registry;
    std::vector<std::unique_ptr<Scene>> _scenes;
    std::vector<std::unique_ptr<Scene>> _dyingScenes;
    std::unique_ptr<Scene> _persistent;
    Scene* _active = nullptr;
    std::vector<Operation> _operations;
    std::vector<Component*> _components;
    std::vector<Component*> _pendingStart;
    std::vector<GameObject*> _destroyedObjects;
    std::vector<Component*> _destroyedComponents;
    std::size_t _objectCount = 0;
    std::vector<int> _stageCallbacks;
    int _probe = 0;
    bool _tearingDown = false;
};

}  // namespace engine
