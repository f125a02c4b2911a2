/*
 * Opens links and shares posts by calling functions that the page has put on Module, and is
 * compiled for Emscripten only. Both services check their input in C++ before any of it reaches
 * the page. The page answers 0 when it did not take a request: Open then logs an error, while Post
 * falls back to opening the web share page through the opener it was given.
 */
#include "engine/platform/BrowserServices.h"

#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/storage/Files.h"

namespace engine {

namespace {

// The page's side (tools/web/page-runtime.js): window.open in a new tab, and
// navigator.share where offered. Both answer whether they took the request.
EM_JS(int, oboro_open_in_new_tab, (const char* url), {
    return Module['oboroOpenInNewTab'] ? Module['oboroOpenInNewTab'](UTF8ToString(url)) : 0;
});

// A page without the function answers 0, the same as a refusal. The slice copies the picture out
// of the program's memory, because the C++ buffer is gone once Post returns and the share sheet
// may still need the bytes.
EM_JS(int, oboro_share, (const char* text, const char* url, const char* fileName, const char* type,
                         const void* bytes, int length), {
    if (!Module['oboroShare']) return 0;
    var picture = length > 0 ? HEAPU8.slice(bytes, bytes + length) : null;
    return Module['oboroShare'](UTF8ToString(text), UTF8ToString(url), UTF8ToString(fileName),
                                UTF8ToString(type), picture);
});

}  // namespace

void BrowserUrlOpener::Open(std::string_view url)
{
    CheckOpenableUrl(url);
    // A string_view need not end in a zero byte, and the page reads the link up to one, hence the
    // copy.
    std::string link(url);
    if (oboro_open_in_new_tab(link.c_str()) == 0) {
        Log::Error("The browser did not open " + link + " (a pop-up blocker?)");
    }
}

void BrowserShareFacility::Post(std::string_view service, std::string_view text, std::string_view link,
    const std::filesystem::path& imageFile)
{
    // Checks the service and the text whichever way the post goes.
    std::string page = BuildShareLink(service, text, link);
    // Stays empty when there is no picture or it cannot be read; the length of 0 then reaches the
    // page as null and the post goes out without it.
    std::string picture;
    if (!imageFile.empty()) {
        try {
            picture = ReadWholeFileIfExists(imageFile, 16 << 20).value_or(std::string());
        } catch (const std::exception& error) {
            Log::Warning(std::string("share: the picture is not readable: ") + error.what());
        }
        if (picture.empty()) {
            Log::Warning("share: no picture at " + imageFile.string() + "; posting without it");
        }
    }
    std::string extension = imageFile.extension().string();
    const char* type = extension == ".jpg" || extension == ".jpeg" ? "image/jpeg" : "image/png";
    std::string textCopy(text);
    std::string linkCopy(link);
    std::string fileName = imageFile.filename().string();
    // The picture is passed with its length because its bytes may include zeros, unlike the texts.
    if (oboro_share(textCopy.c_str(), linkCopy.c_str(), fileName.c_str(), type, picture.data(),
                    static_cast<int>(picture.size())) != 0) {
        Log::Info("Shared through the browser's share sheet (" + std::string(service) + ")");
        return;
    }
    _opener.Open(page);
}

}  // namespace engine

#endif  // __EMSCRIPTEN__
