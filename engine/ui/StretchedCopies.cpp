#include "engine/ui/StretchedCopies.h"

#include <SDL_render.h>

#include <algorithm>
#include <cstdint>

#include "engine/render/TextureModes.h"

namespace engine {

void* StretchedCopies::StampOf(SDL_Texture* texture)
{
    // One count for every cache, so no two hand out the same stamp.
    static std::uint64_t stamps = 0;
    void* stamp = SDL_GetTextureUserData(texture);
    if (stamp == nullptr) {
        stamp = reinterpret_cast<void*>(static_cast<std::uintptr_t>(++stamps));
        SDL_SetTextureUserData(texture, stamp);
    }
    return stamp;
}

SDL_Texture* StretchedCopies::Find(SDL_Texture* texture, const SDL_Rect& from, PixelSize size, const SDL_Rect& part,
                                   std::uint64_t frame)
{
    void* stamp = StampOf(texture);
    for (Copy& copy : _copies) {
        if (copy.Source == texture && copy.Stamp == stamp && SDL_RectEquals(&copy.From, &from) == SDL_TRUE &&
            copy.Size == size && SDL_RectEquals(&copy.Part, &part) == SDL_TRUE) {
            copy.LastUse = frame;
            return copy.Texture;
        }
    }
    return nullptr;
}

SDL_Texture* StretchedCopies::Make(SDL_Texture* texture, const SDL_Rect& from, PixelSize size, const SDL_Rect& part,
                                   std::uint64_t frame)
{
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
    SDL_Texture* made = SDL_CreateTexture(_renderer, format, SDL_TEXTUREACCESS_TARGET, part.w, part.h);
    if (made == nullptr) {
        return nullptr;
    }
    SDL_Texture* previousTarget = SDL_GetRenderTarget(_renderer);
    TextureModes modes = TextureModes::Of(texture);
    SDL_SetRenderTarget(_renderer, made);
    SDL_RenderSetClipRect(_renderer, nullptr);
    TextureModes{}.ApplyTo(texture);
    // The whole picture placed so that `part` lands on the copy: SDL
    // stretches a copy reaching past its target's edges whole, then cuts it.
    SDL_Rect placed{-part.x, -part.y, size.Width, size.Height};
    SDL_RenderCopy(_renderer, texture, &from, &placed);
    modes.ApplyTo(texture);
    SDL_SetRenderTarget(_renderer, previousTarget);
    std::size_t bytes = static_cast<std::size_t>(part.w) * static_cast<std::size_t>(part.h) * 4;
    _copies.push_back({texture, StampOf(texture), from, size, part, made, frame, bytes});
    _bytes += bytes;
    return made;
}

void StretchedCopies::Release(std::size_t index)
{
    SDL_DestroyTexture(_copies[index].Texture);
    _bytes -= _copies[index].Bytes;
    _copies.erase(_copies.begin() + static_cast<std::ptrdiff_t>(index));
}

void StretchedCopies::ReleaseStale(std::uint64_t frame)
{
    for (std::size_t i = _copies.size(); i-- > 0;) {
        if (_copies[i].LastUse + KeepFrames < frame) {
            Release(i);
        }
    }
    while (_bytes > BudgetBytes && !_copies.empty()) {
        auto oldest = std::min_element(_copies.begin(), _copies.end(),
                                       [](const Copy& a, const Copy& b) { return a.LastUse < b.LastUse; });
        Release(static_cast<std::size_t>(oldest - _copies.begin()));
    }
}

void StretchedCopies::Clear()
{
    for (Copy& copy : _copies) {
        SDL_DestroyTexture(copy.Texture);
    }
    _copies.clear();
    _bytes = 0;
}

}  // namespace engine
