#pragma once
// A component of which one live instance per concrete type is wanted.
//
// I(world) returns the world's registered instance, looking for an active
// one in its loaded scenes when none is registered (or the registered one is
// being destroyed); I(component) looks in the component's world. When there is none it logs "<type> is nothing." and throws
// MissingSingleton into the caller: the caller fails where it uses it, never
// with a null dereference.
//
// The creation hook removes a second instance (the component only) with the
// warning "<type> is Destroy. because : <object of the first>"; a persisting
// singleton moves its object out of scene replacement. The destruction hook
// clears the registration, so a later I() finds the next instance (the
// controller of the same scene loaded again). Subclasses that override the
// hooks call these.
//
// The registration is kept in the world's context (structure/GameContext.h),
// one slot per type, so each world (each test's) starts with none.

#include <stdexcept>
#include <string>
#include <typeindex>

#include "engine/core/Log.h"
#include "engine/scene/World.h"
#include "structure/TypeName.h"

namespace oboro {

class MissingSingleton : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The registered instance of `type` in `world`'s context (null when none).
engine::Component*& SingletonSlot(engine::World& world, std::type_index type);

template <class T>
class SingletonComponent : public engine::Component {
public:
    static T& I(engine::World& world)
    {
        if (T* instance = Find(world)) {
            return *instance;
        }
        std::string message = TypeName<T>() + " is nothing.";
        engine::Log::Error(message);
        throw MissingSingleton(message);
    }
    static T& I(const engine::Component& from) { return I(from.Object().GetWorld()); }
    // The same lookup without the error, for code that may run alone.
    static T* TryI(engine::World& world) { return Find(world); }
    static T* TryI(const engine::Component& from) { return Find(from.Object().GetWorld()); }

protected:
    virtual bool PersistsAcrossScenes() const = 0;

    void Awake() override
    {
        T* registered = Find(Object().GetWorld());
        if (registered != static_cast<T*>(this)) {
            if (registered == nullptr) {
                // Created inactive: it is the instance once its object is
                // active, and nothing else is registered meanwhile.
                return;
            }
            engine::Log::Warning(TypeName<T>() + " is Destroy. because : " + registered->Object().Name());
            Object().GetWorld().Destroy(*this);
            return;
        }
        if (PersistsAcrossScenes()) {
            Object().GetWorld().DontDestroyOnLoad(Object());
        }
    }
    void OnDestroy() override
    {
        engine::Component*& slot = SingletonSlot(Object().GetWorld(), typeid(T));
        if (slot == this) {
            slot = nullptr;
        }
    }

private:
    static T* Find(engine::World& world)
    {
        engine::Component*& slot = SingletonSlot(world, typeid(T));
        if (slot != nullptr && !slot->IsDestroyed()) {
            return static_cast<T*>(slot);
        }
        T* found = world.FindObjectOfType<T>();
        slot = found;
        return found;
    }
};

}  // namespace oboro
