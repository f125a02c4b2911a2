#pragma once
// A component of which one live instance per concrete type is wanted.
//
// I() returns the registered instance, looking for an active one in the
// loaded scenes when none is registered (or the registered one is being
// destroyed). When there is none it logs "<type> is nothing." and throws
// MissingSingleton into the caller: the caller fails where it uses it, never
// with a null dereference.
//
// The creation hook removes a second instance (the component only) with the
// warning "<type> is Destroy. because : <object of the first>"; a persisting
// singleton moves its object out of scene replacement. The destruction hook
// clears the registration, so a later I() finds the next instance (the
// controller of the same scene loaded again). Subclasses that override the
// hooks call these.

#include <stdexcept>
#include <string>

#include "engine/core/Log.h"
#include "engine/scene/World.h"
#include "structure/TypeName.h"

namespace oboro {

class MissingSingleton : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <class T>
class SingletonComponent : public engine::Component {
public:
    static T& I()
    {
        if (T* instance = Find()) {
            return *instance;
        }
        std::string message = TypeName<T>() + " is nothing.";
        engine::Log::Error(message);
        throw MissingSingleton(message);
    }
    // The same lookup without the error, for code that may run alone.
    static T* TryI() { return Find(); }

protected:
    virtual bool PersistsAcrossScenes() const = 0;

    void Awake() override
    {
        T* registered = Find();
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
        if (_instance == static_cast<T*>(this)) {
            _instance = nullptr;
        }
    }

private:
    static T* Find()
    {
        if (_instance != nullptr && !_instance->IsDestroyed()) {
            return _instance;
        }
        _instance = nullptr;
        if (engine::World* world = engine::World::TryCurrent()) {
            _instance = world->FindObjectOfType<T>();
        }
        return _instance;
    }
    static inline T* _instance = nullptr;
};

}  // namespace oboro
