#pragma once
// Scene objects and components.
//
// Ownership: the World owns scenes, a scene owns its root objects, an object
// owns its children and its components. Nothing else owns an object; code
// that keeps one across frames keeps a Ref (Ref.h: pointer plus lifetime
// token, null once the target died) or binds its work to the object.
//
// Component lifecycle, each hook at most once:
//   Awake      when the component is added (the creation hook);
//   Start      before its first update: in the early-update stage of the
//              first frame in which its object is active;
//   Update / LateUpdate   every frame while active and enabled;
//   OnDestroy  the moment it (or its object) is destroyed.
//
// Death is one moment. World::Destroy (and an unload, and a single-mode load
// replacing a scene) ends the object there and then, before it returns:
//   1. the object counts as destroyed: inactive, found by no search, taking
//      no click;
//   2. its lifetime ends: the token is cancelled, so every task bound to it
//      unwinds (while everything is still in memory) and every tween linked
//      to it is dropped without its actions; then what it owns is disposed
//      in the order it was added: the subjects constructed as part of it
//      complete their subscribers, its subscriptions end;
//   3. its components end in order (each: lifetime as in 2, then OnDestroy),
//      then its children, depth first; a component or child added while
//      this runs (by code that unwinds) is born dead and ends as well.
// Memory is freed later, at the end of the frame, all at once and with
// nothing left that could resume into it: while the world frees, a subject
// that completes or a Task handle that is dropped (by a destructor) defers
// what it would resume until the freeing is over (see FreeingScope).
//
// Tasks belong to the component whose code starts them: a coroutine with an
// object or component among its parameters is bound to it; one without is
// bound to the ambient owner, the component whose hook or task is running
// (AmbientOwner in Lifetime.h); Tasks() starts any task as the component's.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Lifetime.h"
#include "engine/core/Math.h"
#include "engine/core/Ref.h"
#include "engine/core/Task.h"

namespace engine {

class GameObject;
class Scene;
class World;

struct Transform {
    Vector3 LocalPosition;
    Vector3 LocalRotation;  // Euler angles in degrees; 2D uses Z.
    Vector3 LocalScale{1, 1, 1};
};

class Component : public LifetimeOwner {
public:
    Component() { ConstructionSlot::Offer(_lifetime); }
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    ~Component() override = default;

    GameObject& Object() const { return *_object; }
    Transform& GetTransform() const;
    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;
    bool IsDestroyed() const { return _destroyRequested; }
    Lifetime& GetLifetime() override { return _lifetime; }
    // The tasks that belong to this component (see TaskScope in Task.h).
    TaskScope& Tasks() { return _tasks; }

    template <class T>
    T* GetComponent() const;

protected:
    virtual void Awake() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class World;
    std::string TaskPlace() const;
    GameObject* _object = nullptr;
    Lifetime _lifetime;
    TaskScope _tasks{_lifetime, [this] { return TaskPlace(); }};
    bool _enabled = true;
    bool _started = false;
    bool _destroyRequested = false;
    bool _tornDown = false;
};

class GameObject : public LifetimeOwner {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject() override;

    const std::string& Name() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    Transform& GetTransform() { return _transform; }
    const Transform& GetTransform() const { return _transform; }

    bool ActiveSelf() const { return _active; }
    void SetActive(bool active);
    bool ActiveInHierarchy() const;
    bool IsDestroyed() const { return _destroyRequested; }

    GameObject* Parent() const { return _parent; }
    const std::vector<std::unique_ptr<GameObject>>& Children() const { return _children; }
    GameObject& CreateChild(std::string name);
    // Finds a descendant by a slash-separated path of names ("Panel/Title").
    GameObject* Find(std::string_view path) const;

    Scene& GetScene() const { return *_scene; }
    World& GetWorld() const;
    Lifetime& GetLifetime() override { return _lifetime; }

    template <class T, class... Arguments>
    T& AddComponent(Arguments&&... arguments)
    {
        static_assert(std::is_base_of_v<Component, T>, "AddComponent takes a type derived from engine::Component.");
        std::unique_ptr<T> component;
        {
            ConstructionSlot slot;
            component = std::make_unique<T>(std::forward<Arguments>(arguments)...);
        }
        T& added = *component;
        Attach(std::move(component));
        return added;
    }
    template <class T>
    T* GetComponent() const
    {
        for (const auto& component : _components) {
            if (auto* found = dynamic_cast<T*>(component.get()); found != nullptr && !component->IsDestroyed()) {
                return found;
            }
        }
        return nullptr;
    }
    // Depth first, this object included.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const
    {
        if (!includeInactive && !ActiveInHierarchy()) {
            return nullptr;
        }
        if (T* found = GetComponent<T>()) {
            return found;
        }
        for (const auto& child : _children) {
            if (T* found = child->GetComponentInChildren<T>(includeInactive)) {
                return found;
            }
        }
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& found, bool includeInactive = false) const
    {
        if (!includeInactive && !ActiveInHierarchy()) {
            return;
        }
        for (const auto& component : _components) {
            if (auto* match = dynamic_cast<T*>(component.get()); match != nullptr && !component->IsDestroyed()) {
                found.push_back(match);
            }
        }
        for (const auto& child : _children) {
            child->GetComponentsInChildren(found, includeInactive);
        }
    }
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }

private:
    friend class Scene;
    friend class World;
    GameObject(std::string name, Scene& scene, GameObject* parent);
    void Attach(std::unique_ptr<Component> component);

    std::string _name;
    Transform _transform;
    Scene* _scene;
    GameObject* _parent;
    std::vector<std::unique_ptr<GameObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
    Lifetime _lifetime;
    bool _active = true;
    bool _destroyRequested = false;
};

template <class T>
T* Component::GetComponent() const
{
    return _object->GetComponent<T>();
}

}  // namespace engine
