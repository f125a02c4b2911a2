#include "engine/storage/ResourceRoot.h"

#include "engine/storage/Files.h"
#include "engine/storage/TextEncoding.h"

#include <array>
#include <system_error>
#include <utility>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace engine {
namespace {

constexpr std::array<std::string_view, 3> TextExtensions{".csv", ".txt", ".json"};
// The web page carries its pictures as WebP (tools/web/pack-site.py).
constexpr std::array<std::string_view, 4> SpriteExtensions{".png", ".jpg", ".jpeg", ".webp"};
constexpr std::array<std::string_view, 1> TemplateExtensions{".json"};
constexpr std::array<std::string_view, 2> AudioExtensions{".ogg", ".wav"};

// Why `path` is refused, or an empty view when it is acceptable.
std::string_view RefusalReason(std::string_view path)
{
    if (path.empty()) {
        return "the path is empty";
    }
    // Joining an absolute path onto the root would replace the root, so this is refused before any
    // joining. Tested first, it also gets its own reason instead of the empty segment that the
    // loop below would report.
    if (path.front() == '/') {
        return "the path is absolute";
    }
    for (char character : path) {
        if (character == '\\') {
            return "the path contains a backslash (use '/')";
        }
        // A NUL would end the C string given to stat early, so the file looked up would not be the
        // name that was checked.
        if (character == '\0') {
            return "the path contains a NUL character";
        }
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) {
            return "the path contains a control character";
        }
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t end = path.find('/', start);
        std::string_view segment = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (segment == "..") {
            return "the path climbs out with '..'";
        }
        // Tested before the end of the path is noticed, so a trailing slash is caught: in
        // "NovelData/" the slash is at 9, start becomes 10, and the last segment is empty.
        if (segment.empty()) {
            return "the path has an empty segment";
        }
        if (segment == ".") {
            return "the path has a '.' segment";
        }
        if (end == std::string_view::npos) {
            return {};
        }
        start = end + 1;
    }
}

// Both are resolved absolute paths; only "/" itself ends in '/'.
bool IsInside(std::string_view real, std::string_view root)
{
    // A shared prefix is not enough, because the next character must be a separator. With root
    // "/data/root", "/data/root/A.csv" has '/' at index 10 and passes, while
    // "/data/root-other/A.csv" has '-' there and fails. The root itself does not count as inside.
    if (!real.starts_with(root) || real.size() == root.size()) {
        return false;
    }
    return root.back() == '/' || real[root.size()] == '/';
}

// Writes control bytes as hex so that a refused name cannot break up a log line: a newline becomes
// \x0A. The casts to unsigned char matter where char is signed, since the bytes of UTF-8 names
// would otherwise be negative and be escaped too.
std::string PathForMessage(std::string_view path)
{
    std::string out;
    for (char character : path) {
        if (static_cast<unsigned char>(character) < 0x20 || character == 0x7F) {
            static constexpr char Digits[] = "0123456789ABCDEF";
            out += "\\x";
            out += Digits[(static_cast<unsigned char>(character) >> 4) & 0xF];
            out += Digits[static_cast<unsigned char>(character) & 0xF];
        } else {
            out += character;
        }
    }
    return out;
}

std::string MissingMessage(const std::string& path, ResourceKind kind)
{
    std::string message = "no " + std::string(ResourceKindName(kind)) + " resource '" + path + "' (tried";
    for (std::string_view extension : ResourceExtensions(kind)) {
        message += " " + path + std::string(extension);
    }
    message += ")";
    // Template needs no place in this list, because its one extension, ".json", is already among
    // those of Text. The hint is added once, at the first extension that matches.
    for (ResourceKind other : {ResourceKind::Text, ResourceKind::Sprite, ResourceKind::Audio}) {
        for (std::string_view extension : ResourceExtensions(other)) {
            if (std::string_view(path).ends_with(extension)) {
                message += "; resource paths are written without their extension";
                return message;
            }
        }
    }
    return message;
}

}  // namespace

std::string_view ResourceKindName(ResourceKind kind)
{
    switch (kind) {
    case ResourceKind::Text: return "text";
    case ResourceKind::Sprite: return "sprite";
    case ResourceKind::Template: return "template";
    case ResourceKind::Audio: return "audio";
    }
    return "unknown";
}

std::span<const std::string_view> ResourceExtensions(ResourceKind kind)
{
    switch (kind) {
    case ResourceKind::Text: return TextExtensions;
    case ResourceKind::Sprite: return SpriteExtensions;
    case ResourceKind::Template: return TemplateExtensions;
    case ResourceKind::Audio: return AudioExtensions;
    }
    return {};
}

// The base class is initialised before the member, so the message is built from the path before
// the path is moved away. MissingResourceError relies on the same order.
ResourcePathError::ResourcePathError(std::string path, const std::string& reason)
    : std::invalid_argument("refused resource path '" + PathForMessage(path) + "': " + reason)
    , _path(std::move(path))
{
}

MissingResourceError::MissingResourceError(std::string path, ResourceKind kind)
    : std::runtime_error(MissingMessage(path, kind))
    , _path(std::move(path))
    , _kind(kind)
{
}

void CheckResourcePath(std::string_view path)
{
    if (std::string_view reason = RefusalReason(path); !reason.empty()) {
        throw ResourcePathError(std::string(path), std::string(reason));
    }
}

// Canonical form is absolute and free of links, which IsInside needs in order to compare the root
// with the output of realpath as plain text.
ResourceRoot::ResourceRoot(const std::filesystem::path& root)
    : _root(std::filesystem::canonical(root))
{
}

std::optional<std::filesystem::path> ResourceRoot::TryResolve(std::string_view path, ResourceKind kind) const
{
    CheckResourcePath(path);
    std::string candidate = (_root / std::filesystem::path(path)).string();
    const std::size_t stemLength = candidate.size();
    for (std::string_view extension : ResourceExtensions(kind)) {
        // Cuts off the extension added in the previous round, so "A.csv" becomes "A" again before
        // ".txt" is appended.
        candidate.resize(stemLength);
        candidate += extension;
        struct stat status {};
        // Since stat follows links, a link to a regular file counts as a hit. A folder that
        // happens to be called "A.csv" is passed over, and so is a name for which stat fails.
        if (::stat(candidate.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        // The segments are clean, so only a symbolic link can lead outside.
        char real[PATH_MAX];
        if (::realpath(candidate.c_str(), real) == nullptr || !IsInside(real, _root.native())) {
            // Thrown from inside the loop, so a hit that leads outside ends the lookup and later
            // extensions are not tried.
            throw ResourcePathError(std::string(path), "the file lies outside the resource root");
        }
        // The path returned is the one under the root, not the link target, so callers see the
        // name that was asked for plus its extension.
        return std::filesystem::path(std::move(candidate));
    }
    return std::nullopt;
}

std::filesystem::path ResourceRoot::Resolve(std::string_view path, ResourceKind kind) const
{
    std::optional<std::filesystem::path> file = TryResolve(path, kind);
    if (!file) {
        throw MissingResourceError(std::string(path), kind);
    }
    return std::move(*file);
}

std::optional<std::string> ResourceRoot::TryReadText(std::string_view path) const
{
    // Kept outside the try block, so a refused path reaches the caller as ResourcePathError and is
    // not reworded below.
    std::optional<std::filesystem::path> file = TryResolve(path, ResourceKind::Text);
    if (!file) {
        return std::nullopt;
    }
    try {
        return DecodeTextFile(ReadWholeFile(*file));
    } catch (const std::system_error& error) {
        // std::system_error derives from std::runtime_error, so it has to be caught first, or the
        // handler below would take it as well.
        throw std::runtime_error("cannot read text resource '" + std::string(path) + "': " + error.code().message());
    } catch (const std::runtime_error& error) {
        // The file name is included because the resource path alone does not show which extension
        // answered.
        throw std::runtime_error("text resource '" + std::string(path) + "' (" + file->filename().string()
            + "): " + error.what());
    }
}

std::string ResourceRoot::ReadText(std::string_view path) const
{
    std::optional<std::string> text = TryReadText(path);
    if (!text) {
        throw MissingResourceError(std::string(path), ResourceKind::Text);
    }
    return std::move(*text);
}

}  // namespace engine
