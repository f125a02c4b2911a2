#include "engine/render/SoftwareBlend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace engine {

std::optional<PixelRows> SurfaceRows(SDL_Surface* surface)
{
    if (surface == nullptr || surface->pixels == nullptr || SDL_MUSTLOCK(surface) || surface->format->BytesPerPixel != 4) {
        return std::nullopt;
    }
    Uint32 format = surface->format->format;
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) {
        return std::nullopt;
    }
    return PixelRows{static_cast<std::uint32_t*>(surface->pixels), surface->pitch, surface->w, surface->h,
                     format == SDL_PIXELFORMAT_ARGB8888};
}

std::optional<PixelRows> TextureRows(SDL_Texture* texture)
{
    Uint32 format = 0;
    int access = 0, width = 0, height = 0;
    if (texture == nullptr || SDL_QueryTexture(texture, &format, &access, &width, &height) != 0 ||
        access != SDL_TEXTUREACCESS_STREAMING || format != SDL_PIXELFORMAT_ARGB8888) {
        return std::nullopt;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        return std::nullopt;
    }
    // The software renderer hands out its surface's own pixels and does
    // nothing on unlocking: they stay valid while the texture does.
    SDL_UnlockTexture(texture);
    return PixelRows{static_cast<std::uint32_t*>(pixels), pitch, width, height, true};
}

namespace {

// x / 255, truncated, for x up to 255 * 255: (x + 1 + (x >> 8)) >> 8.
inline std::uint32_t Div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

template <bool Colors, bool OverAlpha, bool OutAlpha>
inline std::uint32_t BlendPixel(std::uint32_t s, std::uint32_t d, Tint tint)
{
    std::uint32_t a = OverAlpha ? s >> 24 : 255;
    std::uint32_t r = (s >> 16) & 0xFF, g = (s >> 8) & 0xFF, b = s & 0xFF;
    if constexpr (Colors) {
        r = Div255(r * tint.R);
        g = Div255(g * tint.G);
        b = Div255(b * tint.B);
    }
    a = Div255(a * tint.A);
    r = Div255(r * a);
    g = Div255(g * a);
    b = Div255(b * a);
    std::uint32_t keep = 255 - a;
    std::uint32_t outR = r + Div255(((d >> 16) & 0xFF) * keep);
    std::uint32_t outG = g + Div255(((d >> 8) & 0xFF) * keep);
    std::uint32_t outB = b + Div255((d & 0xFF) * keep);
    std::uint32_t outA = OutAlpha ? a + Div255((d >> 24) * keep) : 0;
    return (outA << 24) | (outR << 16) | (outG << 8) | outB;
}

template <bool Colors, bool OverAlpha, bool OutAlpha>
void BlendPixels(const std::uint32_t* over, const std::uint32_t* under, std::uint32_t* out, int width, Tint tint)
{
    int x = 0;
#if defined(__GNUC__) && SDL_BYTEORDER == SDL_LIL_ENDIAN
    // Four pixels at a time. As eight 16-bit lanes a pixel is two lanes,
    // (blue, green) and (red, alpha); each is split into its low bytes
    // (blue, red) and its high ones (green, alpha), so that a product of
    // two bytes fits its lane.
    using Lanes = std::uint16_t __attribute__((vector_size(16)));
    using Quads = std::uint32_t __attribute__((vector_size(16)));
    auto divide = [](Lanes lanes) { return (lanes + 1 + (lanes >> 8)) >> 8; };
    auto divideQuads = [](Quads quads) { return (quads + 1 + (quads >> 8)) >> 8; };
    auto asLanes = [](Quads quads) {
        Lanes lanes;
        std::memcpy(&lanes, &quads, sizeof lanes);
        return lanes;
    };
    auto asQuads = [](Lanes lanes) {
        Quads quads;
        std::memcpy(&quads, &lanes, sizeof quads);
        return quads;
    };
    // The tint of the low bytes (blue, red) and of the high ones (green, and
    // none for alpha, which the alpha lane's own arithmetic takes).
    const Lanes tintLow = {tint.B, tint.R, tint.B, tint.R, tint.B, tint.R, tint.B, tint.R};
    const Lanes tintHigh = {tint.G, 255, tint.G, 255, tint.G, 255, tint.G, 255};
    const Lanes colorLanes = {0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0, 0xFFFF, 0};
    const Quads tintAlpha = Quads{} + tint.A;
    for (; x + 4 <= width; x += 4) {
        Quads s, d;
        std::memcpy(&s, over + x, sizeof s);
        std::memcpy(&d, under + x, sizeof d);
        Quads a = OverAlpha ? s >> 24 : Quads{} + 255;
        a = divideQuads(a * tintAlpha);
        // The alpha in both lanes of its pixel, and what is kept of the destination.
        auto alpha = asLanes(a | (a << 16));
        Lanes keep = 255 - alpha;
        auto source = asLanes(s);
        Lanes low = source & 0xFF;
        Lanes high = source >> 8;
        if constexpr (Colors) {
            low = divide(low * tintLow);
            high = divide(high * tintHigh);
        }
        low = divide(low * alpha);
        high = (divide(high * alpha) & colorLanes) | (alpha & ~colorLanes);
        auto destination = asLanes(d);
        low += divide((destination & 0xFF) * keep);
        high += divide((destination >> 8) * keep);
        if constexpr (!OutAlpha) {
            high &= colorLanes;
        }
        auto result = asQuads(low | (high << 8));
        std::memcpy(out + x, &result, sizeof result);
    }
#endif
    for (; x < width; ++x) {
        out[x] = BlendPixel<Colors, OverAlpha, OutAlpha>(over[x], under[x], tint);
    }
}

using RowBlender = void (*)(const std::uint32_t*, const std::uint32_t*, std::uint32_t*, int, Tint);

RowBlender ChooseBlender(bool colors, bool overAlpha, bool outAlpha)
{
    static constexpr RowBlender blenders[8] = {
        BlendPixels<false, false, false>, BlendPixels<false, false, true>, BlendPixels<false, true, false>,
        BlendPixels<false, true, true>,   BlendPixels<true, false, false>, BlendPixels<true, false, true>,
        BlendPixels<true, true, false>,   BlendPixels<true, true, true>,
    };
    return blenders[(colors ? 4 : 0) + (overAlpha ? 2 : 0) + (outAlpha ? 1 : 0)];
}

}  // namespace

void BlendRow(const std::uint32_t* over, const std::uint32_t* under, std::uint32_t* out, int width, std::uint8_t alpha,
              bool overHasAlpha, bool outHasAlpha)
{
    Tint tint;
    tint.A = alpha;
    ChooseBlender(false, overHasAlpha, outHasAlpha)(over, under, out, width, tint);
}

void BlendPicture(const PixelRows& target, const SDL_Rect& clip, const PixelRows& source, const SDL_Rect& from,
                  const SDL_Rect& to, Tint tint, std::vector<std::uint32_t>& scratch)
{
    if (to.w <= 0 || to.h <= 0 || from.w <= 0 || from.h <= 0 || tint.A == 0) {
        return;
    }
    SDL_Rect bounds{0, 0, target.Width, target.Height};
    SDL_Rect area;
    if (SDL_IntersectRect(&to, &clip, &area) != SDL_TRUE || SDL_IntersectRect(&area, &bounds, &area) != SDL_TRUE) {
        return;
    }
    RowBlender blend = ChooseBlender(tint.Colors(), source.HasAlpha, target.HasAlpha);
    bool stretched = from.w != to.w || from.h != to.h;
    if (!stretched) {
        for (int y = area.y; y < area.y + area.h; ++y) {
            const std::uint32_t* row = source.Row(from.y + (y - to.y)) + from.x + (area.x - to.x);
            std::uint32_t* into = target.Row(y) + area.x;
            blend(row, into, into, area.w, tint);
        }
        return;
    }
    // Nearest sampling in 16.16 steps over the whole of `to`, from the
    // middle of the first step.
    const std::int64_t stepX = (static_cast<std::int64_t>(from.w) << 16) / to.w;
    const std::int64_t stepY = (static_cast<std::int64_t>(from.h) << 16) / to.h;
    scratch.resize(static_cast<std::size_t>(area.w));
    int sampledRow = -1;
    for (int y = area.y; y < area.y + area.h; ++y) {
        int sourceY = from.y + static_cast<int>((stepY / 2 + static_cast<std::int64_t>(y - to.y) * stepY) >> 16);
        if (sourceY != sampledRow) {
            // Rows drawn larger than they are sample the same source row
            // again: gathered once.
            const std::uint32_t* row = source.Row(sourceY) + from.x;
            std::int64_t position = stepX / 2 + static_cast<std::int64_t>(area.x - to.x) * stepX;
            for (int x = 0; x < area.w; ++x, position += stepX) {
                scratch[static_cast<std::size_t>(x)] = row[position >> 16];
            }
            sampledRow = sourceY;
        }
        std::uint32_t* into = target.Row(y) + area.x;
        blend(scratch.data(), into, into, area.w, tint);
    }
}

}  // namespace engine
