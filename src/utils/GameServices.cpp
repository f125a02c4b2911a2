/*
 * Holds the one set of services that the game's screens reach through free functions.
 * UseGameServices replaces the whole set, so a field left out of the new one becomes null or
 * empty. The helpers look their service up on each call, and PlayEffect and TryLoadSprite turn a
 * std::exception into a logged error.
 */
#include "utils/GameServices.h"

#include <exception>
#include <string>

#include "engine/audio/AudioManager.h"
#include "engine/core/Log.h"
#include "engine/resources/SpriteCache.h"
#include "engine/ui/InputSystem.h"

namespace oboro {
namespace {

GameServices& Services()
{
    static GameServices services;
    return services;
}

}  // namespace

void UseGameServices(GameServices services) { Services() = std::move(services); }

const GameServices& CurrentGameServices() { return Services(); }

void PlayEffect(std::string_view key)
{
    engine::AudioManager* audio = Services().Audio;
    if (audio == nullptr) {
        return;
    }
    try {
        audio->PlayEffect(key, {});
    } catch (const std::exception& error) {
        engine::Log::Error("Sound effect \"" + std::string(key) + "\" cannot be played: " + error.what());
    }
}

const engine::Sprite* TryLoadSprite(std::string_view path)
{
    engine::SpriteCache* sprites = Services().Sprites;
    if (sprites == nullptr) {
        return nullptr;
    }
    try {
        // Load returns a reference, so this pointer refers to a sprite the caller does not own and
        // must not delete.
        return &sprites->Load(path);
    } catch (const std::exception& error) {
        engine::Log::Error("Picture \"" + std::string(path) + "\" cannot be loaded: " + error.what());
        return nullptr;
    }
}

bool WasKeyPressed(int key)
{
    engine::InputSystem* input = Services().Input;
    return input != nullptr && input->WasKeyPressed(static_cast<SDL_Keycode>(key));
}

}  // namespace oboro
