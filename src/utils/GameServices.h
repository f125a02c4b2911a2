#pragma once
// What the game's screens take from the program: the audio manager, the
// sprites and templates, the resource root, input, and the device services
// (screen capture, links, mail, share, the window mode).
//
// They are part of the GameContext the program hands its world
// (structure/GameContext.h) before the first scene loads, and which it clears
// before it destroys any of them; a component reaches them through its
// object's world (ServicesOf), a scene builder through its scene. Tests give
// their world a context of their own, usually with the recording services.
// A screen reads them when it is built or acts, never keeps them past its
// scene. Any of them may be missing (null or empty) in a test that does not
// need it; the helpers below then do nothing, and a world nobody gave a
// context has no services at all.

#include <functional>
#include <string>
#include <string_view>

#include "engine/scene/World.h"

namespace engine {
class AudioManager;
class SpriteCache;
class TemplateLibrary;
class ResourceRoot;
class InputSystem;
class ScreenCapture;
class UrlOpener;
class MailComposer;
class ShareFacility;
struct Sprite;
}  // namespace engine

namespace oboro {

struct GameServices {
    engine::AudioManager* Audio = nullptr;
    engine::SpriteCache* Sprites = nullptr;
    engine::TemplateLibrary* Templates = nullptr;
    const engine::ResourceRoot* Resources = nullptr;
    engine::InputSystem* Input = nullptr;
    engine::ScreenCapture* Capture = nullptr;
    engine::UrlOpener* Urls = nullptr;
    engine::MailComposer* Mail = nullptr;
    engine::ShareFacility* Share = nullptr;
    // Switches the window between full screen and a window (desktop only).
    std::function<void(bool fullScreen)> SetFullScreen;
    // Notes a moment of start-up for the program's --report ("title-drawn").
    std::function<void(const std::string& name)> NoteMilestone;

    // Plays a sound effect at volume rate 1, no delay, pitch 1, once. A sound
    // that cannot be played is logged as an error and the game goes on.
    void PlayEffect(std::string_view key) const;
    // The sprite of a resource path, or null (logged) when it cannot be
    // loaded or there is no sprite cache.
    const engine::Sprite* TryLoadSprite(std::string_view path) const;
    // Whether the key went down this frame (false without an input system).
    bool WasKeyPressed(int key) const;
    // Whether the key is down now (false without an input system).
    bool IsKeyHeld(int key) const;
};

// The services of the world `component` lives in (structure/GameContext.h).
const GameServices& ServicesOf(const engine::Component& component);
const GameServices& ServicesOf(engine::World& world);

}  // namespace oboro
