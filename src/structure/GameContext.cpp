#include "structure/GameContext.h"

namespace oboro {

GameContext* ContextOf(const engine::World& world) { return dynamic_cast<GameContext*>(world.Context()); }

const GameServices& ServicesOf(const engine::World& world)
{
    static const GameServices none;
    GameContext* context = ContextOf(world);
    return context != nullptr ? context->Services : none;
}

const GameServices& ServicesOf(const engine::Component& component) { return ServicesOf(component.Object().GetWorld()); }

const AdsServices& AdsServicesOf(const engine::Component& component)
{
    static const AdsServices none;
    GameContext* context = ContextOf(component.Object().GetWorld());
    return context != nullptr ? context->Ads : none;
}

}  // namespace oboro
