#include "engine/scene/GameObject.h"

#include "engine/core/FrameLoop.h"
#include "engine/scene/World.h"

namespace engine {
namespace {
// Anything that appears, disappears or changes its activity changes what is
// on screen: the scene layer asks for the redraw, so the renderer never has
// to look for changes.
void RequestRedraw(const GameObject& changed) { changed.GetWorld().Loop().RequestRedraw(); }
}  // namespace

Transform& Component::GetTransform() const { return _object->GetTransform(); }

std::string Component::TaskPlace() const
{
    return "a task of \"" + (_object != nullptr ? _object->Name() : std::string()) + "\"";
}

void Component::SetEnabled(bool enabled)
{
    if (_enabled != enabled) {
        _enabled = enabled;
        RequestRedraw(*_object);
    }
}

bool Component::IsActiveAndEnabled() const
{
    return _enabled && !_destroyRequested && _object->ActiveInHierarchy();
}

GameObject::GameObject(std::string name, Scene& scene, GameObject* parent)
    : _name(std::move(name))
    , _scene(&scene)
    , _parent(parent)
{
    ++scene.GetWorld()._objectCount;
}

GameObject::~GameObject()
{
    // Children and components go first, while this object still exists.
    _children.clear();
    _components.clear();
    --_scene->GetWorld()._objectCount;
}

World& GameObject::GetWorld() const { return _scene->GetWorld(); }

void GameObject::SetActive(bool active)
{
    if (_active != active) {
        _active = active;
        RequestRedraw(*this);
    }
}

bool GameObject::ActiveInHierarchy() const
{
    for (const GameObject* object = this; object != nullptr; object = object->_parent) {
        if (!object->_active || object->_destroyRequested) {
            return false;
        }
    }
    return true;
}

GameObject& GameObject::CreateChild(std::string name)
{
    std::unique_ptr<GameObject> child(new GameObject(std::move(name), *_scene, this));
    GameObject& created = *child;
    _children.push_back(std::move(child));
    RequestRedraw(*this);
    if (_destroyRequested) {
        // A child made for a dead object is born dead.
        GetWorld().EndObject(created);
    }
    return created;
}

GameObject* GameObject::Find(std::string_view path) const
{
    std::string_view head = path;
    std::string_view rest;
    if (auto slash = path.find('/'); slash != std::string_view::npos) {
        head = path.substr(0, slash);
        rest = path.substr(slash + 1);
    }
    for (const auto& child : _children) {
        if (child->_name == head) {
            if (rest.empty()) {
                return child.get();
            }
            if (GameObject* found = child->Find(rest)) {
                return found;
            }
        }
    }
    return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> component)
{
    Component& added = *component;
    added._object = this;
    added._destroyRequested = _destroyRequested;
    _components.push_back(std::move(component));
    GetWorld().Register(added);
    RequestRedraw(*this);
    // Added to a dead object (by code that ran as it ended), it ends at once
    // after its creation hook, so nothing of it outlives the object's memory.
    try {
        AmbientOwner ambient(&added._lifetime.TokenReference());
        added.Awake();
    } catch (...) {
        if (_destroyRequested) {
            GetWorld().EndComponent(added);
        }
        throw;
    }
    if (_destroyRequested) {
        GetWorld().EndComponent(added);
    }
}

}  // namespace engine
