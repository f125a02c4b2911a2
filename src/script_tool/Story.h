#pragma once
// A story as the writers' tool sees it: every chapter file of a resource
// folder read with the game's reader, each line with its place in the file,
// and the findings about it that need no playing (the story check).
//
// A finding names a file and a line, so that an editor can jump to it; it
// prints as "FILE:LINE: message". FILE is the chapter file as the writer
// named its folder (relative to the working folder when it lies below it).

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/ResourceRoot.h"
#include "novel/model/Chapter.h"

namespace oboro::script_tool {

struct Finding {
    std::string File;
    int Line = 0;
    std::string Message;

    std::string Text() const { return File + ":" + std::to_string(Line) + ": " + Message; }
    auto operator<=>(const Finding&) const = default;
};

// One chapter file.
struct StoryChapter {
    std::string Path;         // "NovelData/Chapter0"
    std::string File;         // as printed in findings
    bool Readable = false;    // false: the reader refused the file (one finding says why)
    Chapter Lines{"", 0};
    std::vector<int> FileLines;  // the file line of each of Lines.Values()

    const std::vector<Conversation>& Values() const { return Lines.Values(); }
    int FileLine(std::size_t index) const { return FileLines[index]; }
    // The index of the first line with `id`, as the chapter player seeks it.
    std::optional<std::size_t> FirstIndexOf(int id) const;

    std::map<int, std::size_t> FirstIndex;  // filled by Story::Load
};

// How the arguments of a script method are read. Positions From..To must be
// present; an Open method also takes every later argument of the last kind.
enum class ArgumentKind { Text, Number, Key, LineId, ChapterPath, Template, Item };
struct MethodSignature {
    std::vector<ArgumentKind> Arguments;
    bool Open = false;
};
// The game's method vocabulary: the presenter's, the chapter player's and the
// stage-effect receivers' names. nullptr for a name the game does not know.
const MethodSignature* FindSignature(std::string_view methodName);

class Story {
public:
    // Reads every NovelData/*.csv under `resources` (sorted by path). A file
    // the reader refuses becomes one finding and an unreadable chapter; the
    // others are read all the same.
    static Story Load(const std::filesystem::path& resources);

    const std::filesystem::path& Resources() const { return _resources; }
    const engine::ResourceRoot& Root() const { return _root; }
    std::vector<StoryChapter>& Chapters() { return _chapters; }
    const std::vector<StoryChapter>& Chapters() const { return _chapters; }
    // The chapter of a path, or -1.
    int ChapterIndex(std::string_view path) const;
    // Item identifiers of Data/ItemCatalogue.json; nullopt when the folder has none.
    const std::optional<std::set<std::string>>& CatalogueItems() const { return _catalogue; }

    // Findings of the reading itself (files the reader refused).
    const std::vector<Finding>& ReadFindings() const { return _readFindings; }

    // The story check: line and chapter targets, resources (templates with
    // their sprites), items and their pictures, method names and their
    // arguments, duplicate line IDs, the chapter list. Every problem, not
    // the first one only.
    std::vector<Finding> Check() const;

    Finding At(const StoryChapter& chapter, std::size_t line, std::string message) const
    {
        return {chapter.File, chapter.FileLine(line), std::move(message)};
    }

private:
    explicit Story(const std::filesystem::path& resources);

    std::filesystem::path _resources;
    engine::ResourceRoot _root;
    std::vector<StoryChapter> _chapters;
    std::map<std::string, int, std::less<>> _byPath;
    std::optional<std::set<std::string>> _catalogue;
    std::vector<std::string> _catalogueSprites;
    std::vector<Finding> _readFindings;
};

// "resources/NovelData/Chapter0.csv" for a file below the working folder,
// else the path as it is.
std::string DisplayPath(const std::filesystem::path& file);

}  // namespace oboro::script_tool
