#pragma once
// A picture uploaded as a texture of one renderer, as images draw it.
//
// Sprites are made and owned by a cache (engine/resources/SpriteCache.h),
// which loads them from the resource root; the interface only draws them, so
// this type sits below both.

#include <string>

struct SDL_Texture;

namespace engine {

struct Sprite {
    std::string Path;
    SDL_Texture* Texture = nullptr;
    int Width = 0;
    int Height = 0;
    // Every pixel fully opaque: drawn without blending when untinted in
    // alpha, which the software renderer does several times faster.
    bool IsOpaque = false;
};

}  // namespace engine
