#include "engine/scene/World.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"

namespace engine {
namespace {

// Runs a lifecycle hook; an error is logged with the hook and the object.
template <class Function>
void RunHook(const char* hook, Component& component, Function&& function) noexcept
{
    try {
        function();
    } catch (...) {
        // For an Update that throws on an object named Presenter the text is: Update of
        // "Presenter". Because the error stops here, the calling pass goes on with the next
        // component.
        ReportCallbackError(std::string(hook) + " of \"" + component.Object().Name() + "\"",
                            std::current_exception());
    }
}

void SetSceneOfSubtree(GameObject& object, Scene& scene, void (*assign)(GameObject&, Scene&))
{
    assign(object, scene);
    for (const auto& child : object.Children()) {
        SetSceneOfSubtree(*child, scene, assign);
    }
}

}  // namespace

Scene::~Scene() { _roots.clear(); }

GameObject& Scene::CreateObject(std::string name)
{
    std::unique_ptr<GameObject> object(new GameObject(std::move(name), *this, nullptr));
    GameObject& created = *object;
    _roots.push_back(std::move(object));
    _world->_loop.RequestRedraw();
    if (!_loaded) {
        // Made in a scene that is going: born dead.
        _world->EndObject(created);
    }
    return created;
}

Task<> SceneOperation::WaitFor(std::shared_ptr<State> state, CancellationToken token)
{
    co_await WaitUntil([state] { return state->Done; }, std::move(token));
    if (state->Error) {
        std::rethrow_exception(state->Error);
    }
}

World::World(FrameLoop& loop)
    : _loop(loop)
    , _persistent(new Scene("DontDestroyOnLoad", *this))
{
    _stageCallbacks.push_back(loop.AddStageCallback(FrameStage::EarlyUpdate, [this] {
        RunOperations();
        StartComponents();
    }));
    _stageCallbacks.push_back(loop.AddStageCallback(FrameStage::Update, [this] { UpdateComponents(false); }));
    _stageCallbacks.push_back(loop.AddStageCallback(FrameStage::LateUpdate, [this] { UpdateComponents(true); }));
    _stageCallbacks.push_back(loop.AddStageCallback(FrameStage::EndOfFrame, [this] { TearDown(); }));
    _probe = loop.AddWorkProbe([this] { return !_operations.empty(); });
}

World::~World()
{
    // Detached tasks end first, while everything they may touch (this
    // world, and the renderer and audio of the application, which go after
    // it) is still there.
    _loop.DetachedTasks().CancelAll();
    // The scenes still loaded go with the world: the log says so for each,
    // the last loaded first, as for any unload.
    for (auto scene = _scenes.rbegin(); scene != _scenes.rend(); ++scene) {
        if ((*scene)->_loaded) {
            Log::Info("Scene unloaded: " + (*scene)->Name());
        }
    }
    for (auto& scene : _scenes) {
        scene->_loaded = false;
        for (auto& root : scene->_roots) {
            MarkDestroyed(*root);
        }
        _dyingScenes.push_back(std::move(scene));
    }
    _scenes.clear();
    _active = nullptr;
    for (auto& root : _persistent->_roots) {
        MarkDestroyed(*root);
    }
    _persistent->_loaded = false;
    // Ending may start new work that destroys more; free until nothing is left.
    do {
        TearDown();
        _loop.DetachedTasks().CancelAll();
    } while (!_destroyedObjects.empty() || !_destroyedComponents.empty() || !_dyingScenes.empty() ||
             !_persistent->_roots.empty());
    _persistent.reset();
    for (int id : _stageCallbacks) {
        _loop.RemoveStageCallback(id);
    }
    _loop.RemoveWorkProbe(_probe);
}

void World::RegisterScene(std::string name, SceneBuilder builder) { _registry[std::move(name)] = std::move(builder); }

bool World::IsSceneRegistered(std::string_view name) const { return _registry.find(name) != _registry.end(); }

SceneOperation World::LoadSceneAsync(std::string name, LoadMode mode)
{
    SceneOperation operation;
    // The name is not checked here; an unregistered one becomes the operation's error when it
    // runs. A request stamped with frame 7 is taken up once the frame count is 8.
    _operations.push_back(
        {Operation::Kind::Load, std::move(name), mode, operation.SharedState(), _loop.Time().FrameCount});
    return operation;
}

SceneOperation World::UnloadSceneAsync(std::string name)
{
    SceneOperation operation;
    // Looked up before the name is moved into the request. The answer is kept because the scene
    // may go for another reason before the request runs, and that counts as success.
    bool loaded = GetSceneByName(name) != nullptr;
    _operations.push_back({Operation::Kind::Unload, std::move(name), LoadMode::Additive, operation.SharedState(),
                           _loop.Time().FrameCount, loaded});
    return operation;
}

// Scans in load order, so of two scenes with the same name the one loaded first is found, and
// unloaded. The persistent scene is not in _scenes and can't be found this way.
Scene* World::GetSceneByName(std::string_view name) const
{
    for (const auto& scene : _scenes) {
        if (scene->_name == name) {
            return scene.get();
        }
    }
    return nullptr;
}

std::vector<Scene*> World::LoadedScenes() const
{
    std::vector<Scene*> scenes;
    LoadedScenes(scenes);
    return scenes;
}

void World::LoadedScenes(std::vector<Scene*>& scenes) const
{
    scenes.clear();
    for (const auto& scene : _scenes) {
        scenes.push_back(scene.get());
    }
}

void World::SetActiveScene(Scene& scene)
{
    if (scene._loaded && &scene != _persistent.get()) {
        _active = &scene;
    }
}

void World::DontDestroyOnLoad(GameObject& object)
{
    GameObject* root = &object;
    while (root->_parent != nullptr) {
        root = root->_parent;
    }
    Scene& from = *root->_scene;
    if (&from == _persistent.get()) {
        return;
    }
    auto it = std::find_if(from._roots.begin(), from._roots.end(), [root](const auto& r) { return r.get() == root; });
    if (it == from._roots.end()) {
        return;
    }
    // Just the unique_ptr moves; the object keeps its address, so the world's lists stay valid.
    // The erase removes the null left behind.
    _persistent->_roots.push_back(std::move(*it));
    from._roots.erase(it);
    SetSceneOfSubtree(*root, *_persistent, [](GameObject& o, Scene& s) { o._scene = &s; });
}

void World::Destroy(GameObject& object)
{
    // Also true inside a subtree that is already dying, since MarkDestroyed flags the descendants.
    // Destroying a child after its parent does nothing; destroying it before queues both, which
    // TearDown sorts out.
    if (object._destroyRequested) {
        return;
    }
    // Flagged and queued before ending, so a hook that destroys the same object again returns at
    // once and does not queue it twice.
    MarkDestroyed(object);
    _destroyedObjects.push_back(&object);
    _loop.RequestRedraw();
    EndObject(object);
}

void World::Destroy(Component& component)
{
    if (component._destroyRequested) {
        return;
    }
    component._destroyRequested = true;
    _destroyedComponents.push_back(&component);
    _loop.RequestRedraw();
    EndComponent(component);
}

GameObject& World::Instantiate(const ObjectTemplate& objectTemplate, GameObject& parent, std::string name)
{
    GameObject& object = parent.CreateChild(std::move(name));
    objectTemplate(object);
    _loop.RequestRedraw();
    return object;
}

void World::Register(Component& component)
{
    _components.push_back(&component);
    _pendingStart.push_back(&component);
}

void World::MarkDestroyed(GameObject& object)
{
    object._destroyRequested = true;
    // Sets flags and runs no user code, so the lists can't change under these range loops; the
    // walks that cancel or end must go by index.
    for (auto& component : object._components) {
        component->_destroyRequested = true;
    }
    for (auto& child : object._children) {
        MarkDestroyed(*child);
    }
}

void World::RunOperations()
{
    if (_operations.empty()) {
        return;
    }
    std::uint64_t frame = _loop.Time().FrameCount;
    // Requests made while these run wait for the next frame.
    std::vector<Operation> ready;
    std::vector<Operation> later;
    for (Operation& operation : _operations) {
        (operation.RequestedFrame < frame ? ready : later).push_back(std::move(operation));
    }
    // Replaced before anything runs: a builder may call LoadSceneAsync, which pushes into
    // _operations, while the loop below walks the separate ready list in request order.
    _operations = std::move(later);
    for (const Operation& operation : ready) {
        RunOperation(operation);
    }
}

void World::RunOperation(const Operation& operation)
{
    try {
        if (operation.OperationKind == Operation::Kind::Unload) {
            Scene* scene = GetSceneByName(operation.Name);
            if (scene != nullptr) {
                UnloadScene(*scene);
            } else if (!operation.WasLoaded) {
                throw std::runtime_error("Scene \"" + operation.Name + "\" is not loaded.");
            }
            // Otherwise something else (a single-mode load, another unload)
            // has unloaded it since the request: the unload is done.
        } else {
            // Looked up before anything is unloaded, so a single-mode load of an unknown name
            // fails with the loaded scenes untouched.
            auto builder = _registry.find(operation.Name);
            if (builder == _registry.end()) {
                throw std::runtime_error("Scene \"" + operation.Name + "\" is not registered.");
            }
            if (operation.Mode == LoadMode::Single) {
                // All that is replaced stops first, then each scene ends.
                for (std::size_t i = 0; i < _scenes.size(); ++i) {
                    // The bounds are read anew in each turn, as cancelled code may add roots.
                    // These scenes still count as loaded; roots made now are ended by UnloadScene
                    // below.
                    for (std::size_t j = 0; j < _scenes[i]->_roots.size(); ++j) {
                        CancelSubtree(*_scenes[i]->_roots[j]);
                    }
                }
                while (!_scenes.empty()) {
                    UnloadScene(*_scenes.front());
                }
            }
            // In the list and, where it applies, active before the builder runs, so the builder
            // can look up its own scene.
            _scenes.push_back(std::unique_ptr<Scene>(new Scene(operation.Name, *this)));
            Scene& scene = *_scenes.back();
            if (_active == nullptr || operation.Mode == LoadMode::Single) {
                _active = &scene;
            }
            try {
                builder->second(scene);
            } catch (...) {
                // A half-built scene is ended like a loaded one, then the error goes through the
                // outer handler into the operation.
                UnloadScene(scene);
                throw;
            }
            Log::Info("Scene loaded: " + operation.Name);
        }
    } catch (...) {
        operation.State->Error = std::current_exception();
    }
    // Set after Error, on success and failure alike, so a waiter that sees Done finds the final
    // Error.
    operation.State->Done = true;
    _loop.RequestRedraw();
}

void World::UnloadScene(Scene& scene)
{
    scene._loaded = false;
    for (auto& root : scene._roots) {
        MarkDestroyed(*root);
    }
    auto it = std::find_if(_scenes.begin(), _scenes.end(), [&](const auto& s) { return s.get() == &scene; });
    if (it != _scenes.end()) {
        // Taken out of _scenes before hooks run, so lookups no longer find it. Ownership moves but
        // the address does not, so the reference stays valid until TearDown frees the scene.
        _dyingScenes.push_back(std::move(*it));
        _scenes.erase(it);
    }
    if (_active == &scene) {
        _active = _scenes.empty() ? nullptr : _scenes.front().get();
    }
    // Everything bound anywhere in the scene ends by cancellation before
    // any part of it completes its subjects. Index walks: the code that ends
    // may create roots in the dying scene (born dead, they end as made).
    for (std::size_t i = 0; i < scene._roots.size(); ++i) {
        CancelSubtree(*scene._roots[i]);
    }
    for (std::size_t i = 0; i < scene._roots.size(); ++i) {
        EndObject(*scene._roots[i]);
    }
    Log::Info("Scene unloaded: " + scene.Name());
}

void World::StartComponents()
{
    // Compacts the list in place. With A, B and C pending, B inactive and A's start hook adding D,
    // count is 3, B moves to index 0 and kept is 1; D then moves from index 3 to 1, and the resize
    // to 1 + (4 - 3) = 2 leaves B and D. D waits for the next early-update stage.
    std::size_t count = _pendingStart.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = _pendingStart[i];
        if (component->_destroyRequested) {
            continue;
        }
        if (!component->IsActiveAndEnabled()) {
            _pendingStart[kept++] = component;
            continue;
        }
        // Set before the hook, so a component whose Start throws still counts as started and gets
        // updates.
        component->_started = true;
        AmbientOwner ambient(&component->_lifetime.TokenReference());
        RunHook("Start", *component, [component] { component->Start(); });
    }
    // Components added by the start hooks above were appended after `count`.
    std::move(_pendingStart.begin() + static_cast<std::ptrdiff_t>(count), _pendingStart.end(),
              _pendingStart.begin() + static_cast<std::ptrdiff_t>(kept));
    _pendingStart.resize(kept + (_pendingStart.size() - count));
}

void World::UpdateComponents(bool late)
{
    // Components added during the pass lie past count and are not visited. The check of _started
    // keeps Update from coming before Start.
    std::size_t count = _components.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = _components[i];
        if (!component->_started || !component->IsActiveAndEnabled()) {
            continue;
        }
        AmbientOwner ambient(&component->_lifetime.TokenReference());
        if (late) {
            RunHook("LateUpdate", *component, [component] { component->LateUpdate(); });
        } else {
            RunHook("Update", *component, [component] { component->Update(); });
        }
    }
}

void World::EndComponent(Component& component)
{
    if (component._tornDown) {
        return;
    }
    // Set before the hook, because EndObject can reach the same component again, in UnloadScene
    // and once more in TearDown, and OnDestroy must run once. It runs even for a component that
    // was not started.
    component._tornDown = true;
    component._destroyRequested = true;
    component._lifetime.End();
    // What the destruction hook starts is nobody's (it would die at once).
    AmbientOwner ambient(nullptr);
    RunHook("OnDestroy", component, [&component] { component.OnDestroy(); });
}

void World::CancelSubtree(GameObject& object)
{
    // Flagged before the token is cancelled, as cancelling may resume code that builds on this
    // object and must find it dying.
    object._destroyRequested = true;
    object._lifetime.CancelToken();
    for (std::size_t i = 0; i < object._components.size(); ++i) {
        object._components[i]->_destroyRequested = true;
        object._components[i]->_lifetime.CancelToken();
    }
    for (std::size_t i = 0; i < object._children.size(); ++i) {
        CancelSubtree(*object._children[i]);
    }
}

void World::EndObject(GameObject& object)
{
    // Every task and tween bound anywhere in the subtree ends first, then
    // each part in order completes its subjects, ends its subscriptions and
    // runs its destruction hook.
    CancelSubtree(object);
    EndTree(object);
}

void World::EndTree(GameObject& object)
{
    object._destroyRequested = true;
    object._lifetime.End();
    // Index walks: what ends here may add components or children to this
    // object (born dead, they end as they are made, and again here).
    for (std::size_t i = 0; i < object._components.size(); ++i) {
        EndComponent(*object._components[i]);
    }
    for (std::size_t i = 0; i < object._children.size(); ++i) {
        EndTree(*object._children[i]);
    }
}

void World::TearDown()
{
    bool persistentEnding = _persistent && !_persistent->_loaded;
    if (_tearingDown ||
        (_destroyedObjects.empty() && _destroyedComponents.empty() && _dyingScenes.empty() && !persistentEnding)) {
        return;
    }
    _tearingDown = true;
    // Everything destroyed has already ended, at the moment it was destroyed
    // (World::Destroy, UnloadScene). What remains is freeing the memory.
    std::vector<GameObject*> objects = std::move(_destroyedObjects);
    // Moved to locals, so whatever is destroyed while this pass runs lands in the emptied members
    // and waits for the next pass.
    std::vector<Component*> components = std::move(_destroyedComponents);
    std::vector<std::unique_ptr<Scene>> scenes = std::move(_dyingScenes);
    _destroyedObjects.clear();
    _destroyedComponents.clear();
    _dyingScenes.clear();
    if (persistentEnding) {
        for (std::size_t i = 0; i < _persistent->_roots.size(); ++i) {
            EndObject(*_persistent->_roots[i]);
        }
    }
    for (auto& scene : scenes) {
        for (std::size_t i = 0; i < scene->_roots.size(); ++i) {
            // Scenes from UnloadScene have ended already and their components are skipped by
            // _tornDown; scenes handed over by ~World end here for the first time.
            EndObject(*scene->_roots[i]);
        }
    }

    // Take everything that goes out of its owner first, then forget the
    // components, then free: no destructor sees a half-edited list, and no
    // list of the world ever holds a freed component.
    std::vector<std::unique_ptr<Component>> freedComponents;
    std::vector<std::unique_ptr<GameObject>> freedObjects;
    for (Component* component : components) {
        GameObject& owner = *component->_object;
        if (owner._destroyRequested) {
            continue;  // freed with its object
        }
        auto it = std::find_if(owner._components.begin(), owner._components.end(),
                               [component](const auto& c) { return c.get() == component; });
        if (it != owner._components.end()) {
            freedComponents.push_back(std::move(*it));
            owner._components.erase(it);
        }
    }
    for (GameObject* object : objects) {
        // If a child was destroyed and then its parent, both are queued: the child is skipped here
        // and the parent takes it along.
        if ((object->_parent != nullptr && object->_parent->_destroyRequested) || !object->_scene->_loaded) {
            continue;  // freed with its parent or its scene
        }
        auto& siblings = object->_parent != nullptr ? object->_parent->_children : object->_scene->_roots;
        auto it = std::find_if(siblings.begin(), siblings.end(), [object](const auto& o) { return o.get() == object; });
        if (it != siblings.end()) {
            freedObjects.push_back(std::move(*it));
            siblings.erase(it);
        }
    }
    std::vector<std::unique_ptr<GameObject>> persistentRoots;
    if (persistentEnding) {
        persistentRoots = std::move(_persistent->_roots);
        _persistent->_roots.clear();
    }
    // The flag also covers components inside freed subtrees and scenes, not just those queued
    // singly. The predicate reads the component, so this must come before the clears.
    std::erase_if(_components, [](Component* c) { return c->_tornDown; });
    std::erase_if(_pendingStart, [](Component* c) { return c->_tornDown; });
    {
        // Code waiting on a subject that dies in these clears resumes after the freeing, not in
        // the middle of it; the tests check that the object count is 0 by then.
        FreeingScope freeing;
        freedComponents.clear();
        freedObjects.clear();
        scenes.clear();
        persistentRoots.clear();
    }
    _tearingDown = false;
}

}  // namespace engine
