#include "structure/GameContext.h"

#include "structure/SingletonComponent.h"

namespace oboro {

GameContext& ContextOf(engine::World& world) { return world.ContextOr<GameContext>(); }

GameContext& ContextOf(const engine::Component& component) { return ContextOf(component.Object().GetWorld()); }

const GameServices& ServicesOf(engine::World& world) { return ContextOf(world).Services; }

const GameServices& ServicesOf(const engine::Component& component) { return ContextOf(component).Services; }

const AdsServices& AdsServicesOf(const engine::Component& component) { return ContextOf(component).Ads; }

DialogStack& DialogsOf(const engine::Component& component) { return ContextOf(component).Dialogs; }

engine::Component*& SingletonSlot(engine::World& world, std::type_index type)
{
    return ContextOf(world).Singletons[type];
}

}  // namespace oboro
