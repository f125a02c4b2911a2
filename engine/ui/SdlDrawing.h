#pragma once
// Drawing one display-list item into a render target with SDL.
//
// The renderer decides what to draw where; this draws it, from the item's
// values alone: it reads no widget. Each object is
// drawn through its frame: upright ones with SDL's rectangle copies at
// whole pixels, turned or sheared ones with SDL_RenderGeometry (a turn and
// a scale through SDL's own rotation on a target that keeps its picture,
// so the clip does not change what is drawn). Every call's pixels are
// independent of the clip, so a region drawn again matches the frame
// drawn whole: a picture drawn at another size and cut by the clip comes
// from a stretched copy (StretchedCopies.h).
//
// On a software target what SDL would blend one pixel at a time in C is
// blended here, straight into the target's pixels, with SDL's own
// arithmetic (engine/render/SoftwareBlend.h, Darkening.h): a picture
// stretched or tinted, a translucent plain box, and a fade's cover, which
// darkens what lies under it in place rather than being blended over it
// (SDL's colour-modulated blits, the other way to darken it, cost several
// times the blend they would replace).
//
// Inside a group's composition the drawing goes to an offscreen picture
// whose origin is the composed region's: Shift() moves output pixels there.

#include <cstdint>
#include <vector>

#include <SDL_rect.h>

#include "engine/render/Affine2D.h"
#include "engine/render/RenderTarget.h"
#include "engine/ui/DisplayList.h"
#include "engine/ui/PixelRects.h"
#include "engine/ui/StretchedCopies.h"

struct SDL_Texture;

namespace engine {

class GlyphCache;

class SdlDrawing {
public:
    SdlDrawing(RenderTarget& target, GlyphCache& glyphs);
    ~SdlDrawing();
    SdlDrawing(const SdlDrawing&) = delete;
    SdlDrawing& operator=(const SdlDrawing&) = delete;

    // Off: translucent plain boxes are filled by SDL and covers blended as
    // rectangles (tests compare).
    void SetMultipliesFades(bool multiplies) { _multipliesFades = multiplies; }
    // The drawn frame being drawn, which marks the stretched copies used.
    void SetFrame(std::uint64_t frame) { _frame = frame; }

    // The clip set on SDL (in the current target's pixels).
    const SDL_Rect& Clip() const { return _clip; }
    void SetClip(const SDL_Rect& clip);
    // SDL's clip was changed behind this (a new render target): the next
    // SetClip sets it whatever it is.
    void ForgetClip() { _clip = EmptyRect; }
    // Output pixels to the current target's (non-zero inside a composition).
    Vector2 Shift() const { return _shift; }
    void SetShift(Vector2 shift) { _shift = shift; }
    Affine2D Shifted(const Affine2D& map) const { return Affine2D::Translation(_shift) * map; }
    SDL_Rect Shifted(SDL_Rect rect) const;

    // The canvas's background colour (0xAARRGGBB) over `area`.
    void FillBackground(std::uint32_t color, const SDL_Rect& area);
    void DrawImage(const DisplayItem& item);
    void DrawCover(const DisplayItem& item);
    void DrawLabel(const DisplayItem& item);
    void DrawLight(const DisplayItem& item);
    // A cover's alpha as it darkens.
    static std::uint8_t CoverAlpha(const DisplayItem& item);

    StretchedCopies& Stretched() { return _stretched; }
    const StretchedCopies& Stretched() const { return _stretched; }
    // Frees the stretched copies and scratch rows; made again when needed.
    void ReleaseOffscreenPictures();

private:
    // A picture (or part `from` of it) copied onto `to`, through a
    // stretched copy where the clip cuts a picture drawn at another size.
    void DrawCopy(SDL_Texture* texture, const SDL_Rect& from, const SDL_Rect& to);
    // A picture blended straight into the software target's pixels
    // (SoftwareBlend.h) where SDL would blend it pixel by pixel; false
    // where SDL draws it.
    bool BlendOnSurface(SDL_Texture* texture, const SDL_Rect& from, const SDL_Rect& to, bool stretched);
    // A translucent plain rectangle blended straight into the software
    // target's pixels (as a fade's cover darkens them); false where SDL fills it.
    bool FillBlended(const SDL_Rect& rect, Color color);
    SDL_Texture* StretchedPart(SDL_Texture* texture, const SDL_Rect& from, const SDL_Rect& to, const SDL_Rect& part);
    // A textured (or, without texture, plain) quad over the frame's rectangle.
    void DrawQuad(SDL_Texture* texture, const Affine2D& toScreen, Vector2 size, Color color);
    void DrawSlices(const ImageItem& image, const Affine2D& toScreen, Vector2 size, Color color);
    // A turned picture through SDL's own rotation; false when the map is
    // not a turn and a scale.
    bool DrawTurned(SDL_Texture* texture, const Sprite& sprite, const Affine2D& toScreen, Vector2 size, Color color);
    SDL_Texture* GlowTexture();

    RenderTarget& _target;
    GlyphCache& _glyphs;
    StretchedCopies _stretched;
    bool _multipliesFades = true;
    std::uint64_t _frame = 0;
    SDL_Rect _clip{};
    Vector2 _shift;
    // A row of a stretched picture, sampled.
    std::vector<std::uint32_t> _blendRow;
    SDL_Texture* _glow = nullptr;
};

}  // namespace engine
