/*
 * Supports tests in two ways. SoftwareCanvas renders into a memory surface, Pixels copies the
 * result out, and Ink and Brightest then search that copy, so it must be taken again after further
 * drawing. The string helpers turn a TextLayout back into readable text by mapping each glyph's
 * visible index to its bytes in the tag-free text.
 */
#pragma once
// Test helpers for text: the full system font, and a software renderer that
// draws into memory so tests can read pixels without a display.

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/RichTextMarkup.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/TextLayout.h"

namespace engine::testing {

// Pixel rectangle, inclusive of Left/Top, exclusive of Right/Bottom.
struct PixelBounds {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    // Also true for inverted bounds, which is how Ink reports that it found nothing.
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
};

// Owns the surface and the renderer drawing into it, and starts out cleared to opaque black.
class SoftwareCanvas {
public:
    SoftwareCanvas(int width, int height)
    {
        _surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        _renderer = _surface ? SDL_CreateSoftwareRenderer(_surface) : nullptr;
        Clear();
    }
    ~SoftwareCanvas()
    {
        // The renderer goes first because it draws into the surface.
        if (_renderer) SDL_DestroyRenderer(_renderer);
        if (_surface) SDL_FreeSurface(_surface);
    }
    // A copy would destroy the same surface and renderer twice.
    SoftwareCanvas(const SoftwareCanvas&) = delete;
    SoftwareCanvas& operator=(const SoftwareCanvas&) = delete;

    SDL_Renderer* Renderer() const { return _renderer; }
    int Width() const { return _surface->w; }
    int Height() const { return _surface->h; }

    // Ink treats black as background, so clearing to another colour makes the whole area count as
    // ink.
    void Clear(SDL_Color color = {0, 0, 0, 255})
    {
        SDL_SetRenderDrawColor(_renderer, color.r, color.g, color.b, color.a);
        SDL_RenderClear(_renderer);
    }

    // Reads back what has been drawn so far, as 0xAARRGGBB.
    std::vector<std::uint32_t> Pixels() const
    {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(Width() * Height()));
        // Rows are packed at four bytes per pixel with no padding, so pixel (x, y) is at y *
        // Width() + x.
        SDL_RenderReadPixels(_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), Width() * 4);
        return pixels;
    }

    // Bounds of every pixel whose colour differs from the background (black).
    PixelBounds Ink(const std::vector<std::uint32_t>& pixels, PixelBounds within) const
    {
        // Starts inside out, with left at the right edge and top at the bottom. The first lit
        // pixel pulls every side in: (3, 4) alone gives 3, 4, 4, 5. With none the bounds stay
        // inverted.
        PixelBounds ink{within.Right, within.Bottom, within.Left, within.Top};
        // The search is clipped to the canvas, so the bounds passed in may reach beyond it.
        for (int y = std::max(0, within.Top); y < std::min(Height(), within.Bottom); ++y) {
            for (int x = std::max(0, within.Left); x < std::min(Width(), within.Right); ++x) {
                // The mask drops alpha, which is set even on background pixels.
                if ((pixels[static_cast<std::size_t>(y * Width() + x)] & 0xFFFFFF) != 0) {
                    ink.Left = std::min(ink.Left, x);
                    ink.Top = std::min(ink.Top, y);
                    ink.Right = std::max(ink.Right, x + 1);
                    ink.Bottom = std::max(ink.Bottom, y + 1);
                }
            }
        }
        return ink;
    }
    PixelBounds Ink(const std::vector<std::uint32_t>& pixels) const { return Ink(pixels, {0, 0, Width(), Height()}); }

    // The brightest pixel inside the bounds (by the sum of its channels).
    SDL_Color Brightest(const std::vector<std::uint32_t>& pixels, PixelBounds within) const
    {
        std::uint32_t best = 0;
        // Below any real sum, so even a black pixel is taken. On a tie the first pixel in row
        // order wins, and an empty area gives black.
        int bestSum = -1;
        for (int y = std::max(0, within.Top); y < std::min(Height(), within.Bottom); ++y) {
            for (int x = std::max(0, within.Left); x < std::min(Width(), within.Right); ++x) {
                std::uint32_t pixel = pixels[static_cast<std::size_t>(y * Width() + x)];
                int sum = static_cast<int>(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF));
                if (sum > bestSum) {
                    bestSum = sum;
                    best = pixel;
                }
            }
        }
        // Each cast keeps the low eight bits after the shift, which picks out one channel; alpha
        // is always reported as opaque.
        return {static_cast<Uint8>(best >> 16), static_cast<Uint8>(best >> 8), static_cast<Uint8>(best), 255};
    }

private:
    SDL_Surface* _surface = nullptr;
    SDL_Renderer* _renderer = nullptr;
};

// The text of each line, from its first to its last glyph, spaces between
// included, read from the markup's visible characters.
inline std::vector<std::string> LineTexts(std::string_view markup, const TextLayout& layout)
{
    std::string plain = StripMarkup(markup);
    // Byte offset of each visible character, so a glyph's visible index can be used directly as
    // the subscript.
    std::vector<std::size_t> offsets;
    for (std::size_t offset = 0; offset < plain.size();) {
        offsets.push_back(offset);
        std::size_t length = 0;
        DecodeUtf8(plain, offset, length);
        offset += length;
    }
    // An end marker, so that last + 1 is valid for the final character too.
    offsets.push_back(plain.size());
    std::vector<std::string> lines;
    for (const TextLine& line : layout.Lines) {
        // A line without glyphs becomes an empty string, which Join shows as two separators in a
        // row.
        if (line.GlyphCount == 0) {
            lines.emplace_back();
            continue;
        }
        std::size_t first = layout.Glyphs[line.FirstGlyph].VisibleIndex;
        std::size_t last = layout.Glyphs[line.FirstGlyph + line.GlyphCount - 1].VisibleIndex;
        // Runs to the start of the character after the last glyph, so a multi-byte last character
        // is kept whole and trailing spaces are left out.
        lines.push_back(plain.substr(offsets[first], offsets[last + 1] - offsets[first]));
    }
    return lines;
}

inline std::string Join(const std::vector<std::string>& parts, std::string_view separator = "|")
{
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += separator;
        joined += parts[i];
    }
    return joined;
}

inline std::string Utf8(char32_t codePoint)
{
    std::string out;
    AppendUtf8(out, codePoint);
    return out;
}

// Joins the glyphs in order without line separators. Characters that draw nothing are absent, so
// "一 二" reads "一二".
inline std::string GlyphText(const TextLayout& layout)
{
    std::string text;
    for (const PositionedGlyph& glyph : layout.Glyphs) {
        text += Utf8(glyph.CodePoint);
    }
    return text;
}

}  // namespace engine::testing
