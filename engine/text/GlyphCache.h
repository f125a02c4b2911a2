#pragma once
// Glyphs for one renderer in atlas pages, and drawing a laid-out text with
// them in batches.
//
// Every glyph is rasterised once, in white, at the pixel size it appears on
// screen (its canvas size times the draw scale), and copied into an atlas
// page: a texture filled shelf by shelf (rows of glyphs, each as tall as
// the glyphs it was made for: a title's larger glyphs get shelves of their
// own rather than making the text's taller). The first page is square; the
// pages made while it is there are half as tall, since a story's characters
// mostly overflow one page by a little (at 1080 x 1920 a second square page
// would be 4 MB for a few hundred glyphs). A glyph is keyed
// by (code point, pixel size, weight, slant), and drawn from the font that
// has the character (FontLibrary::GetFor). Colour and alpha go into the
// vertices at draw time, so typing, per-character colours and fading a
// whole text cost no new rasterisation. Rasterising at screen size rather
// than scaling canvas-size bitmaps keeps small text sharp.
//
// Drawing collects a quad per glyph into one vertex batch per page and
// hands each batch to SDL_RenderGeometry once, at the end of the text, so a
// screen of text is a handful of calls however many glyphs it has (the
// software renderer turns the upright quads back into plain copies).
//
// The cache belongs to one SDL_Renderer and must be destroyed (or cleared)
// before it. It grows with the set of characters shown, up to `capacity`
// glyphs and MaxPages pages. When either is reached it frees the page used
// least recently — the others, and so most of what is on screen, stay — and
// refills from what is drawn next; pending batches are drawn first, so a
// text that outgrows the cache still draws whole. That bounds memory when
// the window is resized through many scales. Pages are sized to the scale
// the canvas is drawn at (PageSizeFor; SetPageSize applies to the pages made
// after it), since the glyphs are: a 540 x 960 window needs a quarter of the
// room a 1080 x 1920 one does.
//
// DrawTextLayout allocates nothing once the glyphs it needs are cached and
// its batches have grown to the largest text; Prepare rasterises them in
// advance (when the text changes) so the first frame of a new line costs no
// more than the others.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include <SDL_render.h>

#include "engine/core/Math.h"
#include "engine/render/Affine2D.h"
#include "engine/text/FontLibrary.h"
#include "engine/text/TextLayout.h"

namespace engine {

struct CachedGlyph {
    // The atlas page, or null for a glyph with no ink.
    SDL_Texture* Texture = nullptr;
    // Where the texture's top-left corner sits relative to the pen position
    // on the baseline, in screen pixels.
    int OffsetX = 0;
    int OffsetY = 0;
    int Width = 0;
    int Height = 0;
    // The glyph's place in its page, in pixels.
    int PageX = 0;
    int PageY = 0;
    std::uint32_t Page = 0;
    // No font had the character (its missing-glyph box is drawn); it is
    // drawn again once the fonts gain glyphs after FontGeneration.
    bool Missing = false;
    std::uint32_t FontGeneration = 0;
};

class GlyphCache {
public:
    static constexpr std::size_t DefaultCapacity = 4096;
    static constexpr int DefaultPageSize = 1024;
    static constexpr std::size_t MaxPages = 4;
    // The page size for a canvas drawn at `scale`: DefaultPageSize at the
    // canvas's own size, a power of two, at least 256.
    static int PageSizeFor(float scale);

    GlyphCache(SDL_Renderer* renderer, FontLibrary& fonts, std::size_t capacity = DefaultCapacity,
               int pageSize = DefaultPageSize);
    ~GlyphCache();
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    const CachedGlyph& Find(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant);
    // Rasterises every glyph of the layout at the given draw scale.
    void Prepare(const TextLayout& layout, float scale);
    void Clear();
    std::size_t Count() const { return _glyphs.size(); }
    std::size_t PageCount() const;
    // Bytes of the pages there are (4 per pixel).
    std::size_t Bytes() const;
    // Pages freed to make room since the cache was made.
    std::size_t EvictedPages() const { return _evictedPages; }
    // A count that moves on with every glyph looked up; pages none of whose
    // glyphs were looked up since a given count are idle.
    std::uint64_t Clock() const { return _clock; }
    // Frees the pages no glyph was drawn from since `clock` (the characters
    // of a chapter long read); returns how many.
    std::size_t ReleasePagesIdleSince(std::uint64_t clock);

    SDL_Renderer* Renderer() const { return _renderer; }
    // The size of the pages made from now on (those made stay as they are).
    void SetPageSize(int pageSize);
    int PageSize() const { return _pageSize; }

    // Batching: a quad of a cached glyph (corners clockwise from the top
    // left, in screen pixels) joins its page's batch; Flush draws them all.
    void AddQuad(const CachedGlyph& glyph, const Vector2 (&corners)[4], SDL_Color color);
    void Flush();

private:
    struct Shelf {
        int Y = 0;
        int Height = 0;
        int CursorX = 0;
    };
    struct Page {
        SDL_Texture* Texture = nullptr;
        int Width = 0;
        int Height = 0;
        std::vector<Shelf> Shelves;
        // Where the next shelf opens.
        int Bottom = 0;
        std::uint64_t LastUse = 0;
        std::size_t Glyphs = 0;
        std::vector<SDL_Vertex> Vertices;
        std::vector<int> Indices;
    };

    CachedGlyph Rasterise(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant);
    // A free place of the given size, making a page or freeing one if needed.
    bool Allocate(int width, int height, std::uint32_t& page, int& x, int& y);
    void EvictLeastRecentPage();
    void ReleasePage(Page& page);

    SDL_Renderer* _renderer;
    FontLibrary& _fonts;
    std::size_t _capacity;
    int _pageSize;
    std::unordered_map<std::uint64_t, CachedGlyph> _glyphs;
    std::vector<Page> _pages;
    std::uint64_t _clock = 0;
    std::size_t _evictedPages = 0;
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
