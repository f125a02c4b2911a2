#pragma once
// Canvas groups composed as one picture.
//
// A fading CanvasGroup whose contents overlap must fade as one picture,
// not child by child. Between Begin and End the group's contents are drawn
// so that End can blend them back at the group's alpha over what lay
// there:
// - on a software target, straight onto the target, what lay under the
//   group's region kept aside (its memory's pages made at once: a card
//   fading in over the whole screen would otherwise fault in 8 MB in its
//   first frame) and blended back under the contents at the end; a group
//   just short of opaque is drawn as it is;
// - elsewhere, into an offscreen picture of the target's size that starts
//   as a copy of what lies behind (so blending it back is exact); drawing
//   is shifted to its origin meanwhile (SdlDrawing::Shift);
// - when no such picture can be made, the contents are drawn straight,
//   each at its alpha times the group's (FailedAlpha).
// One offscreen picture per nesting depth is kept from frame to frame.
//
// A group whose first item is a plain box under all the rest (a dialog's
// backdrop) can skip most of that: BlendBackdrop writes, away from what
// the rest touches, the box blended over what lies there at the group's
// alpha, the same pixels composing would give.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <SDL_rect.h>

#include "engine/core/Math.h"
#include "engine/render/PixelPages.h"
#include "engine/render/RenderTarget.h"

struct SDL_Texture;

namespace engine {

class SdlDrawing;

// A colour as bytes.
struct Rgba {
    std::uint8_t R = 0, G = 0, B = 0, A = 0;
};

class GroupCompositor {
public:
    GroupCompositor(RenderTarget& target, SdlDrawing& drawing)
        : _target(target)
        , _drawing(drawing)
    {
    }
    ~GroupCompositor() { Release(); }
    GroupCompositor(const GroupCompositor&) = delete;
    GroupCompositor& operator=(const GroupCompositor&) = delete;

    // Drawing goes where End can blend it back at `alpha` over `region`
    // (output pixels).
    void Begin(const SDL_Rect& region, float alpha);
    void End();
    // Inside a composition now.
    bool Composing() const { return !_composites.empty(); }
    // The alpha of the compositions in force that failed, which what they
    // hold takes instead.
    float FailedAlpha() const { return FailedAlpha(_composites.size()); }

    // Whether a group over `area` at `alpha` whose first item is a plain
    // box of `backdrop` can have the box blended straight (a software
    // target, outside any composition).
    bool CanBlendBackdrop(const SDL_Rect& area, std::uint8_t alpha, const Rgba& backdrop) const;
    // The box blended over `area` but `rest` (what the other items touch,
    // which are then composed over `rest` alone) at the group's `alpha`.
    void BlendBackdrop(const SDL_Rect& area, const SDL_Rect& rest, const Rgba& backdrop, std::uint8_t alpha);

    // The bytes of the offscreen pictures and what they keep aside.
    std::size_t Bytes() const;
    // Frees them; they are made again when next needed.
    void Release();

private:
    struct Layer {
        SDL_Texture* Texture = nullptr;
        PixelSize Size;
        // On a software target: what lay under the group's region.
        PixelPages Under{nullptr, {}};
        std::size_t UnderCapacity = 0;
    };
    struct Composite {
        SDL_Texture* Previous = nullptr;
        SDL_Rect Region{};
        Vector2 Shift;
        float Alpha = 1;
        // No offscreen picture could be made: the contents draw straight.
        bool Failed = false;
        // Drawn straight onto the software target, and blended over what
        // lay there (Layer::Under) at the end.
        bool Direct = false;
    };
    float FailedAlpha(std::size_t depth) const;

    RenderTarget& _target;
    SdlDrawing& _drawing;
    std::vector<Layer> _layers;
    std::vector<Composite> _composites;
    std::vector<std::uint32_t> _readback;
    // A row of a group's backdrop colour, or of its backdrop blended.
    std::vector<std::uint32_t> _backdropRow;
};

}  // namespace engine
