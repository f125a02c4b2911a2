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
// Releasing. ReleaseUnused frees the texture of every sprite that is not in
// the given set and was not loaded in the last `keepSeconds` of frame time;
// the application calls it after every scene unload with the sprites the
// loaded scenes' images show, so the pictures of a screen that has gone do
// not stay in memory. A released sprite stays a valid Sprite (pointers to
// it held anywhere stay good): its texture is made again by the next Load
// of its path, or when an image draws it (EnsureTexture), at the cost of a
// decode then. The ones loaded very recently are kept because a screen
// that is being built loads its pictures before it shows them.
//
// Refused and missing paths throw the resource root's errors, which name the
// path; a file that is there but cannot be decoded throws
// std::runtime_error naming the path and the decoder's reason.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/render/RenderTarget.h"
#include "engine/render/Sprite.h"

struct SDL_Renderer;

namespace engine {

class ResourceRoot;

class SpriteCache : public SpriteSource {
public:
    SpriteCache(const ResourceRoot& resources, SDL_Renderer* renderer);
    ~SpriteCache();
    SpriteCache(const SpriteCache&) = delete;
    SpriteCache& operator=(const SpriteCache&) = delete;

    const Sprite& Load(std::string_view path);
    // A sprite made from pixels (0xAARRGGBB) rather than a file, found by
    // Load under `path` from then on; such a sprite is never released. A path
    // already loaded keeps its first picture. Throws std::runtime_error when
    // the texture cannot be made.
    const Sprite& AddPicture(std::string path, const PixelBuffer& pixels);
    // Decodes a loaded sprite's file again, in place: every image showing it
    // shows the new picture at its next draw. False when the path was never
    // loaded; a file that no longer decodes throws as Load does and leaves
    // the old picture.
    bool Reload(std::string_view path);
    std::size_t Count() const { return _sprites.size(); }
    // Frees the textures of the sprites not in `inUse` and not loaded in the
    // last `keepSeconds`; returns how many were freed.
    std::size_t ReleaseUnused(const std::unordered_set<const Sprite*>& inUse, double keepSeconds = 1.0);
    // Sprites that hold a texture now, and its bytes (4 per pixel).
    std::size_t ResidentCount() const;
    std::size_t ResidentBytes() const;
    bool Restore(const Sprite& sprite) const override;
    SDL_Renderer* Renderer() const { return _renderer; }

private:
    struct Entry {
        std::unique_ptr<Sprite> Picture;
        double LoadedAt = 0;
        // Made from pixels: there is no file to make it again from.
        bool Generated = false;
    };
    Sprite Decode(std::string_view path) const;
    static double Now();

    const ResourceRoot& _resources;
    SDL_Renderer* _renderer;
    std::unordered_map<std::string, Entry> _sprites;
};

}  // namespace engine
