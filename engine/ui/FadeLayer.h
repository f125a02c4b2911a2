#pragma once
// The undarkened picture under a fading full-canvas cover.
//
// While a black cover over the whole canvas fades, the renderer keeps what
// lies under it, undarkened, in a layer of the cover's size: each frame
// the layer is brought up to date only where something under the cover
// changed, and the canvas is written from it darkened in one pass
// (UiRenderer.h tells the whole frame).
//
// The layer's memory (8 MB at 1080 x 1920) is made with its pages on a
// thread of its own: a fresh block that size costs milliseconds to fault
// in even in one call. It is asked for in a fade's first frame, which is
// drawn without a layer, and taken at the start of the next drawn frame.
// When no thread can be started, or the thread could not make the block,
// the next block is made in the frame; the one after that is asked of the
// thread again.
// The layer is freed after FadeLayer::RestFrames frames asked to draw in
// which its cover did not change; frames keep coming while it lives, so
// it goes soon after the fade even when nothing else moves.

#include <cstddef>
#include <cstdint>
#include <thread>

#include <SDL_rect.h>

#include "engine/render/Darkening.h"
#include "engine/render/PixelPages.h"

struct SDL_Surface;

namespace engine {

class FrameLoop;
class Image;

class FadeLayer {
public:
    // How the layer's memory is had (tests make it fail).
    using Allocator = PixelPages (*)(std::size_t count);
    // Frames asked to draw in which the cover did not change, after which
    // the layer is freed (half a second at 60 frames a second).
    static constexpr int RestFrames = 30;

    explicit FadeLayer(FrameLoop& loop, Allocator allocate = AllocatePixelPages);
    ~FadeLayer();
    FadeLayer(const FadeLayer&) = delete;
    FadeLayer& operator=(const FadeLayer&) = delete;

    // At the start of every drawn frame: the memory asked for in the frame
    // before becomes the layer's (not yet holding anything).
    void TakePages();
    // Makes the layer lie under `cover` over `area` (output pixels), holding
    // nothing yet; false when it cannot be had this frame (its memory is on
    // its way, or could not be made): the frame is drawn without it.
    bool Prepare(const Image* cover, const SDL_Rect& area);
    // It holds what the last drawn frame drew under `cover` over `area`.
    bool Holds(const Image* cover, const SDL_Rect& area) const
    {
        return _valid && _cover == cover && SDL_RectEquals(&_area, &area) == SDL_TRUE;
    }
    // It has memory and lies under `cover` (which is then listed at every
    // alpha, so a fade that turns at clear keeps it).
    bool LiesUnder(const Image* cover) const { return _pixels != nullptr && _cover == cover; }
    // Whether what the frame drew under the cover was kept in it.
    void SetHoldsFrame(bool holds) { _valid = holds; }
    // Counts the frames the layer rests, and frees it after enough.
    void NoteUse(bool coverChanged);
    void Release();

    // Copies `area` (inside Area()) of the surface into the layer.
    void Capture(SDL_Surface* surface, const SDL_Rect& area);
    // Writes the surface over Area() from the layer, darkened.
    void WriteDarkened(SDL_Surface* surface, const Darkening& darkening) const;

    const SDL_Rect& Area() const { return _area; }
    std::size_t Bytes() const { return _capacity * sizeof(std::uint32_t); }

private:
    FrameLoop& _loop;
    Allocator _allocate;
    PixelPages _pixels{nullptr, {}};
    std::size_t _capacity = 0;
    // The output pixels it holds (the cover's bounds), row by row.
    SDL_Rect _area{};
    const Image* _cover = nullptr;
    bool _valid = false;
    // Frames asked to draw since the cover last changed.
    int _restFrames = 0;

    // The memory being made on its thread, taken by TakePages.
    std::thread _making;
    std::size_t _makingCount = 0;
    PixelPages _made{nullptr, {}};
    // The last block asked of the thread could not be made (or no thread
    // could be started): the next is made in the frame.
    bool _failed = false;
};

}  // namespace engine
