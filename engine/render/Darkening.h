#pragma once
// Darkening pixels in place, or blending a plain colour over them, with the
// arithmetic of SDL's software renderer, bit for bit: what a fade's black
// cover and a translucent plain box (the text window) do to what lies
// under them, without SDL's one-pixel-at-a-time blend.

#include <cstdint>
#include <cstring>
#include <optional>

#include <SDL_endian.h>
#include <SDL_pixels.h>
#include <SDL_rect.h>
#include <SDL_surface.h>

namespace engine {

// Blending a colour (black, by default) at `alpha` over pixels of a 32-bit
// surface the way SDL's software renderer fills a blended rectangle
// (SDL_BlendFillRect: each channel times 255 - alpha, divided by 255 and
// truncated, plus the colour's channel times alpha, divided likewise; alpha,
// where the format has it, gains `alpha`; the unused byte of an XRGB pixel
// is zeroed), so the result is the same as the rectangle's, bit for bit.
class Darkening {
public:
    // Null for a surface whose format this does not know (which then takes
    // the rectangle).
    static std::optional<Darkening> For(const SDL_Surface* surface, Uint8 alpha, Uint8 red = 0, Uint8 green = 0,
                                        Uint8 blue = 0)
    {
        if (surface == nullptr || surface->format->BytesPerPixel != 4 || SDL_MUSTLOCK(surface)) {
            return std::nullopt;
        }
        Uint32 format = surface->format->format;
        bool withAlpha = format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_ABGR8888;
        bool withoutAlpha = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_BGR888;
        if (!withAlpha && !withoutAlpha) {
            return std::nullopt;
        }
        Darkening darkening;
        darkening._keep = 255u - alpha;
        auto premultiplied = [alpha](Uint8 channel) { return std::uint32_t{channel} * alpha / 255; };
        bool redFirst = format == SDL_PIXELFORMAT_ABGR8888 || format == SDL_PIXELFORMAT_BGR888;
        darkening._add = (withAlpha ? std::uint32_t{alpha} << 24 : 0) |
                         (premultiplied(redFirst ? blue : red) << 16) | (premultiplied(green) << 8) |
                         premultiplied(redFirst ? red : blue);
        darkening._keepAlpha = withAlpha ? 0xFF00FF00u : 0x0000FF00u;
        return darkening;
    }

    // `width` pixels of `from` darkened into `to`: the same pixels, or
    // ones that do not overlap them.
    void Row(const std::uint32_t* from, std::uint32_t* to, int width) const
    {
        int x = 0;
#if defined(__GNUC__) && SDL_BYTEORDER == SDL_LIL_ENDIAN
        // Four pixels at a time as eight 16-bit lanes, each a channel pair
        // (blue and green, red and alpha) split into its low and high bytes.
        using Lanes = std::uint16_t __attribute__((vector_size(16)));
        const Lanes keep = Lanes{} + static_cast<std::uint16_t>(_keep);
        const Lanes highMask = Lanes{0xFF00, static_cast<std::uint16_t>(_keepAlpha >> 16), 0xFF00,
                                     static_cast<std::uint16_t>(_keepAlpha >> 16), 0xFF00,
                                     static_cast<std::uint16_t>(_keepAlpha >> 16), 0xFF00,
                                     static_cast<std::uint16_t>(_keepAlpha >> 16)};
        const auto addLow = static_cast<std::uint16_t>(_add & 0xFFFF);
        const auto addHigh = static_cast<std::uint16_t>(_add >> 16);
        const Lanes add = Lanes{addLow, addHigh, addLow, addHigh, addLow, addHigh, addLow, addHigh};
        auto divide = [](Lanes lanes) { return (lanes + 1 + (lanes >> 8)) >> 8; };
        for (; x + 4 <= width; x += 4) {
            Lanes lanes;
            std::memcpy(&lanes, from + x, sizeof lanes);
            Lanes low = divide((lanes & 0xFF) * keep);
            Lanes high = divide((lanes >> 8) * keep);
            lanes = (low | ((high << 8) & highMask)) + add;
            std::memcpy(to + x, &lanes, sizeof lanes);
        }
#endif
        for (; x < width; ++x) {
            to[x] = Pixel(from[x]);
        }
    }

private:
    // Two channels at a time in 16-bit lanes: x / 255 for x = c * keep is
    // exactly (x + 1 + (x >> 8)) >> 8, and no lane carries into the next.
    std::uint32_t Pixel(std::uint32_t p) const
    {
        const std::uint32_t keep = _keep, add = _add, keepAlpha = _keepAlpha;
        auto divide = [](std::uint32_t lanes) {
            return ((lanes + 0x00010001u + ((lanes >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        };
        std::uint32_t redBlue = divide((p & 0x00FF00FFu) * keep);
        std::uint32_t alphaGreen = (divide(((p >> 8) & 0x00FF00FFu) * keep) << 8) & keepAlpha;
        return (redBlue | alphaGreen) + add;
    }

    std::uint32_t _keep = 255, _add = 0, _keepAlpha = 0;
};

inline std::uint32_t* SurfaceRow(SDL_Surface* surface, int x, int y)
{
    return reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                            static_cast<std::ptrdiff_t>(y) * surface->pitch) +
           x;
}

// Darkens an area of the surface in place (or blends a colour over it);
// false for a format Darkening does not know.
inline bool DarkenArea(SDL_Surface* surface, const SDL_Rect& area, Uint8 alpha, Uint8 red = 0, Uint8 green = 0,
                       Uint8 blue = 0)
{
    std::optional<Darkening> darkening = Darkening::For(surface, alpha, red, green, blue);
    if (!darkening) {
        return false;
    }
    for (int y = area.y; y < area.y + area.h; ++y) {
        std::uint32_t* row = SurfaceRow(surface, area.x, y);
        darkening->Row(row, row, area.w);
    }
    return true;
}

}  // namespace engine
