#pragma once
// Screen capture from a render target: the device implementation of
// engine/platform/ScreenCapture.h.
//
// A request made in frame N is served by the first frame drawn after it,
// N + 1 at the earliest: the request asks for a redraw, the UI renderer sees
// IsDue(frame) and draws even if nothing else changed, then calls
// CaptureDrawn before presenting, which reads the pixels back and writes
// each queued file atomically. A name already queued is queued once. The
// picture is the canvas only: the letterbox bands of a window whose shape
// is not the canvas's are cut off.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/platform/ScreenCapture.h"
#include "engine/render/RenderTarget.h"

namespace engine {

// Cuts the buffer down to the canvas's area on the target.
void CropToCanvas(PixelBuffer& buffer, const CanvasViewport& viewport);

class FrameCapture final : public ScreenCapture {
public:
    // `loop` runs the frames the captures are taken from.
    FrameCapture(std::filesystem::path folder, RenderTarget& target, FrameLoop& loop);

    // Whether a capture waits for the frame being drawn.
    bool IsDue(std::uint64_t frame) const;
    // Writes the captures due at `frame` from what the target holds now.
    // A file that cannot be written is logged and dropped.
    void CaptureDrawn(std::uint64_t frame);
    std::size_t PendingCount() const { return _pending.size(); }

private:
    struct Request {
        std::filesystem::path File;
        std::uint64_t RequestedFrame;
    };
    void OnCaptureRequested(const std::filesystem::path& file) override;

    RenderTarget& _target;
    FrameLoop& _loop;
    std::vector<Request> _pending;
    PixelBuffer _buffer;
};

}  // namespace engine
