#include "engine/ui/FadeLayer.h"

#include <SDL_surface.h>

#include <cstring>
#include <system_error>

#include "engine/core/FrameLoop.h"

namespace engine {

FadeLayer::FadeLayer(FrameLoop& loop, Allocator allocate)
    : _loop(loop)
    , _allocate(allocate)
{
}

FadeLayer::~FadeLayer()
{
    if (_making.joinable()) {
        _making.join();
    }
}

bool FadeLayer::Prepare(const Image* cover, const SDL_Rect& area)
{
    std::size_t needed = static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h);
    if (_capacity < needed || _capacity > 2 * needed) {
        _pixels.reset();
        _capacity = 0;
        if (!_failed) {
            // Made off this thread; frames keep coming so the next one takes it.
            _makingCount = needed;
            try {
                _making = std::thread([this] { _made = _allocate(_makingCount); });
                _cover = nullptr;
                _valid = false;
                _loop.RequestRedraw();
                return false;
            } catch (const std::system_error&) {
                _failed = true;  // no thread to be had: made here, as below
            }
        }
        _pixels = _allocate(needed);
        _capacity = _pixels != nullptr ? needed : 0;
        // A failure stands for the one block after it only: the next one
        // is asked of the thread again.
        _failed = false;
    }
    _cover = _pixels != nullptr ? cover : nullptr;
    _area = area;
    _valid = false;
    return _pixels != nullptr;
}

void FadeLayer::TakePages()
{
    if (!_making.joinable()) {
        return;
    }
    _making.join();
    _failed = _made == nullptr;
    if (_failed) {
        return;
    }
    Release();
    _pixels = std::move(_made);
    _capacity = _makingCount;
}

void FadeLayer::Release()
{
    _pixels.reset();
    _capacity = 0;
    _area = {};
    _cover = nullptr;
    _valid = false;
    _restFrames = 0;
}

void FadeLayer::NoteUse(bool coverChanged)
{
    if (_pixels == nullptr) {
        return;
    }
    if (coverChanged) {
        _restFrames = 0;
    } else if (++_restFrames > RestFrames) {
        Release();
        return;
    }
    // Frames keep coming while the layer lives, so it is freed soon after
    // the fade is over even when nothing else moves.
    _loop.RequestRedraw();
}

void FadeLayer::Capture(SDL_Surface* surface, const SDL_Rect& area)
{
    for (int y = area.y; y < area.y + area.h; ++y) {
        std::uint32_t* into = _pixels.get() + static_cast<std::ptrdiff_t>(y - _area.y) * _area.w + (area.x - _area.x);
        std::memcpy(into, SurfaceRow(surface, area.x, y), static_cast<std::size_t>(area.w) * sizeof(std::uint32_t));
    }
}

void FadeLayer::WriteDarkened(SDL_Surface* surface, const Darkening& darkening) const
{
    for (int y = 0; y < _area.h; ++y) {
        darkening.Row(_pixels.get() + static_cast<std::ptrdiff_t>(y) * _area.w, SurfaceRow(surface, _area.x, _area.y + y),
                      _area.w);
    }
}

}  // namespace engine
