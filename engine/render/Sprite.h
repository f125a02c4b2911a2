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
//
// The texture may also be smaller than the picture: a cache keeps each
// picture at the scale it is drawn (a 1080 x 1920 background in a 540 x 960
// window is a 540 x 960 texture). Width and Height stay the picture's own
// size, in which images are laid out; drawing code takes its source
// rectangles in texture pixels (TexturePixelWidth/Height) and tells the
// source the scale it draws at (NoteDrawnScale), so that a texture drawn
// larger than it is gets made again larger.

#include <string>

struct SDL_Texture;

namespace engine {

struct Sprite;

// What made a sprite, and can make its texture again.
class SpriteSource {
public:
    virtual ~SpriteSource() = default;
    // Makes the released texture of `sprite` again; false when it cannot.
    // (Not const: a source makes textures and keeps what it learns.)
    virtual bool Restore(const Sprite& sprite) = 0;
    // An image draws `sprite` at `scale` output pixels per picture pixel,
    // more than its texture holds.
    virtual void NoteDrawnScale(const Sprite& sprite, float scale)
    {
        (void)sprite;
        (void)scale;
    }
    // Whether the texture of `sprite`, not there now, is being made off the
    // frame thread and will be there in a few frames (a Restore now would
    // wait for it).
    virtual bool IsPending(const Sprite& sprite) const
    {
        (void)sprite;
        return false;
    }
    // Starts making the released texture of `sprite` off the frame thread
    // (pending until it is there); nothing where that cannot be done.
    virtual void Prepare(const Sprite& sprite) { (void)sprite; }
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
    SpriteSource* Source = nullptr;
    // The texture's size when it is smaller than the picture (0: the same).
    int TextureWidth = 0;
    int TextureHeight = 0;

    int TexturePixelWidth() const { return TextureWidth > 0 ? TextureWidth : Width; }
    int TexturePixelHeight() const { return TextureHeight > 0 ? TextureHeight : Height; }
    // Texture pixels per picture pixel (the smaller of the two axes').
    float TextureScale() const
    {
        if (Width <= 0 || Height <= 0) {
            return 1;
        }
        float across = static_cast<float>(TexturePixelWidth()) / static_cast<float>(Width);
        float down = static_cast<float>(TexturePixelHeight()) / static_cast<float>(Height);
        return across < down ? across : down;
    }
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
