#pragma once
// Glyph textures for one renderer, and drawing a laid-out text with them.
//
// Every glyph is rasterised once, in white, at the pixel size it appears on
// screen (its canvas size times the draw scale), and kept as a texture keyed
// by (code point, pixel size, weight, slant). Colour and alpha are applied as
// texture modulation at draw time, so typing, per-character colours and
// fading a whole text cost no new rasterisation. Rasterising at screen size
// rather than scaling canvas-size bitmaps keeps small text sharp.
//
// The cache belongs to one SDL_Renderer and must be destroyed (or cleared)
// before it. It grows with the set of characters shown; when it exceeds its
// capacity it is emptied and refills from what is drawn next, which bounds
// memory when the window is resized through many scales.
//
// DrawTextLayout allocates nothing once the glyphs it needs are cached;
// Prepare rasterises them in advance (when the text changes) so the first
// frame of a new line costs no more than the others.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>

#include "engine/core/Math.h"
#include "engine/render/Affine2D.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/TextLayout.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

struct CachedGlyph {
    // Null for a glyph with no ink.
    SDL_Texture* Texture = nullptr;
    // Where the texture's top-left corner sits relative to the pen position
    // on the baseline, in screen pixels.
    int OffsetX = 0;
    int OffsetY = 0;
    int Width = 0;
    int Height = 0;
};

class GlyphCache {
public:
    static constexpr std::size_t DefaultCapacity = 4096;

    GlyphCache(SDL_Renderer* renderer, FontLibrary& fonts, std::size_t capacity = DefaultCapacity);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    const CachedGlyph& Find(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant);
    // Rasterises every glyph of the layout at the given draw scale.
    void Prepare(const TextLayout& layout, float scale);
    void Clear();
    std::size_t Count() const { return _glyphs.size(); }

    SDL_Renderer* Renderer() const { return _renderer; }

private:
    CachedGlyph Rasterise(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant);

    SDL_Renderer* _renderer;
    FontLibrary& _fonts;
    std::size_t _capacity;
    std::unordered_map<std::uint64_t, CachedGlyph> _glyphs;
};

// The pixel size a glyph is rasterised at when the canvas is drawn at `scale`.
int ScreenPixelSize(int canvasPixelSize, float scale);

// Draws the glyphs whose visible index is below `visibleCount`. `origin` is
// the screen position of the layout box's top-left corner; layout coordinates
// are multiplied by `scale`. A glyph whose visible index falls inside
// `perCharacterColors` takes that colour instead of its markup colour; every
// colour's alpha is multiplied by `alpha`.
void DrawTextLayout(SDL_Renderer* renderer, GlyphCache& cache, const TextLayout& layout, Vector2 origin, float scale,
                    std::size_t visibleCount, std::span<const Color> perCharacterColors = {}, float alpha = 1);
// The same through any map from layout coordinates to the screen: an upright
// uniform scale draws exactly as above; a turned, sheared or unevenly scaled
// text has its glyphs rasterised at the map's average scale and drawn as
// transformed quads.
void DrawTextLayout(SDL_Renderer* renderer, GlyphCache& cache, const TextLayout& layout, const Affine2D& toScreen,
                    std::size_t visibleCount, std::span<const Color> perCharacterColors = {}, float alpha = 1);

}  // namespace engine
