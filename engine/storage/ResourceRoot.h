#pragma once
// The resource root: the game's read-only content, addressed by path.
//
// A resource is named by a path relative to the root, with '/' between
// folders and without a file extension: "NovelData/Chapter0",
// "BGM/Tumugumono", "Backgrounds/Shrine". What is wanted decides which files
// can answer: the resolver tries the extensions of the kind in order and the
// first existing regular file wins, so "NovelData/Chapter0" as text is
// Chapter0.csv, else Chapter0.txt, else Chapter0.json. Extensions are
// lower-case and matched exactly.
//
// Resource paths come from data (scripts, templates), so they are checked
// before they touch the file system. A path that is empty, absolute, has an
// empty, "." or ".." segment, a backslash, a NUL or another control
// character is refused with ResourcePathError; so is a file that the name
// reaches but that lies outside the root once links are followed. A path
// that is fine but names nothing gives MissingResourceError with the path
// and the kind. Both messages name the path as written.
//
// A lookup costs one stat per extension tried plus one realpath of the file
// found; nothing scans folders, and nothing is cached, so a file added or
// changed while the game runs is seen at the next lookup. Sprite and
// template loading build on Resolve; text is read here.

#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

enum class ResourceKind { Text, Sprite, Template, Audio };

// "text", "sprite", "template", "audio".
std::string_view ResourceKindName(ResourceKind kind);
// The file extensions tried for a kind, in order, with their dots.
std::span<const std::string_view> ResourceExtensions(ResourceKind kind);

class ResourcePathError : public std::invalid_argument {
public:
    ResourcePathError(std::string path, const std::string& reason);
    const std::string& Path() const { return _path; }

private:
    std::string _path;
};

class MissingResourceError : public std::runtime_error {
public:
    MissingResourceError(std::string path, ResourceKind kind);
    const std::string& Path() const { return _path; }
    ResourceKind Kind() const { return _kind; }

private:
    std::string _path;
    ResourceKind _kind;
};

// Throws ResourcePathError when `path` breaks the naming rules above.
void CheckResourcePath(std::string_view path);

class ResourceRoot {
public:
    // The root must exist; throws std::filesystem::filesystem_error otherwise.
    explicit ResourceRoot(const std::filesystem::path& root);

    const std::filesystem::path& Root() const { return _root; }

    // The file that answers for `path` as `kind`.
    std::filesystem::path Resolve(std::string_view path, ResourceKind kind) const;
    // As Resolve, but a missing resource gives nullopt. Refused paths still throw.
    std::optional<std::filesystem::path> TryResolve(std::string_view path, ResourceKind kind) const;
    bool Exists(std::string_view path, ResourceKind kind) const { return TryResolve(path, kind).has_value(); }

    // The text resource as UTF-8 without a byte-order mark. Throws
    // MissingResourceError, ResourcePathError, or std::runtime_error naming
    // the path when the file cannot be read or is not text.
    std::string ReadText(std::string_view path) const;
    std::optional<std::string> TryReadText(std::string_view path) const;

private:
    std::filesystem::path _root;
};

}  // namespace engine
