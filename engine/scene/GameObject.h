#pragma once
// Scene objects and components.
//
// Ownership: the World owns scenes, a scene owns its root objects, an object
// owns its children and its components. Nothing else owns an object; code
// that keeps a reference across frames keeps a Lifetime token (or a
// subscription bound to it) and checks it, or binds its work to it.
//
// Component lifecycle, each hook at most once:
//   Awake      when the component is added (the creation hook);
//   Start      before its first update: in the early-update stage of the
//              first frame in which its object is active;
//   Update / LateUpdate   every frame while active and enabled;
//   OnDestroy  at the end of the frame in which it (or its object) was
//              destroyed (the destruction hook).
// Destroy() takes effect at once for everything the game can observe (the
// object counts as inactive, is found by no search and receives no click)
// and at the end of the frame for memory: first every lifetime token of the
// dying objects is cancelled (tasks bound to them unwind while the objects
// are intact), then the destruction hooks run, then the memory is freed.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Lifetime.h"
#include "engine/core/Math.h"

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
    Component() = default;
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
    GameObject* _object = nullptr;
    Lifetime _lifetime;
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
        auto component = std::make_unique<T>(std::forward<Arguments>(arguments)...);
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
