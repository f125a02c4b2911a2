#pragma once
// Posting a text, a link and a picture to a named social service.
//
// On a phone this is the system's share sheet for that service. On the
// desktop the service's web share page is opened through the URL opener,
// with the text and the link percent-encoded into it; a web page cannot
// receive a file, so the picture's path is only logged (with a warning when
// the file is not there, since on a phone the post would then fail). Only
// the services in KnownShareServices can be posted to; any other name, and
// text that is not UTF-8, is refused with std::invalid_argument, before
// anything is opened. Service names are matched without regard to case.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class UrlOpener;

std::span<const std::string_view> KnownShareServices();

// The web share page for `service` with `text` and `link` filled in; either
// may be empty and is then left out.
std::string BuildShareLink(std::string_view service, std::string_view text, std::string_view link);

class ShareFacility {
public:
    virtual ~ShareFacility() = default;
    virtual void Post(std::string_view service, std::string_view text, std::string_view link,
        const std::filesystem::path& imageFile) = 0;
};

class DesktopShareFacility final : public ShareFacility {
public:
    explicit DesktopShareFacility(UrlOpener& opener) : _opener(opener) {}
    void Post(std::string_view service, std::string_view text, std::string_view link,
        const std::filesystem::path& imageFile) override;

private:
    UrlOpener& _opener;
};

class RecordingShareFacility final : public ShareFacility {
public:
    struct Share {
        std::string Service;
        std::string Text;
        std::string Link;
        std::filesystem::path ImageFile;
    };
    // Checks the post as the desktop facility would, then records it.
    void Post(std::string_view service, std::string_view text, std::string_view link,
        const std::filesystem::path& imageFile) override;
    const std::vector<Share>& Posted() const { return _posted; }

private:
    std::vector<Share> _posted;
};

}  // namespace engine
