#include "engine/platform/ScreenCapture.h"

#include "engine/core/Log.h"
#include "engine/storage/DataFolders.h"
#include "engine/storage/Files.h"
#include "engine/storage/TextEncoding.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace engine {
namespace {

// The temporary file of an atomic write adds about 30 bytes to the name, and
// file systems stop at 255.
constexpr std::size_t LongestCaptureName = 200;

// A valid 1 x 1 RGBA picture.
constexpr char PlaceholderPicture[] =
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\x1F\x15\xC4\x89\x00\x00\x00\x0D\x49\x44\x41\x54\x78\x9C\x63\x50\x70\x68\xF8\x0F\x00\x03\x44\x01\xE0"
    "\x32\xAA\xBF\x84\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82";

bool EndsWithPngIgnoringCase(std::string_view name)
{
    // Without this the subtraction below would wrap around for a shorter name.
    if (name.size() < 4) {
        return false;
    }
    std::string ending(name.substr(name.size() - 4));
    // Lowers only A to Z, so the result does not depend on the locale.
    std::transform(ending.begin(), ending.end(), ending.begin(),
        [](char character) { return character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character; });
    return ending == ".png";
}

// Returns the first fault found, or an empty view for a good name. The views point at string
// literals and so outlive the call. The order decides the message: "../ScreenShot.png" is reported
// for its folder, not for its leading dot.
std::string_view Fault(std::string_view name)
{
    if (name.empty()) {
        return "the name is empty";
    }
    if (name.find('/') != std::string_view::npos) {
        return "it names a folder (a plain file name is wanted)";
    }
    if (name.find('\\') != std::string_view::npos) {
        return "it contains a backslash";
    }
    for (char character : name) {
        // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would pass for
        // control characters without the cast.
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) {
            return "it contains a control character";
        }
    }
    if (name.front() == '.') {
        return "it starts with '.'";
    }
    if (!IsValidUtf8(name)) {
        return "it is not valid UTF-8";
    }
    // Counts bytes, not characters: 197 letters and ".png" make 201 and are refused.
    if (name.size() > LongestCaptureName) {
        return "it is longer than 200 bytes";
    }
    if (!EndsWithPngIgnoringCase(name)) {
        return "it does not end in .png";
    }
    return {};
}

}  // namespace

void CheckCaptureFileName(std::string_view fileName)
{
    if (std::string_view fault = Fault(fileName); !fault.empty()) {
        std::string shown;
        for (char character : fileName) {
            // Control characters are shown as '?' so that the message stays on one line.
            shown += static_cast<unsigned char>(character) < 0x20 ? '?' : character;
        }
        throw std::invalid_argument("screen capture: refused file name '" + shown + "': " + std::string(fault));
    }
}

ScreenCapture::ScreenCapture(std::filesystem::path folder)
    : _folder(std::move(folder))
{
}

std::filesystem::path ScreenCapture::RequestCapture(std::string_view fileName)
{
    CheckCaptureFileName(fileName);
    std::filesystem::path file = _folder / std::filesystem::path(fileName);
    std::erase_if(_failures, [&file](const auto& entry) { return entry.first == file; });
    OnCaptureRequested(file);
    return file;
}

void RecordingScreenCapture::OnCaptureRequested(const std::filesystem::path& file)
{
    _requested.push_back(file);
    if (std::find(_pending.begin(), _pending.end(), file) == _pending.end()) {
        _pending.push_back(file);
    }
}

std::optional<std::string> ScreenCapture::TakeFailure(const std::filesystem::path& file)
{
    auto found = std::find_if(_failures.begin(), _failures.end(), [&file](const auto& entry) { return entry.first == file; });
    if (found == _failures.end()) {
        return std::nullopt;
    }
    std::string reason = std::move(found->second);
    _failures.erase(found);
    return reason;
}

void ScreenCapture::ReportFailure(const std::filesystem::path& file, std::string reason)
{
    if (!_failing) {
        Log::Error("Screen capture " + file.string() + " dropped: " + reason +
                   " (later captures that fail the same way are not logged)");
        _failing = true;
    }
    std::erase_if(_failures, [&file](const auto& entry) { return entry.first == file; });
    _failures.emplace_back(file, std::move(reason));
}

void ScreenCapture::ReportWritten(const std::filesystem::path& file)
{
    if (_failing) {
        Log::Info("Screen capture " + file.string() + " written again");
        _failing = false;
    }
    std::erase_if(_failures, [&file](const auto& entry) { return entry.first == file; });
}

void RecordingScreenCapture::EndFrame()
{
    if (_pending.empty()) {
        return;
    }
    try {
        EnsureFolder(Folder());
    } catch (const std::filesystem::filesystem_error& error) {
        ReportFailure(_pending.front(), error.code().message());
        throw std::system_error(error.code(), "screen capture: cannot create '" + Folder().string() + "'");
    }
    while (!_pending.empty()) {
        try {
            WriteFileAtomically(_pending.front(), std::string_view(PlaceholderPicture, sizeof PlaceholderPicture - 1));
        } catch (const std::system_error& error) {
            ReportFailure(_pending.front(), error.what());
            throw;
        }
        ReportWritten(_pending.front());
        _pending.erase(_pending.begin());
    }
}

}  // namespace engine
