#pragma once
// Blending pictures straight into a software target's pixels, for what SDL's
// software renderer draws with its generic blitter, one pixel at a time: a
// picture stretched, or tinted in colour or alpha (a portrait cross-fading
// at one and a half times its size costs SDL 10-16 ms a frame at
// 1080 x 1920). The pixels are the same as SDL's, bit for bit, four at a
// time in eight 16-bit lanes.
//
// SDL's blend (SDL_BLENDMODE_BLEND, an ARGB8888 source): each channel of
// the source modulated by the tint, c = c * tint / 255 (alpha by the tint's
// alpha), then premultiplied by that alpha, c = c * a / 255, and laid over
// the destination, d = c + d * (255 - a) / 255, alpha alike
// (d = a + d * (255 - a) / 255); every division truncates. An XRGB
// destination gets 0 in its unused byte. A stretched picture is sampled
// nearest, at source column (step / 2 + x * step) >> 16, step being
// (from.w << 16) / to.w, for the destination's column x counted from the
// left of `to` (rows alike), over
// the whole destination rectangle: the clip only cuts what is written, it
// never changes which pixels are sampled (SDL's own clipped stretch rounds
// a new source rectangle to the cut).

#include <cstdint>
#include <optional>
#include <vector>

#include <SDL_rect.h>

struct SDL_Surface;
struct SDL_Texture;

namespace engine {

// 32-bit pixels in memory, row by row: ARGB8888, or XRGB8888 (HasAlpha false).
struct PixelRows {
    std::uint32_t* Pixels = nullptr;
    // Bytes from one row to the next.
    int Pitch = 0;
    int Width = 0;
    int Height = 0;
    bool HasAlpha = true;
    std::uint32_t* Row(int y) const
    {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(Pixels) +
                                                static_cast<std::ptrdiff_t>(y) * Pitch);
    }
};

// A surface's pixels (it must not need locking), or nothing for a format
// other than ARGB8888 and XRGB8888.
std::optional<PixelRows> SurfaceRows(SDL_Surface* surface);
// The pixels of a streaming ARGB8888 texture, which must be one of SDL's
// software renderer (its own surface: no copy; a GPU renderer would hand
// out a staging copy); nothing for any other texture.
std::optional<PixelRows> TextureRows(SDL_Texture* texture);

struct Tint {
    std::uint8_t R = 255, G = 255, B = 255, A = 255;
    bool Colors() const { return R != 255 || G != 255 || B != 255; }
};

// `from` of `source` stretched over `to` and blended onto `target` with
// `tint`, within `clip` (and the target). `scratch` holds a sampled row.
void BlendPicture(const PixelRows& target, const SDL_Rect& clip, const PixelRows& source, const SDL_Rect& from,
                  const SDL_Rect& to, Tint tint, std::vector<std::uint32_t>& scratch);

// `width` pixels of `over` blended at `alpha` below 255 (its own alpha taken as opaque
// when `overHasAlpha` is false) onto `under`, written to `out` (which may be
// `over` or `under`); `outHasAlpha` false writes XRGB pixels.
void BlendRow(const std::uint32_t* over, const std::uint32_t* under, std::uint32_t* out, int width, std::uint8_t alpha,
              bool overHasAlpha, bool outHasAlpha);

}  // namespace engine
