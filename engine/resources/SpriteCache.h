#pragma once
// Sprites: pictures from the resource root as textures of one renderer.
//
// A sprite is named like every resource, by its path without extension
// ("Backgrounds/Shrine", "Items/Halo"); the file is a PNG or a JPEG
// (ResourceKind::Sprite decides the order). The first Load of a path
// decodes the file with SDL_image and uploads it as a texture of the cache's
// renderer; later loads of the same path return the same sprite. Sprites
// live as long as the cache, which must be destroyed before its renderer and
// after every object that shows one of its sprites (the application owns
// the cache and destroys the world first).
//
// Refused and missing paths throw the resource root's errors, which name the
// path; a file that is there but cannot be decoded throws
// std::runtime_error naming the path and the decoder's reason.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/render/Sprite.h"

struct SDL_Renderer;

namespace engine {

class ResourceRoot;

class SpriteCache {
public:
    SpriteCache(const ResourceRoot& resources, SDL_Renderer* renderer);
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    const Sprite& Load(std::string_view path);
    // Decodes a loaded sprite's file again, in place: every image showing it
    // shows the new picture at its next draw. False when the path was never
    // loaded; a file that no longer decodes throws as Load does and leaves
    // the old picture.
    bool Reload(std::string_view path);
    std::size_t Count() const { return _sprites.size(); }
    SDL_Renderer* Renderer() const { return _renderer; }

private:
    Sprite Decode(std::string_view path) const;

    const ResourceRoot& _resources;
    SDL_Renderer* _renderer;
    std::unordered_map<std::string, std::unique_ptr<Sprite>> _sprites;
};

}  // namespace engine
