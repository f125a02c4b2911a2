#include "engine/scene/World.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/Log.h"

namespace engine {
namespace {

World* currentWorld = nullptr;

template <class Function>
void Guarded(const char* what, Function&& function)
{
    try {
        function();
    } catch (const OperationCanceled&) {
    } catch (const std::exception& error) {
        Log::Error(std::string(what) + ": " + error.what());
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
    if (!_loaded) {
        created._destroyRequested = true;
    }
    _roots.push_back(std::move(object));
    if (FrameLoop* loop = FrameLoop::TryCurrent()) {
        loop->RequestRedraw();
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
    , _previous(currentWorld)
{
    currentWorld = this;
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
    TearDown();
    _persistent.reset();
    for (int id : _stageCallbacks) {
        _loop.RemoveStageCallback(id);
    }
    _loop.RemoveWorkProbe(_probe);
    currentWorld = _previous;
}

World& World::Current()
{
    if (currentWorld == nullptr) {
        throw std::logic_error("No world exists: create an engine::World first.");
    }
    return *currentWorld;
}

World* World::TryCurrent() { return currentWorld; }

void World::RegisterScene(std::string name, SceneBuilder builder) { _registry[std::move(name)] = std::move(builder); }

bool World::IsSceneRegistered(std::string_view name) const { return _registry.find(name) != _registry.end(); }

SceneOperation World::LoadSceneAsync(std::string name, LoadMode mode)
{
    SceneOperation operation;
    _operations.push_back(
        {Operation::Kind::Load, std::move(name), mode, operation.SharedState(), _loop.Time().FrameCount});
    return operation;
}

SceneOperation World::UnloadSceneAsync(std::string name)
{
    SceneOperation operation;
    _operations.push_back({Operation::Kind::Unload, std::move(name), LoadMode::Additive, operation.SharedState(),
                           _loop.Time().FrameCount});
    return operation;
}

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
    for (const auto& scene : _scenes) {
        scenes.push_back(scene.get());
    }
    return scenes;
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
    _persistent->_roots.push_back(std::move(*it));
    from._roots.erase(it);
    SetSceneOfSubtree(*root, *_persistent, [](GameObject& o, Scene& s) { o._scene = &s; });
}

void World::Destroy(GameObject& object)
{
    if (object._destroyRequested) {
        return;
    }
    MarkDestroyed(object);
    _destroyedObjects.push_back(&object);
    _loop.RequestRedraw();
}

void World::Destroy(Component& component)
{
    if (component._destroyRequested) {
        return;
    }
    component._destroyRequested = true;
    _destroyedComponents.push_back(&component);
    _loop.RequestRedraw();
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
            if (scene == nullptr) {
                throw std::runtime_error("Scene \"" + operation.Name + "\" is not loaded.");
            }
            UnloadScene(*scene);
        } else {
            auto builder = _registry.find(operation.Name);
            if (builder == _registry.end()) {
                throw std::runtime_error("Scene \"" + operation.Name + "\" is not registered.");
            }
            if (operation.Mode == LoadMode::Single) {
                while (!_scenes.empty()) {
                    UnloadScene(*_scenes.front());
                }
            }
            _scenes.push_back(std::unique_ptr<Scene>(new Scene(operation.Name, *this)));
            Scene& scene = *_scenes.back();
            if (_active == nullptr || operation.Mode == LoadMode::Single) {
                _active = &scene;
            }
            try {
                builder->second(scene);
            } catch (...) {
                UnloadScene(scene);
                throw;
            }
        }
    } catch (...) {
        operation.State->Error = std::current_exception();
    }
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
        _dyingScenes.push_back(std::move(*it));
        _scenes.erase(it);
    }
    if (_active == &scene) {
        _active = _scenes.empty() ? nullptr : _scenes.front().get();
    }
}

void World::StartComponents()
{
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
        component->_started = true;
        Guarded("Start", [component] { component->Start(); });
    }
    // Components added by the start hooks above were appended after `count`.
    std::move(_pendingStart.begin() + static_cast<std::ptrdiff_t>(count), _pendingStart.end(),
              _pendingStart.begin() + static_cast<std::ptrdiff_t>(kept));
    _pendingStart.resize(kept + (_pendingStart.size() - count));
}

void World::UpdateComponents(bool late)
{
    std::size_t count = _components.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* component = _components[i];
        if (!component->_started || !component->IsActiveAndEnabled()) {
            continue;
        }
        if (late) {
            Guarded("LateUpdate", [component] { component->LateUpdate(); });
        } else {
            Guarded("Update", [component] { component->Update(); });
        }
    }
}

void World::EndComponent(Component& component)
{
    if (component._tornDown) {
        return;
    }
    component._tornDown = true;
    component._destroyRequested = true;
    component._lifetime.End();
    Guarded("OnDestroy", [&component] { component.OnDestroy(); });
}

void World::EndObject(GameObject& object)
{
    object._lifetime.End();
    // Index walks: the hooks may add components or children (born dying).
    for (std::size_t i = 0; i < object._components.size(); ++i) {
        EndComponent(*object._components[i]);
    }
    for (std::size_t i = 0; i < object._children.size(); ++i) {
        EndObject(*object._children[i]);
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
    // Phase 1: cancel lifetimes and run destruction hooks, until the hooks
    // and the code they resume have destroyed nothing more.
    std::vector<GameObject*> objects;
    std::vector<Component*> components;
    std::size_t scenesEnded = 0;
    for (;;) {
        std::vector<GameObject*> newObjects = std::move(_destroyedObjects);
        std::vector<Component*> newComponents = std::move(_destroyedComponents);
        _destroyedObjects.clear();
        _destroyedComponents.clear();
        bool scenesLeft = scenesEnded < _dyingScenes.size();
        if (newObjects.empty() && newComponents.empty() && !scenesLeft) {
            break;
        }
        for (; scenesEnded < _dyingScenes.size(); ++scenesEnded) {
            Scene& scene = *_dyingScenes[scenesEnded];
            for (std::size_t i = 0; i < scene._roots.size(); ++i) {
                EndObject(*scene._roots[i]);
            }
        }
        for (GameObject* object : newObjects) {
            EndObject(*object);
        }
        for (Component* component : newComponents) {
            EndComponent(*component);
        }
        objects.insert(objects.end(), newObjects.begin(), newObjects.end());
        components.insert(components.end(), newComponents.begin(), newComponents.end());
    }
    // A persistent scene being torn down with the world.
    if (_persistent && !_persistent->_loaded) {
        for (auto& root : _persistent->_roots) {
            EndObject(*root);
        }
    }

    // Phase 2: free memory. First forget every component that is going.
    std::erase_if(_components, [](Component* c) { return c->_tornDown; });
    std::erase_if(_pendingStart, [](Component* c) { return c->_tornDown; });
    for (Component* component : components) {
        GameObject& owner = *component->_object;
        if (owner._destroyRequested) {
            continue;  // freed with its object
        }
        std::erase_if(owner._components, [component](const auto& c) { return c.get() == component; });
    }
    for (GameObject* object : objects) {
        if ((object->_parent != nullptr && object->_parent->_destroyRequested) || !object->_scene->_loaded) {
            continue;  // freed with its parent or its scene
        }
        auto& siblings = object->_parent != nullptr ? object->_parent->_children : object->_scene->_roots;
        std::erase_if(siblings, [object](const auto& o) { return o.get() == object; });
    }
    _dyingScenes.clear();
    if (_persistent && !_persistent->_loaded) {
        _persistent->_roots.clear();
    }
    _tearingDown = false;
}

}  // namespace engine
