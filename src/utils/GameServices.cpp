#include "utils/GameServices.h"

#include <exception>
#include <string>

#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "engine/resources/SpriteCache.h"
#include "engine/ui/InputSystem.h"

namespace oboro {

GameContext* ContextOf(const engine::World& world) { return dynamic_cast<GameContext*>(world.Context()); }

const GameServices& ServicesOf(const engine::World& world)
{
    static const GameServices none;
    GameContext* context = ContextOf(world);
    return context != nullptr ? context->Services : none;
}

const GameServices& ServicesOf(const engine::Component& component) { return ServicesOf(component.Object().GetWorld()); }

void GameServices::PlayEffect(std::string_view key) const
{
    if (Audio == nullptr) {
        return;
    }
    try {
        Audio->PlayEffect(key, {});
    } catch (const std::exception& error) {
        engine::Log::Error("Sound effect \"" + std::string(key) + "\" cannot be played: " + error.what());
    }
}

const engine::Sprite* GameServices::TryLoadSprite(std::string_view path) const
{
    if (Sprites == nullptr) {
        return nullptr;
    }
    try {
        return &Sprites->Load(path);
    } catch (const std::exception& error) {
        engine::Log::Error("Picture \"" + std::string(path) + "\" cannot be loaded: " + error.what());
        return nullptr;
    }
}

bool GameServices::WasKeyPressed(int key) const
{
    return Input != nullptr && Input->WasKeyPressed(static_cast<SDL_Keycode>(key));
}

}  // namespace oboro
