#pragma once
// What the program hands the game's world (engine::WorldContext, set before
// the first scene loads): the services the screens take, those of the
// advertising code, the open dialogs and the player's settings. A component reaches them through
// its object's world (ServicesOf, AdsServicesOf, DialogsOf), a scene builder
// through its scene; a test gives its world a context of its own with what
// it wants. A world nobody gave one makes its own, empty: no services, no
// dialogs open.
//
// The program clears the services before it destroys what they point to.

#include <memory>
#include <typeindex>
#include <unordered_map>

#include "ads/AdsServices.h"
#include "engine/scene/World.h"
#include "utils/DialogStack.h"
#include "utils/GameSettings.h"
#include "utils/GameServices.h"

namespace oboro {

struct GameContext : engine::WorldContext {
    GameServices Services;
    AdsServices Ads;
    DialogStack Dialogs;
    // The player's settings, read from the preference store when first asked for.
    GameSettings Settings;
    // The registered instance of each SingletonComponent type.
    std::unordered_map<std::type_index, engine::Component*> Singletons;

    // What a screen keeps for the world beyond its scene (the backlog
    // dialog's list), one of each type, made empty when first asked for.
    template <class T>
    T& Kept()
    {
        std::shared_ptr<void>& slot = _kept[std::type_index(typeid(T))];
        if (slot == nullptr) {
            slot = std::make_shared<T>();
        }
        return *static_cast<T*>(slot.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> _kept;
};

GameContext& ContextOf(engine::World& world);
GameContext& ContextOf(const engine::Component& component);
// The dialogs open in the world `component` lives in.
DialogStack& DialogsOf(const engine::Component& component);

}  // namespace oboro
