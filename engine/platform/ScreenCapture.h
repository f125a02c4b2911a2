#pragma once
// Capturing the screen to a PNG file in the persistent data folder.
//
// A capture is asked for by file name; the picture appears in the persistent
// data folder under that name a frame later, as on a phone, where the frame
// has to be drawn before it can be read back. Whoever asks watches for the
// file (or for the path RequestCapture returns) to appear.
//
// The name must be a plain file name ending in ".png": no folders, nothing
// starting with '.', no backslash or control character, valid UTF-8, at
// most 200 bytes. Any other name is refused with std::invalid_argument
// before anything is queued, whatever the implementation.
//
// The renderer provides the real implementation: OnCaptureRequested queues
// the path, and after the next frame is drawn the implementation reads the
// pixels back and writes the PNG with WriteFileAtomically (Files.h), so the
// file appears complete or not at all and a watcher never reads half a
// picture. A request for a name that is already queued replaces nothing and
// produces one file. RecordingScreenCapture keeps the requests for tests and
// writes a 1 x 1 picture at EndFrame, so code waiting for the file can be
// tested without a renderer.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Throws std::invalid_argument naming the file name and the fault.
void CheckCaptureFileName(std::string_view fileName);

class ScreenCapture {
public:
    // `folder` is the persistent data folder; it is created when a picture is
    // written if it does not exist yet.
    explicit ScreenCapture(std::filesystem::path folder);
    virtual ~ScreenCapture() = default;
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;

    // Checks the name, queues the capture, and returns where the picture
    // will appear.
    std::filesystem::path RequestCapture(std::string_view fileName);
    const std::filesystem::path& Folder() const { return _folder; }

    // Why the last capture to `file` could not be written (a full or
    // read-only folder), once: the reason is forgotten when taken, and by
    // the next request for the file. nullopt when nothing failed.
    std::optional<std::string> TakeFailure(const std::filesystem::path& file);

protected:
    virtual void OnCaptureRequested(const std::filesystem::path& file) = 0;
    // Implementations report each capture they cannot write, and each they
    // write. A run of failures is logged once, as an error naming the file
    // and the reason, however many captures fail; the first capture written
    // after it says so.
    void ReportFailure(const std::filesystem::path& file, std::string reason);
    void ReportWritten(const std::filesystem::path& file);

private:
    std::filesystem::path _folder;
    std::vector<std::pair<std::filesystem::path, std::string>> _failures;
    bool _failing = false;
};

class RecordingScreenCapture final : public ScreenCapture {
public:
    using ScreenCapture::ScreenCapture;

    // Every request in order, pending or written.
    const std::vector<std::filesystem::path>& Requested() const { return _requested; }
    const std::vector<std::filesystem::path>& Pending() const { return _pending; }
    // Stands in for the renderer at the end of a frame: writes every pending
    // picture. Throws std::system_error naming the file when one cannot be
    // written (reported as a failure; the rest stay pending).
    void EndFrame();

private:
    void OnCaptureRequested(const std::filesystem::path& file) override;

    std::vector<std::filesystem::path> _requested;
    std::vector<std::filesystem::path> _pending;
};

}  // namespace engine
