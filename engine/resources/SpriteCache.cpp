#include "engine/resources/SpriteCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <stdexcept>

#include "engine/storage/ResourceRoot.h"

namespace engine {

namespace {

bool IsOpaque(SDL_Surface* surface)
{
    if (!SDL_ISPIXELFORMAT_ALPHA(surface->format->format) && surface->format->palette == nullptr) {
        return true;
    }
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (converted == nullptr) {
        return false;
    }
    bool opaque = true;
    for (int y = 0; y < converted->h && opaque; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(converted->pixels) +
                                                          static_cast<std::ptrdiff_t>(y) * converted->pitch);
        for (int x = 0; x < converted->w; ++x) {
            if ((row[x] >> 24) != 0xFF) {
                opaque = false;
                break;
            }
        }
    }
    SDL_FreeSurface(converted);
    return opaque;
}

}  // namespace

SpriteCache::SpriteCache(const ResourceRoot& resources, SDL_Renderer* renderer)
    : _resources(resources)
    , _renderer(renderer)
{
}

SpriteCache::~SpriteCache()
{
    for (auto& [path, sprite] : _sprites) {
        SDL_DestroyTexture(sprite->Texture);
    }
}

Sprite SpriteCache::Decode(std::string_view path) const
{
    std::filesystem::path file = _resources.Resolve(path, ResourceKind::Sprite);
    SDL_Surface* surface = IMG_Load(file.string().c_str());
    if (surface == nullptr) {
        throw std::runtime_error("The sprite \"" + std::string(path) + "\" cannot be decoded: " + IMG_GetError());
    }
    bool opaque = IsOpaque(surface);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(_renderer, surface);
    int width = surface->w;
    int height = surface->h;
    SDL_FreeSurface(surface);
    if (texture == nullptr) {
        throw std::runtime_error("The sprite \"" + std::string(path) + "\" cannot be made a texture: " + SDL_GetError());
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    return Sprite{std::string(path), texture, width, height, opaque};
}

const Sprite& SpriteCache::Load(std::string_view path)
{
    if (auto found = _sprites.find(std::string(path)); found != _sprites.end()) {
        return *found->second;
    }
    auto sprite = std::make_unique<Sprite>(Decode(path));
    const Sprite& added = *sprite;
    _sprites.emplace(std::string(path), std::move(sprite));
    return added;
}

bool SpriteCache::Reload(std::string_view path)
{
    auto found = _sprites.find(std::string(path));
    if (found == _sprites.end()) {
        return false;
    }
    Sprite fresh = Decode(path);
    SDL_DestroyTexture(found->second->Texture);
    *found->second = std::move(fresh);
    return true;
}

}  // namespace engine
