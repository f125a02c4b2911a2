#include "engine/render/FrameCapture.h"

#include <algorithm>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"

namespace engine {

void CropToCanvas(PixelBuffer& buffer, const CanvasViewport& viewport)
{
    int left = std::clamp(viewport.Left(), 0, buffer.Size.Width);
    int top = std::clamp(viewport.Top(), 0, buffer.Size.Height);
    // Clamping from left and top upwards keeps the size from going negative and every read inside
    // the buffer, even for a viewport that lies partly outside.
    int right = std::clamp(viewport.Right(), left, buffer.Size.Width);
    int bottom = std::clamp(viewport.Bottom(), top, buffer.Size.Height);
    if (left == 0 && top == 0 && right == buffer.Size.Width && bottom == buffer.Size.Height) {
        return;
    }
    PixelSize cropped{right - left, bottom - top};
    // Rows move towards the front only, so the copy can work in place.
    for (int y = 0; y < cropped.Height; ++y) {
        // Reads with the old row width and writes with the new one. For a buffer 100 wide cropped
        // to columns 10 to 90, row 1 moves from index 110 to index 80.
        const std::uint32_t* from = buffer.Pixels.data() + static_cast<std::size_t>(y + top) * buffer.Size.Width + left;
        std::copy(from, from + cropped.Width, buffer.Pixels.data() + static_cast<std::size_t>(y) * cropped.Width);
    }
    buffer.Pixels.resize(static_cast<std::size_t>(cropped.Width) * cropped.Height);
    buffer.Size = cropped;
}

FrameCapture::FrameCapture(std::filesystem::path folder, RenderTarget& target, FrameLoop& loop)
    : ScreenCapture(std::move(folder))
    , _target(target)
    , _loop(loop)
{
}

void FrameCapture::OnCaptureRequested(const std::filesystem::path& file)
{
    if (std::any_of(_pending.begin(), _pending.end(), [&](const Request& request) { return request.File == file; })) {
        return;
    }
    _pending.push_back({file, _loop.Time().FrameCount});
    _loop.RequestRedraw();
}

bool FrameCapture::IsDue(std::uint64_t frame) const
{
    // Strictly less: a request made in frame 5 is not due in frame 5, but in frame 6.
    return std::any_of(_pending.begin(), _pending.end(),
                       [frame](const Request& request) { return request.RequestedFrame < frame; });
}

void FrameCapture::CaptureDrawn(std::uint64_t frame)
{
    if (!IsDue(frame)) {
        return;
    }
    bool haveFrame = _target.ReadPixels(_buffer);
    if (haveFrame) {
        CropToCanvas(_buffer, _target.Viewport());
    }
    auto due = std::stable_partition(_pending.begin(), _pending.end(),
                                     [frame](const Request& request) { return request.RequestedFrame >= frame; });
    for (auto request = due; request != _pending.end(); ++request) {
        if (!haveFrame) {
            ReportFailure(request->File, "the frame could not be read");
            continue;
        }
        try {
            SavePng(_buffer, request->File);
            ReportWritten(request->File);
            Log::Info("Screen captured to " + request->File.string());
        } catch (const std::exception& error) {
            ReportFailure(request->File, error.what());
        }
    }
    _pending.erase(due, _pending.end());
}

}  // namespace engine
