#pragma once
// The device services of the browser build (BrowserServices.cpp is empty on
// the desktop).
//
// BrowserUrlOpener opens every accepted link (CheckOpenableUrl, as on the
// desktop) in a new tab of the page's browser; a mailto link goes from there
// to the phone's mail program. The tap that asked for it is the user gesture
// browsers want for a new tab: the frame runs within the same animation
// frame as the tap.
//
// BrowserShareFacility checks a post as the desktop one does
// (BuildShareLink), then hands the text, the link and the picture to the
// phone's own share sheet where the browser offers one (navigator.share,
// with the picture as a file where the browser takes files); elsewhere it
// opens the service's web share page in a new tab, as the desktop does.

#include <filesystem>
#include <string_view>

#include "engine/platform/ShareFacility.h"
#include "engine/platform/UrlOpener.h"

namespace engine {

class BrowserUrlOpener final : public UrlOpener {
public:
    void Open(std::string_view url) override;
};

class BrowserShareFacility final : public ShareFacility {
public:
    explicit BrowserShareFacility(UrlOpener& opener) : _opener(opener) {}
    void Post(std::string_view service, std::string_view text, std::string_view link,
        const std::filesystem::path& imageFile) override;

private:
    UrlOpener& _opener;
};

}  // namespace engine
