#pragma once
// A texture's blending and colour and alpha modulation, read and set as one.

#include <SDL_render.h>

namespace engine {

// By default: no blending, no modulation.
struct TextureModes {
    SDL_BlendMode Blend = SDL_BLENDMODE_NONE;
    Uint8 R = 255, G = 255, B = 255, A = 255;
    static TextureModes Of(SDL_Texture* texture)
    {
        TextureModes modes;
        SDL_GetTextureBlendMode(texture, &modes.Blend);
        SDL_GetTextureColorMod(texture, &modes.R, &modes.G, &modes.B);
        SDL_GetTextureAlphaMod(texture, &modes.A);
        return modes;
    }
    void ApplyTo(SDL_Texture* texture) const
    {
        SDL_SetTextureBlendMode(texture, Blend);
        SDL_SetTextureColorMod(texture, R, G, B);
        SDL_SetTextureAlphaMod(texture, A);
    }
};

}  // namespace engine
