#include "engine/resources/SpriteCache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <stdexcept>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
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
    for (auto& [path, entry] : _sprites) {
        SDL_DestroyTexture(entry.Picture->Texture);
    }
}

double SpriteCache::Now()
{
    FrameLoop* loop = FrameLoop::TryCurrent();
    return loop != nullptr ? loop->Time().UnscaledTime : 0;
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
    return Sprite{std::string(path), texture, width, height, opaque, this};
}

const Sprite& SpriteCache::Load(std::string_view path)
{
    if (auto found = _sprites.find(std::string(path)); found != _sprites.end()) {
        found->second.LoadedAt = Now();
        if (found->second.Picture->Texture == nullptr) {
            // Released since: decoded again, into the same sprite.
            *found->second.Picture = Decode(path);
        }
        return *found->second.Picture;
    }
    auto sprite = std::make_unique<Sprite>(Decode(path));
    const Sprite& added = *sprite;
    _sprites.emplace(std::string(path), Entry{std::move(sprite), Now()});
    return added;
}

const Sprite& SpriteCache::AddPicture(std::string path, const PixelBuffer& pixels)
{
    if (auto found = _sprites.find(path); found != _sprites.end()) {
        return *found->second.Picture;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(pixels.Pixels.data()), pixels.Size.Width, pixels.Size.Height, 32,
        pixels.Size.Width * 4, SDL_PIXELFORMAT_ARGB8888);
    SDL_Texture* texture = surface != nullptr ? SDL_CreateTextureFromSurface(_renderer, surface) : nullptr;
    bool opaque = surface != nullptr && IsOpaque(surface);
    SDL_FreeSurface(surface);
    if (texture == nullptr) {
        throw std::runtime_error("The picture \"" + path + "\" cannot be made a texture: " + SDL_GetError());
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    auto sprite = std::make_unique<Sprite>(Sprite{path, texture, pixels.Size.Width, pixels.Size.Height, opaque, this});
    const Sprite& added = *sprite;
    _sprites.emplace(std::move(path), Entry{std::move(sprite), Now(), true});
    return added;
}

bool SpriteCache::Reload(std::string_view path)
{
    auto found = _sprites.find(std::string(path));
    if (found == _sprites.end() || found->second.Generated) {
        return false;
    }
    Sprite fresh = Decode(path);
    SDL_DestroyTexture(found->second.Picture->Texture);
    *found->second.Picture = std::move(fresh);
    return true;
}

bool SpriteCache::Restore(const Sprite& sprite) const
{
    auto found = _sprites.find(sprite.Path);
    if (found == _sprites.end() || found->second.Picture.get() != &sprite) {
        return false;
    }
    try {
        *found->second.Picture = Decode(sprite.Path);
    } catch (const std::exception& error) {
        // The file went away since it was first loaded: the image draws as
        // a plain rectangle, and the reason is in the log once per attempt.
        Log::Error(error.what());
        return false;
    }
    return true;
}

std::size_t SpriteCache::ReleaseUnused(const std::unordered_set<const Sprite*>& inUse, double keepSeconds)
{
    double now = Now();
    std::size_t released = 0;
    for (auto& [path, entry] : _sprites) {
        Sprite& sprite = *entry.Picture;
        if (entry.Generated || sprite.Texture == nullptr || inUse.contains(&sprite) ||
            now - entry.LoadedAt < keepSeconds) {
            continue;
        }
        SDL_DestroyTexture(sprite.Texture);
        sprite.Texture = nullptr;
        ++released;
    }
    return released;
}

std::size_t SpriteCache::ResidentCount() const
{
    std::size_t count = 0;
    for (const auto& [path, entry] : _sprites) {
        count += entry.Picture->Texture != nullptr ? 1 : 0;
    }
    return count;
}

std::size_t SpriteCache::ResidentBytes() const
{
    std::size_t bytes = 0;
    for (const auto& [path, entry] : _sprites) {
        if (entry.Picture->Texture != nullptr) {
            bytes += static_cast<std::size_t>(entry.Picture->Width) * static_cast<std::size_t>(entry.Picture->Height) * 4;
        }
    }
    return bytes;
}

}  // namespace engine
