/*
 * Turns a service name, a text and a link into the address of that service's web share page and
 * hands it to a UrlOpener. One table drives the name lookup, the list of known names and the query
 * parameter names, so these stay in step. Both Post methods go through BuildShareLink first, so a
 * bad name or broken text throws before a picture is looked at, a page opened or a post recorded.
 */
#include "engine/platform/ShareFacility.h"

#include "engine/core/Log.h"
#include "engine/platform/UrlOpener.h"
#include "engine/storage/TextEncoding.h"

#include <array>
#include <stdexcept>
#include <system_error>

namespace engine {
namespace {

struct ShareService {
    std::string_view Name;
    std::string_view Page;
    std::string_view TextParameter;
    std::string_view LinkParameter;
};

constexpr std::array<ShareService, 3> Services{{
    {"Twitter", "https://twitter.com/intent/tweet", "text", "url"},
    {"Facebook", "https://www.facebook.com/sharer/sharer.php", "quote", "u"},
    {"Line", "https://social-plugins.line.me/lineit/share", "text", "url"},
}};

// Copied from Services at compile time, so the two lists cannot drift apart. It has static
// storage, which keeps the span from KnownShareServices valid for the whole run.
constexpr std::array<std::string_view, Services.size()> ServiceNames = [] {
    std::array<std::string_view, Services.size()> names{};
    for (std::size_t index = 0; index < Services.size(); ++index) {
        names[index] = Services[index].Name;
    }
    return names;
}();

// Folds ASCII A to Z only, whatever the locale; bytes of multi-byte characters must match exactly.
bool SameIgnoringCase(std::string_view left, std::string_view right)
{
    auto lower = [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    };
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t index = 0; index < left.size(); ++index) {
        if (lower(left[index]) != lower(right[index])) {
            return false;
        }
    }
    return true;
}

// The reference points into the static table, so callers may keep it.
const ShareService& FindService(std::string_view name)
{
    for (const ShareService& service : Services) {
        if (SameIgnoringCase(service.Name, name)) {
            return service;
        }
    }
    std::string known;
    for (const ShareService& service : Services) {
        // The separator goes in front of every name but the first: "Twitter, Facebook, Line".
        known += known.empty() ? "" : ", ";
        known += service.Name;
    }
    throw std::invalid_argument("share: unknown service '" + std::string(name) + "' (known: " + known + ")");
}

}  // namespace

std::span<const std::string_view> KnownShareServices() { return ServiceNames; }

std::string BuildShareLink(std::string_view serviceName, std::string_view text, std::string_view link)
{
    const ShareService& service = FindService(serviceName);
    // PercentEncode works byte by byte and would encode a broken sequence without complaint, so it
    // has to be caught here.
    if (!IsValidUtf8(text)) {
        throw std::invalid_argument("share: the text for " + std::string(service.Name) + " is not valid UTF-8");
    }
    if (!IsValidUtf8(link)) {
        throw std::invalid_argument("share: the link for " + std::string(service.Name) + " is not valid UTF-8");
    }
    std::string page(service.Page);
    // Stays '?' until a parameter has been written: with an empty text the link becomes
    // "?url=...", not "&url=...".
    char separator = '?';
    auto append = [&](std::string_view parameter, std::string_view value) {
        if (value.empty()) {
            return;
        }
        page += separator;
        page += parameter;
        page += '=';
        page += PercentEncode(value);
        separator = '&';
    };
    append(service.TextParameter, text);
    append(service.LinkParameter, link);
    return page;
}

void DesktopShareFacility::Post(std::string_view service, std::string_view text, std::string_view link,
    const std::filesystem::path& imageFile)
{
    std::string page = BuildShareLink(service, text, link);
    if (!imageFile.empty()) {
        // With an error code a path that cannot be examined counts as missing instead of throwing,
        // and the page still opens.
        std::error_code error;
        if (std::filesystem::is_regular_file(imageFile, error)) {
            Log::Info("share: the picture '" + imageFile.string() + "' is not attached on the desktop");
        } else {
            Log::Warning("share: the picture '" + imageFile.string() + "' does not exist");
        }
    }
    _opener.Open(page);
}

void RecordingShareFacility::Post(std::string_view service, std::string_view text, std::string_view link,
    const std::filesystem::path& imageFile)
{
    // Called only for its exceptions; the built address is dropped.
    BuildShareLink(service, text, link);
    _posted.push_back({std::string(service), std::string(text), std::string(link), imageFile});
}

}  // namespace engine
