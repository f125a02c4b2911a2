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
    // Code point in bits 0 to 20, size in 21 to 36, weight in 37 and slant in 38, so the fields
    // stay apart.
    return static_cast<std::uint64_t>(codePoint) | (static_cast<std::uint64_t>(pixelSize & 0xFFFF) << 21) |
           (static_cast<std::uint64_t>(weight) << 37) | (static_cast<std::uint64_t>(slant) << 38);
}

// The smallest rectangle holding every pixel with some coverage. The
// surface is ARGB8888, as SDL_ttf renders blended glyphs.
SDL_Rect InkBounds(SDL_Surface* surface)
{
    // The bounds start inside out, and right and bottom are exclusive. A lone pixel at (3, 5)
    // gives {3, 5, 1, 1}; with no coverage at all right stays 0 and the result is an empty
    // rectangle.
    int left = surface->w, top = surface->h, right = 0, bottom = 0;
    for (int y = 0; y < surface->h; ++y) {
        // Pitch is in bytes and may exceed the width times four, so each row is found through it.
        const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            // The top byte of an ARGB8888 pixel is its alpha.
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

// Clamping first keeps the cast in range; 0.5 becomes 127.5 and rounds to 128.
Uint8 ToByte(float value) { return static_cast<Uint8>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

int ScreenPixelSize(int canvasPixelSize, float scale)
{
    // At least 1, because FontLibrary::Get refuses a size of 0: 24 at scale 1.5 gives 36, and 1 at
    // scale 0.2 still gives 1.
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(canvasPixelSize) * scale)));
}

GlyphCache::GlyphCache(SDL_Renderer* renderer, FontLibrary& fonts, std::size_t capacity, int pageSize)
    : _renderer(renderer), _fonts(fonts), _capacity(std::max<std::size_t>(capacity, 1)), _pageSize(std::max(64, pageSize))
{
}

// Doubles from 256 until the page covers the default size times the scale, stopping once it has
// reached four times the default. The one percent of slack avoids doubling for a hair: a target of
// 1030 becomes 1019.7, so 1024 is enough.
int GlyphCache::PageSizeFor(float scale)
{
    int size = 256;
    while (size < DefaultPageSize * 4 && static_cast<float>(size) < DefaultPageSize * scale * 0.99f) {
        size *= 2;
    }
    return size;
}

// Affects only pages made from now on. Existing ones keep their own Size, which is why packing and
// texture coordinates use page.Size.
void GlyphCache::SetPageSize(int pageSize) { _pageSize = std::max(64, pageSize); }

GlyphCache::~GlyphCache()
{
    // Clear draws what is still queued and destroys textures, so the renderer must still exist
    // when the cache goes.
    Clear();
    for (Page& page : _pages) {
        ReleasePage(page);
    }
}

std::size_t GlyphCache::PageCount() const
{
    // Released pages stay in the list as empty slots, because glyph entries refer to pages by
    // index; only slots with a texture count.
    return static_cast<std::size_t>(
        std::count_if(_pages.begin(), _pages.end(), [](const Page& page) { return page.Texture != nullptr; }));
}

std::size_t GlyphCache::Bytes() const
{
    std::size_t bytes = 0;
    for (const Page& page : _pages) {
        bytes += page.Texture != nullptr ? static_cast<std::size_t>(page.Width) * static_cast<std::size_t>(page.Height) * 4 : 0;
    }
    return bytes;
}

void GlyphCache::ReleasePage(Page& page)
{
    if (page.Texture != nullptr) {
        SDL_DestroyTexture(page.Texture);
    }
    page.Texture = nullptr;
    page.Width = 0;
    page.Height = 0;
    page.Shelves.clear();
    page.Bottom = 0;
    page.Glyphs = 0;
    page.Vertices.clear();
    page.Indices.clear();
}

void GlyphCache::Clear()
{
    Flush();
    _glyphs.clear();
    for (Page& page : _pages) {
        ReleasePage(page);
    }
}

// Releases pages last used before the given clock value; a page stamped exactly with it stays.
// References obtained from Find for glyphs on a released page are no longer valid.
std::size_t GlyphCache::ReleasePagesIdleSince(std::uint64_t clock)
{
    std::size_t released = 0;
    for (std::size_t index = 0; index < _pages.size(); ++index) {
        Page& page = _pages[index];
        if (page.Texture == nullptr || page.LastUse >= clock) {
            continue;
        }
        Flush();
        auto number = static_cast<std::uint32_t>(index);
        // Entries without a texture belong to no page, so they are kept whatever their Page number
        // says.
        std::erase_if(_glyphs, [number](const auto& entry) {
            return entry.second.Texture != nullptr && entry.second.Page == number;
        });
        ReleasePage(page);
        ++released;
    }
    return released;
}

void GlyphCache::EvictLeastRecentPage()
{
    // What is queued may use the page: draw it before the page goes.
    Flush();
    // Empty slots sort after live ones, so the minimum is the live page with the oldest stamp, or
    // an empty slot only when no page is live.
    auto victim = std::min_element(_pages.begin(), _pages.end(), [](const Page& a, const Page& b) {
        if ((a.Texture == nullptr) != (b.Texture == nullptr)) {
            return a.Texture != nullptr;  // live pages first
        }
        return a.LastUse < b.LastUse;
    });
    if (victim == _pages.end() || victim->Texture == nullptr) {
        return;
    }
    auto index = static_cast<std::uint32_t>(victim - _pages.begin());
    std::erase_if(_glyphs, [index](const auto& entry) {
        return entry.second.Texture != nullptr && entry.second.Page == index;
    });
    ReleasePage(*victim);
    ++_evictedPages;
}

bool GlyphCache::Allocate(int width, int height, std::uint32_t& pageIndex, int& x, int& y)
{
    // One pixel of clear border round every glyph, so filtering never
    // reaches a neighbour.
    int w = width + 1, h = height + 1;
    if (w > _pageSize || h > _pageSize) {
        return false;
    }
    // Shelves: rows of glyphs side by side. A glyph goes into the lowest
    // shelf it fits in with little height to spare; else the bottom shelf
    // of a page grows to it (by at most half), or a shelf of its height
    // opens below; else it goes into any shelf tall enough. So the few
    // larger glyphs of a name or a title do not make the text's shelves
    // taller, nor the text's small kana leave the tall shelves half empty.
    auto place = [&](std::size_t index, Shelf& shelf) {
        pageIndex = static_cast<std::uint32_t>(index);
        x = shelf.CursorX;
        y = shelf.Y;
        shelf.CursorX += w;
        ++_pages[index].Glyphs;
        return true;
    };
    // The lowest shelf with room across that is at least as tall as the
    // glyph and leaves at most `quarters` quarters of its height unused.
    auto lowestShelf = [&](int quarters) -> std::pair<std::size_t, Shelf*> {
        std::pair<std::size_t, Shelf*> best{0, nullptr};
        for (std::size_t i = 0; i < _pages.size(); ++i) {
            Page& page = _pages[i];
            for (Shelf& shelf : page.Shelves) {
                if (page.Texture != nullptr && shelf.Height >= h && (shelf.Height - h) * 4 <= shelf.Height * quarters &&
                    shelf.CursorX + w <= page.Width && (best.second == nullptr || shelf.Height < best.second->Height)) {
                    best = {i, &shelf};
                }
            }
        }
        return best;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (auto [index, shelf] = lowestShelf(1); shelf != nullptr) {
            return place(index, *shelf);
        }
        for (std::size_t i = 0; i < _pages.size(); ++i) {
            Page& page = _pages[i];
            if (page.Texture == nullptr) {
                continue;
            }
            if (!page.Shelves.empty()) {
                Shelf& last = page.Shelves.back();
                if (last.Height < h && last.Height * 2 >= h && last.CursorX + w <= page.Width && last.Y + h <= page.Height) {
                    page.Bottom = last.Y + h;
                    last.Height = h;
                    return place(i, last);
                }
            }
            if (page.Bottom + h <= page.Height) {
                page.Shelves.push_back({page.Bottom, h, 0});
                page.Bottom += h;
                return place(i, page.Shelves.back());
            }
        }
        if (auto [index, shelf] = lowestShelf(4); shelf != nullptr) {
            return place(index, *shelf);
        }
        // No room: a new page while there may be more, else free the oldest.
        auto free = std::find_if(_pages.begin(), _pages.end(), [](const Page& page) { return page.Texture == nullptr; });
        if (free == _pages.end() && _pages.size() < MaxPages) {
            _pages.emplace_back();
            free = _pages.end() - 1;
        }
        if (free == _pages.end()) {
            EvictLeastRecentPage();
            free = std::find_if(_pages.begin(), _pages.end(), [](const Page& page) { return page.Texture == nullptr; });
        }
        // Square while it is the only page; half as tall beside another,
        // unless the glyph needs more.
        const bool alone = PageCount() == 0;
        const int height = alone || h > _pageSize / 2 ? _pageSize : _pageSize / 2;
        free->Texture =
            SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, _pageSize, height);
        if (free->Texture == nullptr) {
            Log::Error(std::string("Cannot make a glyph atlas page: ") + SDL_GetError());
            return false;
        }
        free->Width = _pageSize;
        free->Height = height;
        // Cleared a band at a time: a page-sized buffer of zeros would be as
        // large as the page itself, for a moment.
        constexpr int band = 32;
        std::vector<std::uint32_t> clear(static_cast<std::size_t>(_pageSize) * band, 0);
        for (int top = 0; top < height; top += band) {
            SDL_Rect rows{0, top, _pageSize, std::min(band, height - top)};
            SDL_UpdateTexture(free->Texture, &rows, clear.data(), _pageSize * 4);
        }
        SDL_SetTextureBlendMode(free->Texture, SDL_BLENDMODE_BLEND);
        free->LastUse = ++_clock;
    }
    return false;
}

CachedGlyph GlyphCache::Rasterise(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant)
{
    CachedGlyph glyph;
    TTF_Font* font = _fonts.GetFor(codePoint, pixelSize, weight, slant);
    if (!font) {
        return glyph;
    }
    glyph.Missing = codePoint >= 0x20 && !TTF_GlyphIsProvided32(font, codePoint);
    glyph.FontGeneration = _fonts.Generation();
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
    // Only the inked rectangle goes into the atlas: the rendered surface is
    // a full line high.
    SDL_Rect ink = InkBounds(surface);
    std::uint32_t page = 0;
    int x = 0, y = 0;
    if (ink.w > 0 && ink.h > 0 && Allocate(ink.w, ink.h, page, x, y)) {
        SDL_Rect place{x, y, ink.w, ink.h};
        SDL_UpdateTexture(_pages[page].Texture, &place,
                          static_cast<Uint8*>(surface->pixels) + ink.y * surface->pitch + ink.x * 4, surface->pitch);
        glyph.Texture = _pages[page].Texture;
        glyph.Page = page;
        glyph.PageX = x;
        glyph.PageY = y;
        glyph.Width = ink.w;
        glyph.Height = ink.h;
        // The rendered surface starts at the glyph's left bearing when that is
        // negative, and puts the baseline at the font's ascent from its top.
        glyph.OffsetX = std::min(0, minimumX) + ink.x;
        glyph.OffsetY = -TTF_FontAscent(font) + ink.y;
    }
    SDL_FreeSurface(surface);
    return glyph;
}

const CachedGlyph& GlyphCache::Find(char32_t codePoint, int pixelSize, FontWeight weight, FontSlant slant)
{
    std::uint64_t key = GlyphKey(codePoint, pixelSize, weight, slant);
    if (auto found = _glyphs.find(key); found != _glyphs.end()) {
        if (found->second.Missing && _fonts.GainedGlyphsSince(found->second.FontGeneration, codePoint)) {
            // Laid out while its font was still on its way: its place in the
            // page stays used until the page goes.
            _glyphs.erase(found);
        } else {
            if (found->second.Texture != nullptr) {
                _pages[found->second.Page].LastUse = ++_clock;
            }
            return found->second;
        }
    }
    if (_glyphs.size() >= _capacity) {
        EvictLeastRecentPage();
        if (_glyphs.size() >= _capacity) {
            // Only inkless entries are left (they live in no page).
            Flush();
            _glyphs.clear();
        }
    }
    CachedGlyph glyph = Rasterise(codePoint, pixelSize, weight, slant);
    if (glyph.Texture != nullptr) {
        _pages[glyph.Page].LastUse = ++_clock;
    }
    return _glyphs.emplace(key, glyph).first->second;
}

void GlyphCache::Prepare(const TextLayout& layout, float scale)
{
    for (const PositionedGlyph& glyph : layout.Glyphs) {
        // Uses the same size rounding as drawing does; a different scale at draw time may ask for
        // other sizes and miss these entries.
        Find(glyph.CodePoint, ScreenPixelSize(glyph.PixelSize, scale), glyph.Weight, glyph.Slant);
    }
}

void GlyphCache::AddQuad(const CachedGlyph& glyph, const Vector2 (&corners)[4], SDL_Color color)
{
    Page& page = _pages[glyph.Page];
    auto width = static_cast<float>(page.Width), height = static_cast<float>(page.Height);
    float u0 = static_cast<float>(glyph.PageX) / width, v0 = static_cast<float>(glyph.PageY) / height;
    float u1 = static_cast<float>(glyph.PageX + glyph.Width) / width;
    float v1 = static_cast<float>(glyph.PageY + glyph.Height) / height;
    int first = static_cast<int>(page.Vertices.size());
    page.Vertices.push_back({{corners[0].X, corners[0].Y}, color, {u0, v0}});
    page.Vertices.push_back({{corners[1].X, corners[1].Y}, color, {u1, v0}});
    page.Vertices.push_back({{corners[2].X, corners[2].Y}, color, {u1, v1}});
    page.Vertices.push_back({{corners[3].X, corners[3].Y}, color, {u0, v1}});
    for (int index : {0, 1, 2, 0, 2, 3}) {
        page.Indices.push_back(first + index);
    }
}

// Draws in page order, not in the order of queuing, so where glyphs from different pages overlap,
// the later page is on top.
void GlyphCache::Flush()
{
    for (Page& page : _pages) {
        if (page.Vertices.empty()) {
            continue;
        }
        SDL_RenderGeometry(_renderer, page.Texture, page.Vertices.data(), static_cast<int>(page.Vertices.size()),
                           page.Indices.data(), static_cast<int>(page.Indices.size()));
        page.Vertices.clear();
        page.Indices.clear();
    }
}

namespace {

// The colour a glyph is drawn in, alpha applied.
SDL_Color GlyphColor(const PositionedGlyph& glyph, std::span<const Color> perCharacterColors, float alpha)
{
    // Characters beyond the end of the span keep the layout's own colour, so an empty span
    // overrides nothing.
    const Color& color =
        glyph.VisibleIndex < perCharacterColors.size() ? perCharacterColors[glyph.VisibleIndex] : glyph.TextColor;
    return {ToByte(color.R), ToByte(color.G), ToByte(color.B), ToByte(color.A * alpha)};
}

}  // namespace

void DrawTextLayout(SDL_Renderer* renderer, GlyphCache& cache, const TextLayout& layout, Vector2 origin, float scale,
                    std::size_t visibleCount, std::span<const Color> perCharacterColors, float alpha)
{
    DrawTextLayout(renderer, cache, layout, Affine2D::Translation(origin) * Affine2D::Scaling({scale, scale}),
                   visibleCount, perCharacterColors, alpha);
}

void DrawTextLayout(SDL_Renderer* renderer, GlyphCache& cache, const TextLayout& layout, const Affine2D& toScreen,
                    std::size_t visibleCount, std::span<const Color> perCharacterColors, float alpha)
{
    // Upright and evenly scaled: pen and baseline are rounded to whole
    // pixels, separately from the bitmap's offsets, so every glyph on a line
    // shares one baseline row and the bitmaps land pixel for pixel.
    bool upright = toScreen.IsAxisAligned() && std::fabs(toScreen.A - toScreen.D) <= 1e-4f * toScreen.A;
    // If A is negative the tolerance above is negative too, the test fails, and the layout takes
    // the general path.
    float scale = upright ? toScreen.A : toScreen.UniformScale();
    // Textures belong to the renderer that made them, so another renderer cannot draw this cache's
    // pages.
    if (!renderer || renderer != cache.Renderer() || alpha <= 0 || scale <= 0) {
        return;
    }
    for (const PositionedGlyph& glyph : layout.Glyphs) {
        if (glyph.VisibleIndex >= visibleCount) {
            break;  // Glyphs are in visible-index order.
        }
        SDL_Color color = GlyphColor(glyph, perCharacterColors, alpha);
        // Checked before Find, so invisible glyphs are neither rendered nor counted as a use of
        // their page.
        if (color.a == 0) {
            continue;
        }
        const CachedGlyph& cached =
            cache.Find(glyph.CodePoint, ScreenPixelSize(glyph.PixelSize, scale), glyph.Weight, glyph.Slant);
        if (!cached.Texture) {
            continue;
        }
        if (upright) {
            // A pen at 10.6 rounds to 11, and an offset of -2 then puts the left edge at 9.
            Vector2 pen = toScreen.Apply({glyph.X, glyph.Baseline});
            auto left = static_cast<float>(std::lround(pen.X) + cached.OffsetX);
            auto top = static_cast<float>(std::lround(pen.Y) + cached.OffsetY);
            auto right = left + static_cast<float>(cached.Width);
            auto bottom = top + static_cast<float>(cached.Height);
            cache.AddQuad(cached, {{left, top}, {right, top}, {right, bottom}, {left, bottom}}, color);
        } else {
            // The bitmap is measured in screen pixels, so its offsets and size are divided by the
            // scale to get layout units, which toScreen enlarges again: 30 pixels at scale 1.5 are
            // 20 units. No rounding to pixels happens on this path.
            float left = glyph.X + static_cast<float>(cached.OffsetX) / scale;
            float top = glyph.Baseline + static_cast<float>(cached.OffsetY) / scale;
            float right = left + static_cast<float>(cached.Width) / scale;
            float bottom = top + static_cast<float>(cached.Height) / scale;
            cache.AddQuad(cached,
                          {toScreen.Apply({left, top}), toScreen.Apply({right, top}), toScreen.Apply({right, bottom}),
                           toScreen.Apply({left, bottom})},
                          color);
        }
    }
    // Sends the text before returning, so whatever the caller draws next lands on top of it.
    cache.Flush();
}

}  // namespace engine
