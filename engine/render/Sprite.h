#pragma once
// A picture uploaded as a texture of one renderer, as images draw it.
//
// Sprites are made and owned by a cache (engine/resources/SpriteCache.h),
// which loads them from the resource root; the interface only draws them, so
// this type sits below both.
//
// A sprite's texture may be released while the sprite itself stays (the
// cache frees the textures no loaded scene shows after a scene unload, and
// a full-screen picture is 8 MB): Texture is then null, and the sprite's
// source makes it again on request. Drawing code calls EnsureTexture, never
// reads Texture alone.

#include <string>

struct SDL_Texture;

namespace engine {

struct Sprite;

// What made a sprite, and can make its texture again.
class SpriteSource {
public:
    virtual ~SpriteSource() = default;
    // Makes the released texture of `sprite` again; false when it cannot.
    virtual bool Restore(const Sprite& sprite) const = 0;
};

struct Sprite {
    std::string Path;
    SDL_Texture* Texture = nullptr;
    int Width = 0;
    int Height = 0;
    // Every pixel fully opaque: drawn without blending when untinted in
    // alpha, which the software renderer does several times faster.
    bool IsOpaque = false;
    // The cache that owns the sprite, or null for one made by hand.
    const SpriteSource* Source = nullptr;
};

// The sprite's texture, made again first if it was released; null when
// there is none.
inline SDL_Texture* EnsureTexture(const Sprite& sprite)
{
    if (sprite.Texture == nullptr && sprite.Source != nullptr) {
        sprite.Source->Restore(sprite);
    }
    return sprite.Texture;
}

}  // namespace engine
