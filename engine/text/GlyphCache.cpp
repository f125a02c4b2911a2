#include "engine/text/GlyphCache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"

namespace engine {
namespace {

std::uint64_t GlyphKey(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant)
{
    return static_cast<std::uint64_t>(codePoint) | (static_cast<std::uint64_t>(pixelSize & 0xFFFF) << 21) |
           (static_cast<std::uint64_t>(weight) << 37) | (static_cast<std::uint64_t>(slant) << 38);
}

// The smallest rectangle holding every pixel with some coverage. The
// surface is ARGB8888, as SDL_ttf renders blended glyphs.
SDL_Rect InkBounds(SDL_Surface* surface)
{
    int left = surface->w, top = surface->h, right = 0, bottom = 0;
    for (int y = 0; y < surface->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            if ((row[x] >> 24) != 0) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    return right > left ? SDL_Rect{left, top, right - left, bottom - top} : SDL_Rect{0, 0, 0, 0};
}

Uint8 ToByte(float value) { return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

int ScreenPixelSize(int canvasPixelSize, float scale)
{
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(canvasPixelSize) * scale)));
}

GlyphCache::GlyphCache(SDL_Renderer* renderer, FontLibrary& fonts, std::size_t capacity)
    : _renderer(renderer), _fonts(fonts), _capacity(std::max<std::size_t>(capacity, 1))
{
}

GlyphCache::~GlyphCache() { Clear(); }

void GlyphCache::Clear()
{
    for (auto& [key, glyph] : _glyphs) {
        if (glyph.Texture) {
            SDL_DestroyTexture(glyph.Texture);
        }
    }
    _glyphs.clear();
}

CachedGlyph GlyphCache::Rasterise(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant)
{
    CachedGlyph glyph;
    TTF_Font* font = _fonts.Get(pixelSize, weight, slant);
    if (!font) {
        return glyph;
    }
    int minimumX = 0;
    if (TTF_GlyphMetrics32(font, codePoint, &minimumX, nullptr, nullptr, nullptr, nullptr) != 0) {
        return glyph;
    }
    // SDL_ttf returns null for a glyph with nothing to draw; that is a valid,
    // empty entry, not an error to retry.
    SDL_Surface* surface = TTF_RenderGlyph32_Blended(font, codePoint, SDL_Color{255, 255, 255, 255});
    if (surface && surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(surface);
        surface = converted;
    }
    if (!surface) {
        return glyph;
    }
    SDL_Rect ink = InkBounds(surface);
    if (ink.w > 0 && ink.h > 0) {
        // Blending cost grows with the texture's area, and the rendered
        // surface is a full line high: keep only the inked rectangle.
        SDL_Surface* cropped = SDL_CreateRGBSurfaceWithFormatFrom(
            static_cast<Uint8*>(surface->pixels) + ink.y * surface->pitch + ink.x * 4, ink.w, ink.h, 32,
            surface->pitch, SDL_PIXELFORMAT_ARGB8888);
        if (cropped) {
            glyph.Texture = SDL_CreateTextureFromSurface(_renderer, cropped);
            SDL_FreeSurface(cropped);
        }
        if (!glyph.Texture) {
            Log::Error(std::string("Cannot make a glyph texture: ") + SDL_GetError());
        }
    }
    SDL_FreeSurface(surface);
    if (!glyph.Texture) {
        return glyph;
    }
    SDL_SetTextureBlendMode(glyph.Texture, SDL_BLENDMODE_BLEND);
    glyph.Width = ink.w;
    glyph.Height = ink.h;
    // The rendered surface starts at the glyph's left bearing when that is
    // negative, and puts the baseline at the font's ascent from its top.
    glyph.OffsetX = std::min(0, minimumX) + ink.x;
    glyph.OffsetY = -TTF_FontAscent(font) + ink.y;
    return glyph;
}

const CachedGlyph& GlyphCache::Find(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant)
{
    std::uint64_t key = GlyphKey(codePoint, pixelSize, weight, slant);
    if (auto found = _glyphs.find(key); found != _glyphs.end()) {
        return found->second;
    }
    if (_glyphs.size() >= _capacity) {
        Clear();
    }
    return _glyphs.emplace(key, Rasterise(codePoint, pixelSize, weight, slant)).first->second;
}

void GlyphCache::Prepare(const TextLayout& layout, float scale)
{
    for (const PositionedGlyph& glyph : layout.Glyphs) {
        Find(glyph.CodePoint, ScreenPixelSize(glyph.PixelSize, scale), glyph.Weight, glyph.Slant);
    }
}

namespace {

// The cached glyph to draw, or null when it has no ink.
const CachedGlyph* FindDrawn(GlyphCache& cache, const PositionedGlyph& glyph, float scale)
{
    const CachedGlyph& cached =
        cache.Find(glyph.CodePoint, ScreenPixelSize(glyph.PixelSize, scale), glyph.Weight, glyph.Slant);
    return cached.Texture != nullptr ? &cached : nullptr;
}

}  // namespace

void DrawTextLayout(SDL_Renderer* renderer, GlyphCache& cache, const TextLayout& layout, Vector2 origin, float scale,
                    std::size_t visibleCount, std::span<const Color> perCharacterColors, float alpha)
{
    if (!renderer || alpha <= 0 || scale <= 0) {
        return;
    }
    for (const PositionedGlyph& glyph : layout.Glyphs) {
        if (glyph.VisibleIndex >= visibleCount) {
            break;  // Glyphs are in visible-index order.
        }
        const Color& color =
            glyph.VisibleIndex < perCharacterColors.size() ? perCharacterColors[glyph.VisibleIndex] : glyph.TextColor;
        Uint8 opacity = ToByte(color.A * alpha);
        const CachedGlyph* found = opacity == 0 ? nullptr : FindDrawn(cache, glyph, scale);
        if (found == nullptr) {
            continue;
        }
        const CachedGlyph& cached = *found;
        // The pen and the baseline are rounded separately from the bitmap's
        // offsets so that every glyph on a line shares one baseline row.
        SDL_Rect target{static_cast<int>(std::lround(origin.X + glyph.X * scale)) + cached.OffsetX,
                        static_cast<int>(std::lround(origin.Y + glyph.Baseline * scale)) + cached.OffsetY,
                        cached.Width, cached.Height};
        SDL_SetTextureColorMod(cached.Texture, ToByte(color.R), ToByte(color.G), ToByte(color.B));
        SDL_SetTextureAlphaMod(cached.Texture, opacity);
        SDL_RenderCopy(renderer, cached.Texture, nullptr, &target);
    }
}

void DrawTextLayout(SDL_Renderer* renderer, GlyphCache& cache, const TextLayout& layout, const Affine2D& toScreen,
                    std::size_t visibleCount, std::span<const Color> perCharacterColors, float alpha)
{
    if (toScreen.IsAxisAligned() && std::fabs(toScreen.A - toScreen.D) <= 1e-4f * toScreen.A) {
        DrawTextLayout(renderer, cache, layout, {toScreen.Tx, toScreen.Ty}, toScreen.A, visibleCount,
                       perCharacterColors, alpha);
        return;
    }
    float scale = toScreen.UniformScale();
    if (!renderer || alpha <= 0 || scale <= 0) {
        return;
    }
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    for (const PositionedGlyph& glyph : layout.Glyphs) {
        if (glyph.VisibleIndex >= visibleCount) {
            break;
        }
        const Color& color =
            glyph.VisibleIndex < perCharacterColors.size() ? perCharacterColors[glyph.VisibleIndex] : glyph.TextColor;
        Uint8 opacity = ToByte(color.A * alpha);
        const CachedGlyph* found = opacity == 0 ? nullptr : FindDrawn(cache, glyph, scale);
        if (found == nullptr) {
            continue;
        }
        const CachedGlyph& cached = *found;
        float left = glyph.X + static_cast<float>(cached.OffsetX) / scale;
        float top = glyph.Baseline + static_cast<float>(cached.OffsetY) / scale;
        float right = left + static_cast<float>(cached.Width) / scale;
        float bottom = top + static_cast<float>(cached.Height) / scale;
        SDL_Color tint{ToByte(color.R), ToByte(color.G), ToByte(color.B), opacity};
        const Vector2 corners[4] = {toScreen.Apply({left, top}), toScreen.Apply({right, top}),
                                    toScreen.Apply({right, bottom}), toScreen.Apply({left, bottom})};
        const SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        SDL_Vertex vertices[4];
        for (int i = 0; i < 4; ++i) {
            vertices[i] = SDL_Vertex{{corners[i].X, corners[i].Y}, tint, uv[i]};
        }
        SDL_SetTextureColorMod(cached.Texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(cached.Texture, 255);
        SDL_RenderGeometry(renderer, cached.Texture, vertices, 4, indices, 6);
    }
}

}  // namespace engine
