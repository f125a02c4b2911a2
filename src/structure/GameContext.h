#pragma once
// What the program hands the game's world (engine::WorldContext, set before
// the first scene loads): the services the screens take and those of the
// advertising code. A component reaches them through its object's world
// (ServicesOf, AdsServicesOf), a scene builder through its scene; a test
// gives its world a context of its own with what it wants. A world without
// one has no services (the accessors give empty ones).
//
// The program clears the services before it destroys what they point to.

#include "ads/AdsServices.h"
#include "engine/scene/World.h"
#include "utils/GameServices.h"

namespace oboro {

struct GameContext : engine::WorldContext {
    GameServices Services;
    AdsServices Ads;
};

// The context of `world`, or null when it has none.
GameContext* ContextOf(const engine::World& world);

}  // namespace oboro
