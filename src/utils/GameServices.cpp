#include "utils/GameServices.h"

#include <exception>
#include <string>

#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "engine/resources/SpriteCache.h"
#include "engine/ui/InputSystem.h"

namespace oboro {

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

bool GameServices::IsKeyHeld(int key) const
{
    return Input != nullptr && Input->IsKeyHeld(static_cast<SDL_Keycode>(key));
}

}  // namespace oboro
